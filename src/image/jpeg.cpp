/*
 * Decodes JPEG bytes in memory to RGB or RGBA pixels and encodes RGB pixels to JPEG, both through
 * TurboJPEG. With a size limit, the decoder first shrinks by a coarse scale factor, and what it
 * returns may still be larger than the limit, leaving the exact resize to the caller. The scale
 * choice is shared with the function that predicts the decoded size, so a memory plan made from
 * the header agrees with the later decode. Failures come back as error values.
 */
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/codecs.h"

namespace tindrel {

namespace {

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// The text belongs to the handle, so this has to run before the handle is destroyed.
Error tj_error(tjhandle handle) { return Error{tjGetErrorStr2(handle)}; }

struct Scale {
    int num = 1;
    int denom = 1;
};

// The smallest DCT scale that keeps at least twice the wanted size on each side, or the full size where
// twice the wanted size is more than the image has. Scaling further would leave the triangle filter too
// few samples and change how the result looks.
Scale choose_scale(std::uint32_t width, std::uint32_t height, ImageSize wanted) {
    Scale best;
    // With 4000 x 3000 and 400 x 300 wanted, at least 800 x 600 is needed: 1/4 gives 1000 x 750
    // and is taken, while 1/8 gives 500 x 375 and is too small.
    std::uint64_t need_w = std::min<std::uint64_t>(width, 2ull * wanted.width);
    std::uint64_t need_h = std::min<std::uint64_t>(height, 2ull * wanted.height);
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    if (!factors) return best;
    std::uint64_t best_w = width;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        // Factors that enlarge or keep the size are passed over; full size is already the starting
        // answer.
        if (f.num <= 0 || f.denom <= 0 || f.num >= f.denom) continue;
        // TJSCALED rounds up, as the decoder does: 1001 at 1/2 becomes 501.
        std::uint64_t w = TJSCALED(static_cast<int>(width), f);
        std::uint64_t h = TJSCALED(static_cast<int>(height), f);
        if (w >= need_w && h >= need_h && w < best_w) {
            best = Scale{f.num, f.denom};
            best_w = w;
        }
    }
    return best;
}

} // namespace

// The caller's storage is taken over only when a resize is to follow, and then comes back inside
// the returned buffer; otherwise it is left untouched. The returned vector can be longer than the
// image, so its extent must be taken from width, height and channels.
Result<PixelBuffer> decode_jpeg_pixels(const std::uint8_t* data, std::size_t size,
                                      std::optional<std::uint32_t> max_dim, ImageSize* source_size,
                                      std::vector<std::uint8_t>* storage) {
    TjHandle handle(tjInitDecompress());
    if (!handle) return Error{tjGetErrorStr2(nullptr)};
    // The library takes the length as unsigned long, which has 32 bits on Windows; a larger size
    // would be cut short by the casts below.
    if (size > static_cast<std::size_t>(static_cast<unsigned long>(-1))) return Error{"JPEG file too large"};

    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(size), &width, &height, &subsamp,
                            &colorspace) != 0)
        return tj_error(handle.get());
    if (width <= 0 || height <= 0) return Error{"JPEG image has no pixels"};
    auto w = static_cast<std::uint32_t>(width);
    auto h = static_cast<std::uint32_t>(height);
    if (Status bounds = check_image_bounds(w, h); !bounds) return Error{bounds.error()};
    // This is the stored size before any scaling, and it is set even when the decode fails later
    // on.
    if (source_size) *source_size = ImageSize{w, h};

    Scale scale;
    bool resize_follows = false;
    if (max_dim) {
        ImageSize wanted = fit_within(w, h, *max_dim);
        if (wanted != ImageSize{w, h}) {
            scale = choose_scale(w, h, wanted);
            tjscalingfactor f{scale.num, scale.denom};
            resize_follows = wanted != ImageSize{static_cast<std::uint32_t>(TJSCALED(width, f)),
                                                 static_cast<std::uint32_t>(TJSCALED(height, f))};
        }
    }
    tjscalingfactor factor{scale.num, scale.denom};
    const int out_w = TJSCALED(width, factor);
    const int out_h = TJSCALED(height, factor);
    // JPEG has no alpha, so pixels that will be resized stay at three bytes, while a final image
    // gets its fourth byte here.
    const int channels = resize_follows ? 3 : 4;

    // Warnings (a truncated or corrupt stream) must fail the decode rather than leave grey rows behind.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    PixelBuffer image{static_cast<std::uint32_t>(out_w), static_cast<std::uint32_t>(out_h), channels, {}};
    const std::size_t count = static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h);
    if (resize_follows && storage) image.pixels = std::move(*storage);
    // Only grows, so reused memory isn't cleared or cut down between images.
    auto make_room = [&image](std::size_t n) {
        if (image.pixels.size() < n) image.pixels.resize(n);
    };

    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        // The library converts CMYK only to CMYK; such files (from print workflows) store inverted ink,
        // so the colour is the product of the inverted ink and the inverted black.
        make_room(count * 4);
        // CMYK needs four bytes per pixel even when the output has three channels; a pitch of 0
        // means rows without padding.
        if (tjDecompress2(handle.get(), data, static_cast<unsigned long>(size), image.pixels.data(), out_w, 0, out_h,
                          TJPF_CMYK, flags) != 0)
            return tj_error(handle.get());
        std::uint8_t* out = image.pixels.data();
        // Converts in place: the write position advances by three or four bytes against four read,
        // so it never overtakes pixels still to be read.
        for (std::size_t i = 0; i < count * 4; i += 4, out += channels) {
            unsigned c = image.pixels[i], m = image.pixels[i + 1], y = image.pixels[i + 2], k = image.pixels[i + 3];
            // Adding 127 rounds to nearest: 200 * 200 / 255 is 156.9 and gives 157, where plain
            // division would give 156.
            out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
            out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            if (channels == 4) out[3] = 255;
        }
        if (!resize_follows) image.pixels.resize(count * static_cast<std::size_t>(channels));
        return image;
    }

    make_room(count * static_cast<std::size_t>(channels));
    if (tjDecompress2(handle.get(), data, static_cast<unsigned long>(size), image.pixels.data(), out_w, 0, out_h,
                      channels == 3 ? TJPF_RGB : TJPF_RGBA, flags) != 0)
        return tj_error(handle.get());
    return image;
}

