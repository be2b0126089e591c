#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "image/codecs.h"

namespace tindrel {

namespace {

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngHandle = std::unique_ptr<spng_ctx, SpngDeleter>;

struct InflaterDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct DeflaterDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

Error spng_error(int code) { return Error{spng_strerror(code)}; }

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint8_t* write_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
    return p + 4;
}

bool chunk_is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

#if defined(__SSE2__) || defined(_M_X64)
#define TINDREL_PNG_SSE2 1
__m128i load_pixel(const std::uint8_t* p, int bpp) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(bpp));
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}
void store_pixel(std::uint8_t* p, __m128i v, int bpp) {
    const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    std::memcpy(p, &bytes, static_cast<std::size_t>(bpp));
}
__m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
__m128i select16(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
#endif
std::uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one row's filter. src and dst may be the same bytes or dst may lie before src (each byte is
// read before anything at or after it is written); prev is the unfiltered row above, or null.
template <int Bpp>
bool unfilter_row(std::uint8_t filter, const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* prev,
                  std::size_t n) {
    if (!prev && (filter == 2 || filter == 4)) filter = filter == 2 ? 0 : 1; // nothing above: Up is None, Paeth is Sub
    switch (filter) {
    case 0:
        std::memmove(dst, src, n);
        return true;
    case 1:
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = static_cast<std::uint8_t>(src[i] + (i >= Bpp ? dst[i - Bpp] : 0));
        return true;
    case 2: {
        std::size_t i = 0;
#ifdef TINDREL_PNG_SSE2
        // 16 bytes at a time: the store lands below the next load, so moving rows up stays safe.
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        }
#endif
        for (; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
        return true;
    }
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            unsigned left = i >= Bpp ? dst[i - Bpp] : 0u;
            unsigned up = prev ? prev[i] : 0u;
            dst[i] = static_cast<std::uint8_t>(src[i] + ((left + up) >> 1));
        }
        return true;
    case 4: {
#ifdef TINDREL_PNG_SSE2
        // A whole pixel per step without branches: photographs make the predictor's choice random.
        __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
        for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
            const __m128i b = load_pixel(prev + i, Bpp);
            const __m128i d = load_pixel(src + i, Bpp);
            const __m128i pa_signed = _mm_sub_epi16(b, c), pb_signed = _mm_sub_epi16(a, c);
            const __m128i pa = abs16(pa_signed), pb = abs16(pb_signed);
            const __m128i pc = abs16(_mm_add_epi16(pa_signed, pb_signed));
            const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            const __m128i nearest =
                select16(_mm_cmpeq_epi16(smallest, pa), a, select16(_mm_cmpeq_epi16(smallest, pb), b, c));
            a = _mm_and_si128(_mm_add_epi16(d, nearest), _mm_set1_epi16(0xff));
            store_pixel(dst + i, a, Bpp);
            c = b;
        }
#else
        for (std::size_t i = 0; i < n; ++i) {
            int left = i >= Bpp ? dst[i - Bpp] : 0;
            int corner = i >= Bpp ? prev[i - Bpp] : 0;
            dst[i] = static_cast<std::uint8_t>(src[i] + paeth(left, prev[i], corner));
        }
#endif
        return true;
    }
    default:
        return false;
    }
}

