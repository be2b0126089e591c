#include <spng.h>

#include <cstdlib>
#include <memory>

#include "image/codecs.h"

namespace tindrel {

namespace {

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngHandle = std::unique_ptr<spng_ctx, SpngDeleter>;

ImageCodecError spng_error(int code) { return ImageCodecError{spng_strerror(code)}; }

} // namespace

CodecResult<RgbaImage> decode_png(const std::uint8_t* data, std::size_t size) {
    SpngHandle ctx(spng_ctx_new(0));
    if (!ctx) return ImageCodecError{"Out of memory"};
    if (int rc = spng_set_png_buffer(ctx.get(), data, size); rc != 0) return spng_error(rc);
    std::size_t chunk_size_limit = 0, cache_limit = 0;
    if (spng_get_chunk_limits(ctx.get(), &chunk_size_limit, &cache_limit) == 0)
        spng_set_chunk_limits(ctx.get(), chunk_size_limit, PNG_ANCILLARY_LIMIT);

    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr); rc != 0) return spng_error(rc);
    if (std::string bounds = check_image_bounds(ihdr.width, ihdr.height); !bounds.empty())
        return ImageCodecError{bounds};

    std::size_t out_size = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &out_size); rc != 0) return spng_error(rc);
    RgbaImage image{ihdr.width, ihdr.height, {}};
    if (out_size != static_cast<std::size_t>(ihdr.width) * ihdr.height * 4)
        return ImageCodecError{"Unexpected decoded PNG size"};
    image.pixels.resize(out_size);
    // tRNS turns a palette or key colour into real transparency, as RGBA output must show it.
    if (int rc = spng_decode_image(ctx.get(), image.pixels.data(), out_size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        rc != 0)
        return spng_error(rc);
    return image;
}

CodecResult<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image, PngCompression compression) {
    if (image.width == 0 || image.height == 0) return ImageCodecError{"Cannot encode an empty image as PNG"};
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    if (image.pixels.size() < bytes) return ImageCodecError{"Image buffer is smaller than its size"};

    SpngHandle ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return ImageCodecError{"Out of memory"};
    if (int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1); rc != 0) return spng_error(rc);
    if (compression == PngCompression::Fast) {
        // Cache files are written during loads and builds and read back on the UI thread: speed matters
        // more than size. On photographs, Huffman coding of up-filtered rows is both faster to write and
        // to read and smaller than the fastest LZ77 level.
        if (int rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1); rc != 0) return spng_error(rc);
        if (int rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, 2 /* Z_HUFFMAN_ONLY */); rc != 0)
            return spng_error(rc);
        if (int rc = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP); rc != 0)
            return spng_error(rc);
    }
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr); rc != 0) return spng_error(rc);
    if (int rc = spng_encode_image(ctx.get(), image.pixels.data(), bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        rc != 0)
        return spng_error(rc);

    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) return spng_error(error ? error : SPNG_EINTERNAL);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    return out;
}

} // namespace tindrel