// Must follow the same steps as decode_jpeg_pixels, since decode_memory_plan reserves pixel memory
// from this answer.
ImageSize jpeg_decoded_size(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> max_dim) {
    // JPEG stores each side in 16 bits, so larger sizes are returned unscaled.
    if (!max_dim || width == 0 || height == 0 || width > 65535 || height > 65535) return ImageSize{width, height};
    ImageSize wanted = fit_within(width, height, *max_dim);
    if (wanted == ImageSize{width, height}) return wanted;
    Scale scale = choose_scale(width, height, wanted);
    tjscalingfactor factor{scale.num, scale.denom};
    return ImageSize{static_cast<std::uint32_t>(TJSCALED(static_cast<int>(width), factor)),
                     static_cast<std::uint32_t>(TJSCALED(static_cast<int>(height), factor))};
}

// No storage is passed, so the buffer is exactly as long as the image and a four-channel one can
// be moved out whole; three-channel pixels are widened with opaque alpha.
Result<RgbaImage> decode_jpeg(const std::uint8_t* data, std::size_t size, std::optional<std::uint32_t> max_dim,
                             ImageSize* source_size) {
    auto decoded = decode_jpeg_pixels(data, size, max_dim, source_size);
    if (!decoded) return Error{decoded.error()};
    PixelBuffer& pixels = *decoded;
    RgbaImage image{pixels.width, pixels.height, {}};
    if (pixels.channels == 4) {
        image.pixels = std::move(pixels.pixels);
        return image;
    }
    const std::size_t count = static_cast<std::size_t>(pixels.width) * pixels.height;
    image.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&image.pixels[i * 4], &pixels.pixels[i * 3], 3);
        image.pixels[i * 4 + 3] = 255;
    }
    return image;
}

Result<std::vector<std::uint8_t>> encode_jpeg_rgb(const std::uint8_t* rgb, std::uint32_t width,
                                                 std::uint32_t height, int quality) {
    if (width == 0 || height == 0) return Error{"Cannot encode an empty image as JPEG"};
    if (width > 65535 || height > 65535) return Error{"Image too large for JPEG"};
    TjHandle handle(tjInitCompress());
    if (!handle) return Error{tjGetErrorStr2(nullptr)};
    // A null buffer makes the library allocate the output, which then has to be released with
    // tjFree on both paths.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (tjCompress2(handle.get(), rgb, static_cast<int>(width), 0, static_cast<int>(height), TJPF_RGB, &buffer,
                    &length, TJSAMP_420, quality, 0) != 0) {
        Error error = tj_error(handle.get());
        tjFree(buffer);
        return error;
    }
    std::vector<std::uint8_t> out(buffer, buffer + length);
    tjFree(buffer);
    return out;
}

// Doubled because encode_jpeg_rgb holds the library's buffer and its copy in the vector at once;
// the subsampling has to match the one used there.
std::uint64_t jpeg_encode_bound(std::uint32_t width, std::uint32_t height) {
    return 2 * std::uint64_t{tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_420)};
}

} // namespace tindrel
