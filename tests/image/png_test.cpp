// The PNG reader's direct path against the general decoder, and the stored-block writer against it.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <memory>

#include "image/codecs.h"
#include "image/image_fixtures.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using namespace tindrel::testing;

// Noise on a gradient, so every filter type leaves different bytes behind.
RgbaImage noisy_image(std::uint32_t w, std::uint32_t h) {
    RgbaImage image = gradient_image(w, h);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        image.pixels[i] = static_cast<std::uint8_t>(image.pixels[i] + (seed >> 28));
    }
    return image;
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Written by the general encoder with one chosen filter, in RGB or RGBA.
std::vector<std::uint8_t> spng_encode(const RgbaImage& image, bool rgb, int filter_choice) {
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filter_choice);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    EXPECT_EQ(spng_set_ihdr(ctx.get(), &ihdr), 0);
    std::vector<std::uint8_t> pixels = rgb ? rgba_to_rgb(image) : image.pixels;
    EXPECT_EQ(spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    return out;
}

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void append_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* body, std::size_t n) {
    const std::size_t start = out.size();
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body, body + n);
    const std::uint32_t crc = crc32_of(out.data() + start + 4, n + 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// The same file with its image data cut into IDAT chunks of at most piece bytes, as many writers do,
// and an ancillary text chunk in between.
std::vector<std::uint8_t> split_idat(const std::vector<std::uint8_t>& png, std::size_t piece) {
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8), data;
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::size_t n = (std::size_t{png[pos]} << 24) | (std::size_t{png[pos + 1]} << 16) |
                              (std::size_t{png[pos + 2]} << 8) | png[pos + 3];
        const char* type = reinterpret_cast<const char*>(&png[pos + 4]);
        const std::uint8_t* body = &png[pos + 8];
        if (std::string(type, 4) == "IDAT") {
            data.insert(data.end(), body, body + n);
        } else {
            if (std::string(type, 4) == "IEND") {
                for (std::size_t i = 0; i < data.size(); i += piece) {
                    append_chunk(out, "IDAT", data.data() + i, std::min(piece, data.size() - i));
                    if (i == 0) append_chunk(out, "tEXt", reinterpret_cast<const std::uint8_t*>("a\0b"), 3);
                }
            }
            append_chunk(out, type, body, n);
        }
        pos += n + 12;
    }
    return out;
}

// What the general decoder makes of the bytes, for comparison.
std::vector<std::uint8_t> spng_decode(const std::vector<std::uint8_t>& png, int* rc) {
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    std::size_t size = 0;
    *rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (*rc != 0) return {};
    std::vector<std::uint8_t> out(size);
    *rc = spng_decode_image(ctx.get(), out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    return out;
}

TEST(Png, EveryFilterTypeDecodesLikeTheGeneralDecoder) {
    const RgbaImage image = noisy_image(37, 23);
    const int filters[] = {SPNG_FILTER_CHOICE_NONE, SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                           SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH, SPNG_FILTER_CHOICE_ALL};
    for (bool rgb : {false, true}) {
        for (int filter : filters) {
            std::vector<std::uint8_t> png = spng_encode(image, rgb, filter);
            int rc = -1;
            std::vector<std::uint8_t> expected = spng_decode(png, &rc);
            ASSERT_EQ(rc, 0);
            RgbaImage decoded = must_decode(decode_png(png.data(), png.size()));
            EXPECT_EQ(decoded.width, 37u);
            EXPECT_EQ(decoded.height, 23u);
            EXPECT_EQ(decoded.pixels, expected) << (rgb ? "RGB" : "RGBA") << " filter choice " << filter;
            std::vector<std::uint8_t> split = split_idat(png, 100);
            EXPECT_EQ(must_decode(decode_png(split.data(), split.size())).pixels, expected) << "split";
        }
    }
}

// The cache's files, as written now (Fast) and as they were first written (Stored), read back exactly
// by any decoder: the general one and our own.
TEST(Png, CacheFilesAreReadByTheGeneralDecoder) {
    // Large enough for several stored blocks, odd widths so rows straddle their borders; one and three
    // pixels wide for the filter's edges.
    struct Case {
        std::uint32_t w, h;
    };
    const Case cases[] = {{1, 1}, {1, 5}, {3, 2}, {301, 211}, {16384, 2}};
    for (PngCompression compression : {PngCompression::Stored, PngCompression::Fast}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (compression == PngCompression::Fast ? "fast " : "stored ") << c.w
                                            << "x" << c.h);
            RgbaImage image = noisy_image(c.w, c.h);
            image.pixels[3] = 0; // straight alpha: a transparent pixel keeps its colour
            auto encoded = encode_png_rgba(image, compression);
            ASSERT_TRUE(encoded.ok());
            const auto& png = *encoded;
            int rc = -1;
            EXPECT_EQ(spng_decode(png, &rc), image.pixels);
            EXPECT_EQ(rc, 0) << spng_strerror(rc);
            EXPECT_EQ(must_decode(decode_png(png.data(), png.size())).pixels, image.pixels);
        }
    }
}