// The common case read without the general decoder: 8-bit RGB or RGBA, not interlaced, no palette or
// transparency key, every chunk's CRC intact. The whole stream inflates in one call (for the stored
// blocks of older cache files little more than a copy). Anything else, and any damage, gives nothing,
// and the general decoder then reads the file or reports what is wrong with it.
std::optional<PixelBuffer> decode_png_direct(const std::uint8_t* data, std::size_t size,
                                             std::optional<std::uint32_t> max_dim,
                                             std::vector<std::uint8_t>* storage) {
    if (size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return std::nullopt;
    std::size_t pos = 8;
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<std::pair<const std::uint8_t*, std::size_t>> idat;
    bool ended = false;
    while (!ended) {
        if (size - pos < 12) return std::nullopt;
        const std::uint32_t length = read_be32(data + pos);
        if (length > size - pos - 12) return std::nullopt;
        const std::uint8_t* type = data + pos + 4;
        const std::uint8_t* body = type + 4;
        if (libdeflate_crc32(0, type, length + 4) != read_be32(body + length)) return std::nullopt;
        if (pos == 8) {
            if (!chunk_is(type, "IHDR") || length != 13) return std::nullopt;
            width = read_be32(body);
            height = read_be32(body + 4);
            const std::uint8_t depth = body[8], colour = body[9];
            if (depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return std::nullopt;
            if (width == 0 || height == 0 || !check_image_bounds(width, height)) return std::nullopt;
            channels = colour == 6 ? 4 : 3;
        } else if (chunk_is(type, "IDAT")) {
            idat.emplace_back(body, length);
        } else if (chunk_is(type, "IEND")) {
            ended = true;
        } else if ((type[0] & 0x20) == 0 || chunk_is(type, "tRNS")) {
            // A critical chunk (PLTE, or one unknown here) or a transparency key: the general decoder's job.
            return std::nullopt;
        }
        pos += std::size_t{length} + 12;
    }
    if (idat.empty()) return std::nullopt;

    // RGB stays RGB only when a resize follows, which then adds the alpha.
    const bool resize_follows = max_dim && fit_within(width, height, *max_dim) != ImageSize{width, height};
    const int out_channels = resize_follows ? channels : 4;
    const std::size_t row = std::size_t{width} * static_cast<std::size_t>(channels);
    const std::size_t filtered = (row + 1) * height;
    const std::size_t count = std::size_t{width} * height;
    // One buffer throughout: inflated with its filter bytes, unfiltered and packed into place, and for
    // RGB to RGBA spread out from the end backwards (RGBA is never smaller than RGB plus filter bytes).
    PixelBuffer image{width, height, out_channels, {}};
    if (resize_follows && storage) image.pixels = std::move(*storage);
    auto fail = [&]() -> std::optional<PixelBuffer> {
        if (resize_follows && storage) *storage = std::move(image.pixels);
        return std::nullopt;
    };
    const std::size_t need = std::max(filtered, count * static_cast<std::size_t>(out_channels));
    if (image.pixels.size() < need) image.pixels.resize(need);

    std::vector<std::uint8_t> joined;
    const std::uint8_t* stream = idat.front().first;
    std::size_t stream_size = idat.front().second;
    if (idat.size() > 1) {
        std::size_t total = 0;
        for (const auto& piece : idat) total += piece.second;
        // A decode from a file reserved this much for the joined data, which is never more than the file.
        joined = take_scratch(ScratchSlot::Stream, total, scratch_share(size));
        if (joined.size() < total) joined.resize(total);
        std::size_t at = 0;
        for (const auto& [p, n] : idat) {
            std::memcpy(joined.data() + at, p, n);
            at += n;
        }
        stream = joined.data();
        stream_size = total;
    }

#ifdef _WIN32
    // MinGW's threads run thread_local destructors after the thread's storage is gone, which faults or
    // hangs as a worker ends: there an inflater lives for one image.
    std::unique_ptr<libdeflate_decompressor, InflaterDeleter> inflater(libdeflate_alloc_decompressor());
#else
    static thread_local std::unique_ptr<libdeflate_decompressor, InflaterDeleter> inflater(
        libdeflate_alloc_decompressor());
#endif
    std::size_t produced = 0;
    const bool inflated =
        inflater && libdeflate_zlib_decompress(inflater.get(), stream, stream_size, image.pixels.data(), filtered,
                                               &produced) == LIBDEFLATE_SUCCESS &&
        produced == filtered;
    if (!joined.empty()) return_scratch(ScratchSlot::Stream, std::move(joined));
    if (!inflated) return fail();

    std::uint8_t* base = image.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = base + y * (row + 1);
        std::uint8_t* dst = base + y * row;
        const std::uint8_t* prev = y ? dst - row : nullptr;
        const bool ok = channels == 4 ? unfilter_row<4>(src[0], src + 1, dst, prev, row)
                                      : unfilter_row<3>(src[0], src + 1, dst, prev, row);
        if (!ok) return fail();
    }
    if (channels == 3 && out_channels == 4) {
        for (std::size_t i = count; i-- > 0;) {
            base[i * 4 + 3] = 255;
            base[i * 4 + 2] = base[i * 3 + 2];
            base[i * 4 + 1] = base[i * 3 + 1];
            base[i * 4] = base[i * 3];
        }
    }
    if (!resize_follows) image.pixels.resize(count * static_cast<std::size_t>(out_channels));
    return image;
}

// The signature and the header of an 8-bit RGBA image; returns where the next chunk goes.
std::uint8_t* write_png_start(std::uint8_t* p, std::uint32_t width, std::uint32_t height) {
    std::memcpy(p, kSignature, 8);
    p += 8;
    std::uint8_t* chunk = p;
    p = write_be32(p, 13);
    std::memcpy(p, "IHDR", 4);
    p = write_be32(p + 4, width);
    p = write_be32(p, height);
    *p++ = 8; // bit depth
    *p++ = 6; // RGBA
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
    return write_be32(p, libdeflate_crc32(0, chunk + 4, 17));
}

std::uint8_t* write_png_end(std::uint8_t* p) {
    p = write_be32(p, 0);
    std::memcpy(p, "IEND", 4);
    return write_be32(p + 4, libdeflate_crc32(0, p, 4));
}

// A PNG whose image data is deflate's stored blocks, rows unfiltered: writing is a copy with two
// checksums, and reading is the same. The file is as large as the pixels (about width x height x 4
// bytes), too large for a cache that is never pruned; the cache was written so at first.
std::uint64_t zlib_stored_size(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t filtered = (std::uint64_t{width} * 4 + 1) * height;
    const std::uint64_t blocks = (filtered + 65534) / 65535;
    return 2 + blocks * 5 + filtered + 4;
}

Result<std::vector<std::uint8_t>> encode_png_stored(const RgbaImage& image) {
    const std::size_t row = std::size_t{image.width} * 4;
    const std::size_t filtered = (row + 1) * image.height;
    const std::uint64_t zlib_size = zlib_stored_size(image.width, image.height);
    if (zlib_size > 0x7fffffffu) return Error{"Image too large for PNG"};
    // The file is written out and dropped at once: a caller that hands the bytes back with
    // return_scratch(ScratchSlot::Stream, ...) saves the next encode on this thread its page faults.
    const std::size_t file_size = png_stored_size(image.width, image.height);
    std::vector<std::uint8_t> out = take_scratch(ScratchSlot::Stream, file_size, scratch_share(file_size));
    if (out.size() < file_size) out.resize(file_size);
    std::uint8_t* p = write_png_start(out.data(), image.width, image.height);

    std::uint8_t* chunk = p;
    p = write_be32(p, static_cast<std::uint32_t>(zlib_size));
    std::memcpy(p, "IDAT", 4);
    p += 4;
    *p++ = 0x78; // deflate, 32 KiB window
    *p++ = 0x01; // no dictionary, fastest
    std::uint32_t adler = 1;
    std::size_t block_left = 0, remaining = filtered;
    auto put = [&](const std::uint8_t* bytes, std::size_t n) {
        adler = libdeflate_adler32(adler, bytes, n);
        while (n > 0) {
            if (block_left == 0) {
                const std::size_t len = std::min<std::size_t>(remaining, 65535);
                remaining -= len;
                *p++ = remaining == 0 ? 1 : 0;
                *p++ = static_cast<std::uint8_t>(len);
                *p++ = static_cast<std::uint8_t>(len >> 8);
                *p++ = static_cast<std::uint8_t>(~len);
                *p++ = static_cast<std::uint8_t>(~len >> 8);
                block_left = len;
            }
            const std::size_t k = std::min(n, block_left);
            std::memcpy(p, bytes, k);
            p += k;
            bytes += k;
            n -= k;
            block_left -= k;
        }
    };
    static const std::uint8_t no_filter = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        put(&no_filter, 1);
        put(image.pixels.data() + y * row, row);
    }
    p = write_be32(p, adler);
    p = write_be32(p, libdeflate_crc32(0, chunk + 4, zlib_size + 4));

    p = write_png_end(p);
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

// Paeth filter of one RGBA row of n bytes; prev is the row above, or null for the first (where Paeth
// predicts from the left alone).
void paeth_filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i < 4 && i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (prev ? prev[i] : 0));
    if (!prev) {
        for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
        return;
    }