// What the cache costs on disk: a photograph-like image (opaque, smooth, with a sensor's grain in its
// colours) in under half its pixels' size.
TEST(Png, FastFilesTakeLessThanHalfTheRawSize) {
    RgbaImage image = gradient_image(1024, 768);
    std::uint32_t seed = 11;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        seed = seed * 1664525u + 1013904223u;
        image.pixels[i] = static_cast<std::uint8_t>(std::min(255, image.pixels[i] + static_cast<int>(seed >> 29)));
    }
    auto fast = encode_png_rgba(image, PngCompression::Fast);
    ASSERT_TRUE(fast.ok());
    EXPECT_LT(fast->size(), image.pixels.size() / 2);
    EXPECT_EQ(encode_png_rgba(image, PngCompression::Stored)->size(), png_stored_size(1024, 768));
}

TEST(Png, DamagedStoredFileFailsWithTheDecodersText) {
    auto encoded = encode_png_rgba(noisy_image(40, 30), PngCompression::Stored);
    const auto png = *encoded;
    // A flipped pixel byte (the chunk checksum catches it) and a cut in the middle of the pixel data.
    std::vector<std::uint8_t> flipped = png;
    flipped[png.size() / 2] ^= 0x40;
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    for (const auto& bytes : {flipped, cut}) {
        auto decoded = decode_png(bytes.data(), bytes.size());
        ASSERT_FALSE(decoded.ok());
        EXPECT_FALSE(decoded.error().empty());
    }
}

// Damage after the bytes that give the last row: the general decoder has the whole image by then, and
// took the file without reading on to the checksum of its data. A file whose tail never reached the disk
// (zeros where the data should be) came back as other pixels; every such file must fail. Both forms go
// through the general decoder once the direct path finds the checksums broken.
TEST(Png, DamageAnywhereInTheImageDataFails) {
    const RgbaImage image = noisy_image(300, 200);
    const struct {
        const char* what;
        std::vector<std::uint8_t> png;
    } files[] = {
        {"a cache file", *encode_png_rgba(image, PngCompression::Fast)},
        {"another writer's RGB file", spng_encode(image, true, SPNG_FILTER_CHOICE_ALL)},
    };
    for (const auto& file : files) {
        const std::size_t end_of_data = file.png.size() - 12 - 4; // before the checksum and the end chunk
        ASSERT_TRUE(decode_png(file.png.data(), file.png.size()).ok()) << file.what;
        for (std::size_t from : {file.png.size() / 4, file.png.size() / 2, end_of_data - 64, end_of_data - 1}) {
            std::vector<std::uint8_t> zeroed = file.png;
            std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(from), zeroed.end(), 0);
            EXPECT_FALSE(decode_png(zeroed.data(), zeroed.size()).ok()) << file.what << ", zeros from " << from;
        }
        std::vector<std::uint8_t> flipped = file.png;
        flipped[end_of_data - 1] ^= 0x01;
        EXPECT_FALSE(decode_png(flipped.data(), flipped.size()).ok()) << file.what << ", the last data byte flipped";
        // Only the end chunk lost: the image is whole and stays readable.
        EXPECT_TRUE(decode_png(file.png.data(), file.png.size() - 12).ok()) << file.what;
    }
}

TEST(Png, PaletteAndKeyedFilesStillDecodeThroughTheGeneralDecoder) {
    // 2 x 1 palette image with a transparent second entry.
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = 2;
    ihdr.height = 1;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_plte plte{};
    plte.n_entries = 2;
    plte.entries[0] = {10, 20, 30, 0};
    plte.entries[1] = {40, 50, 60, 0};
    spng_set_plte(ctx.get(), &plte);
    spng_trns trns{};
    trns.n_type3_entries = 2;
    trns.type3_alpha[0] = 255;
    trns.type3_alpha[1] = 0;
    spng_set_trns(ctx.get(), &trns);
    std::uint8_t indices[2] = {0, 1};
    ASSERT_EQ(spng_encode_image(ctx.get(), indices, 2, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    RgbaImage decoded = must_decode(decode_png(png.data(), png.size()));
    EXPECT_EQ(decoded.pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 0}));
}

TEST(ImageFile, BuffersReusedFromDecodeToDecodeGiveTheSameImages) {
    // Each file decoded first with fresh buffers, then again after larger and smaller images have left
    // their bytes in this thread's reused buffers.
    testing::TempDir dir;
    const RgbaImage big = noisy_image(700, 500), small = noisy_image(300, 200);
    write_jpeg_file("big.jpg", big);
    write_jpeg_file("small.jpg", small);
    write_bytes("big_rgb.png", spng_encode(big, true, SPNG_FILTER_CHOICE_ALL));
    write_bytes("small_rgb.png", spng_encode(small, true, SPNG_FILTER_CHOICE_PAETH));
    write_bytes("small_rgba.png", spng_encode(small, false, SPNG_FILTER_CHOICE_SUB));
    const char* files[] = {"big.jpg", "small.jpg", "big_rgb.png", "small_rgb.png", "small_rgba.png"};
    std::vector<RgbaImage> first;
    for (const char* f : files) first.push_back(must_decode(decode_image_file(f, 256u)));
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const std::size_t k = round == 0 ? i : std::size(files) - 1 - i;
            RgbaImage again = must_decode(decode_image_file(files[k], 256u));
            EXPECT_EQ(again.width, first[k].width) << files[k];
            EXPECT_EQ(again.pixels, first[k].pixels) << files[k];
        }
    EXPECT_EQ(first[2].width, 256u);
    EXPECT_EQ(first[2].height, 183u);
    // An RGB file resized as RGB still comes out opaque RGBA.
    for (std::size_t i = 3; i < first[2].pixels.size(); i += 4) ASSERT_EQ(first[2].pixels[i], 255);
}

} // namespace
} // namespace tindrel