#ifdef TINDREL_PNG_SSE2
    // Two pixels at a time: the predictor reads only the source rows, so nothing waits for the output.
    const __m128i zero = _mm_setzero_si128();
    auto load8 = [&](const std::uint8_t* q) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero);
    };
    for (; i + 8 <= n; i += 8) {
        const __m128i a = load8(row + i - 4), b = load8(prev + i), c = load8(prev + i - 4);
        const __m128i pa_signed = _mm_sub_epi16(b, c), pb_signed = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(pa_signed), pb = abs16(pb_signed);
        const __m128i pc = abs16(_mm_add_epi16(pa_signed, pb_signed));
        const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i b_or_c = select16(_mm_cmpgt_epi16(pb, pc), c, b);
        const __m128i predicted = select16(not_a, b_or_c, a);
        const __m128i filtered = _mm_and_si128(_mm_sub_epi16(load8(row + i), predicted), _mm_set1_epi16(0xff));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(filtered, filtered));
    }
#endif
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - 4], prev[i], prev[i - 4]));
}

// libdeflate's quickest level: on photographs it comes within a few percent of the slower levels.
constexpr int kFastDeflateLevel = 1;

std::uint64_t png_frame_size(std::uint64_t zlib_size) { return 8 + 25 + 12 + zlib_size + 12; }

Result<std::vector<std::uint8_t>> encode_png_fast(const RgbaImage& image) {
    const std::size_t row = std::size_t{image.width} * 4;
    const std::size_t filtered_size = (row + 1) * image.height;
#ifdef _WIN32
    // As with the inflater: no thread_local with a destructor under MinGW.
    std::unique_ptr<libdeflate_compressor, DeflaterDeleter> deflater(libdeflate_alloc_compressor(kFastDeflateLevel));
#else
    static thread_local std::unique_ptr<libdeflate_compressor, DeflaterDeleter> deflater(
        libdeflate_alloc_compressor(kFastDeflateLevel));
#endif
    if (!deflater) return Error{"Out of memory"};
    const std::size_t bound = libdeflate_zlib_compress_bound(deflater.get(), filtered_size);
    if (png_frame_size(bound) > 0x7fffffffu) return Error{"Image too large for PNG"};

    std::vector<std::uint8_t> filtered = take_scratch(ScratchSlot::Pixels, filtered_size, scratch_share(filtered_size));
    if (filtered.size() < filtered_size) filtered.resize(filtered_size);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* out = filtered.data() + y * (row + 1);
        out[0] = 4; // Paeth
        const std::uint8_t* pixels = image.pixels.data() + y * row;
        paeth_filter_row(pixels, y ? pixels - row : nullptr, out + 1, row);
    }

    // As with the stored files: a caller that hands the bytes back as ScratchSlot::Stream saves the next
    // encode its page faults.
    const std::size_t file_bound = png_frame_size(bound);
    std::vector<std::uint8_t> out = take_scratch(ScratchSlot::Stream, file_bound, scratch_share(file_bound));
    if (out.size() < file_bound) out.resize(file_bound);
    std::uint8_t* p = write_png_start(out.data(), image.width, image.height);
    std::uint8_t* chunk = p;
    const std::size_t zlib_size =
        libdeflate_zlib_compress(deflater.get(), filtered.data(), filtered_size, chunk + 8, bound);
    return_scratch(ScratchSlot::Pixels, std::move(filtered));
    if (zlib_size == 0) {
        return_scratch(ScratchSlot::Stream, std::move(out));
        return Error{"The PNG data could not be compressed"};
    }
    p = write_be32(chunk, static_cast<std::uint32_t>(zlib_size));
    std::memcpy(p, "IDAT", 4);
    p += 4 + zlib_size;
    p = write_be32(p, libdeflate_crc32(0, chunk + 4, zlib_size + 4));
    p = write_png_end(p);
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

} // namespace

Result<PixelBuffer> decode_png_pixels(const std::uint8_t* data, std::size_t size,
                                     std::optional<std::uint32_t> max_dim,
                                     std::vector<std::uint8_t>* storage) {
    if (auto image = decode_png_direct(data, size, max_dim, storage)) return std::move(*image);

    SpngHandle ctx(spng_ctx_new(0));
    if (!ctx) return Error{"Out of memory"};
    if (int rc = spng_set_png_buffer(ctx.get(), data, size); rc != 0) return spng_error(rc);
    std::size_t chunk_size_limit = 0, cache_limit = 0;
    if (spng_get_chunk_limits(ctx.get(), &chunk_size_limit, &cache_limit) == 0)
        spng_set_chunk_limits(ctx.get(), chunk_size_limit, PNG_ANCILLARY_LIMIT);

    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr); rc != 0) return spng_error(rc);
    if (Status bounds = check_image_bounds(ihdr.width, ihdr.height); !bounds) return Error{bounds.error()};

    std::size_t out_size = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &out_size); rc != 0) return spng_error(rc);
    PixelBuffer image{ihdr.width, ihdr.height, 4, {}};
    if (out_size != static_cast<std::size_t>(ihdr.width) * ihdr.height * 4)
        return Error{"Unexpected decoded PNG size"};
    image.pixels.resize(out_size);
    // tRNS turns a palette or key colour into real transparency, as RGBA output must show it.
    if (int rc = spng_decode_image(ctx.get(), image.pixels.data(), out_size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        rc != 0)
        return spng_error(rc);
    // The decoder stops as soon as it has the last row, before the end of the image data and its checksum:
    // a file whose tail was lost (zeros where a power cut left no data) would pass as other pixels. Reading
    // on to the end checks the rest; a file that merely lacks its end marker keeps its complete image.
    if (int rc = spng_decode_chunks(ctx.get()); rc == SPNG_ECHUNK_CRC) return spng_error(rc);
    return image;
}

Result<RgbaImage> decode_png(const std::uint8_t* data, std::size_t size) {
    auto decoded = decode_png_pixels(data, size, std::nullopt);
    if (!decoded) return Error{decoded.error()};
    PixelBuffer& pixels = *decoded;
    return RgbaImage{pixels.width, pixels.height, std::move(pixels.pixels)};
}

Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image, PngCompression compression) {
    if (image.width == 0 || image.height == 0) return Error{"Cannot encode an empty image as PNG"};
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    if (image.pixels.size() < bytes) return Error{"Image buffer is smaller than its size"};
    if (compression == PngCompression::Stored) return encode_png_stored(image);
    if (compression == PngCompression::Fast) return encode_png_fast(image);

    SpngHandle ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return Error{"Out of memory"};
    if (int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1); rc != 0) return spng_error(rc);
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

std::uint64_t png_stored_size(std::uint32_t width, std::uint32_t height) {
    return png_frame_size(zlib_stored_size(width, height));
}

std::uint64_t png_fast_encode_bound(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t filtered = (std::uint64_t{width} * 4 + 1) * height;
    return scratch_share(filtered) + scratch_share(png_frame_size(libdeflate_zlib_compress_bound(nullptr, filtered)));
}

} // namespace tindrel
