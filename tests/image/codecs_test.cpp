/*
 * Exercises the JPEG and PNG codecs, the resizer and the file loader that joins them. Images are
 * made in memory, encoded and decoded again, then compared exactly for PNG and within a tolerance
 * for JPEG, which loses detail. Damaged files are made by cutting or overwriting encoded bytes,
 * and oversized ones by patching the size in a real header, so that each failure has one known
 * cause. The file tests write to a temporary directory and cover the choice of decoder, error
 * texts and exact downscaling.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstring>

#include "image/codecs.h"
#include "image/image_fixtures.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

using testing::TempDir;
using namespace tindrel::testing;

// The CRC-32 that PNG stores after each chunk, worked out bit by bit: it starts from all ones and
// is inverted at the end.
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the highest byte first, whatever the byte order of the machine.
void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// A real PNG whose header claims another size, with a correct checksum so only the size is wrong.
std::vector<std::uint8_t> png_claiming(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> png = png_bytes(solid_image(2, 2, 1, 2, 3));
    // 8-byte signature, then length(4) "IHDR"(4) width(4) height(4) ... crc after 13 data bytes.
    put_be32(&png[16], w);
    put_be32(&png[20], h);
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and not
    // the length. It has to come after both sizes are written, or the file would be refused for
    // its checksum instead.
    put_be32(&png[29], crc32_of(&png[12], 17));
    return png;
}

// A real JPEG whose frame header claims another size.
std::vector<std::uint8_t> jpeg_claiming(std::uint16_t w, std::uint16_t h) {
    std::vector<std::uint8_t> jpeg = jpeg_bytes(solid_image(16, 16, 1, 2, 3));
    // Stops 8 bytes before the end, because a match writes up to jpeg[i + 8].
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // 0xC0 opens a baseline frame header and 0xC2 a progressive one.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // Marker (2 bytes), length (2) and precision (1) come first, so the height is at
            // offset 5 and the width at 7: height before width, the reverse of PNG.
            jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(h);
            jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(w);
            return jpeg;
        }
    }
    // The unpatched file is returned after the failure is recorded, so the caller still has valid
    // bytes to work on.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The shorter side is rounded to the nearest pixel: 4000 * 1024 / 6000 = 682.67 gives 683, and 10
// * 1024 / 1025 = 9.99 stays 10.
TEST(FitWithin, ScalesTheLongerSideDownAndNeverUp) {
    struct Case {
        std::uint32_t w, h, max_dim, ew, eh;
    };
    const Case cases[] = {
        {4000, 3000, 1024, 1024, 768},
        {3000, 4000, 1024, 768, 1024},
        {1024, 1024, 1024, 1024, 1024}, // equal is not larger
        {1025, 10, 1024, 1024, 10},
        {5000, 1, 512, 512, 1}, // 0.1024 rounds to 0 and is raised to 1
        {300, 200, 1024, 300, 200},
        {6000, 4000, 1024, 1024, 683},
        {1000, 999, 64, 64, 64}, // 63.936 rounds up
        {7, 5, 0, 1, 1},         // a zero size still gives a pixel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_within(c.w, c.h, c.max_dim), (ImageSize{c.ew, c.eh})) << c.w << "x" << c.h << " @" << c.max_dim;
    }
}

TEST(Jpeg, RoundTripKeepsSizeAndRoughColour) {
    // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
    // filled with picture.
    RgbaImage source = gradient_image(97, 61);
    auto bytes = jpeg_bytes(source, 75);
    RgbaImage decoded = must_decode(decode_jpeg(bytes.data(), bytes.size()));
    ASSERT_EQ(decoded.width, 97u);
    ASSERT_EQ(decoded.height, 61u);
    EXPECT_LT(mean_abs_diff(decoded, source), 3.0);
    EXPECT_EQ(pixel(decoded, 40, 30)[3], 255);
}

TEST(Jpeg, TruncatedFileFailsInsteadOfComingBackGrey) {
    auto bytes = jpeg_bytes(gradient_image(256, 256));
    // Dropping the last 2 bytes removes just the end marker, with all picture data still there,
    // and even that must fail. libjpeg by itself only warns about an early end and fills in the
    // rest.
    for (std::size_t keep : {bytes.size() / 2, bytes.size() - 2, std::size_t{20}, std::size_t{0}}) {
        auto result = decode_jpeg(bytes.data(), keep);
        EXPECT_FALSE(error_of(result).empty()) << "kept " << keep << " of " << bytes.size();
    }
}

TEST(Jpeg, CorruptDataFails) {
    auto bytes = jpeg_bytes(gradient_image(128, 128));
    // Garbage in the middle of the entropy-coded data.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = 0xFF;
    // In coded JPEG data a 0xFF byte is followed by 0x00 when it stands for data, so a run of 0xFF
    // can't be read as picture.
    EXPECT_FALSE(error_of(decode_jpeg(bytes.data(), bytes.size())).empty());
}

TEST(Jpeg, GreyAndCmykFilesDecodeToRgba) {
    tjhandle tj = tjInitCompress();
    ASSERT_NE(tj, nullptr);
    // Compresses a 16x16 image. The pitch of 0 means rows without padding, so px must hold 256
    // bytes for grey and 1024 for CMYK.
    auto compress = [&](const std::vector<std::uint8_t>& px, int pf, int subsamp) {
        unsigned char* buf = nullptr;
        unsigned long len = 0;
        EXPECT_EQ(tjCompress2(tj, px.data(), 16, 0, 16, pf, &buf, &len, subsamp, 95, 0), 0) << tjGetErrorStr2(tj);
        std::vector<std::uint8_t> out(buf, buf + len);
        // The library allocated the buffer, as buf went in null, so it is copied first and then
        // released with the library's own tjFree.
        tjFree(buf);
        return out;
    };
    auto grey = compress(std::vector<std::uint8_t>(256, 90), TJPF_GRAY, TJSAMP_GRAY);
    // Stored CMYK ink is inverted: 255 is no ink. Cyan at 255 and black at 255 with magenta and yellow at 0
    // is full magenta and yellow ink: red.
    std::vector<std::uint8_t> cmyk;
    for (int i = 0; i < 256; ++i) cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    auto red = compress(cmyk, TJPF_CMYK, TJSAMP_444);
    tjDestroy(tj);

    RgbaImage g = must_decode(decode_jpeg(grey.data(), grey.size()));
    ASSERT_EQ(g.pixels.size(), 16u * 16 * 4);
    // The single grey value must turn up in the colour channels, with alpha filled in as opaque.
    EXPECT_NEAR(pixel(g, 8, 8)[0], 90, 2);
    EXPECT_NEAR(pixel(g, 8, 8)[2], 90, 2);
    EXPECT_EQ(pixel(g, 8, 8)[3], 255);

    RgbaImage r = must_decode(decode_jpeg(red.data(), red.size()));
    ASSERT_EQ(r.pixels.size(), 16u * 16 * 4);
    EXPECT_NEAR(pixel(r, 8, 8)[0], 255, 3);
    EXPECT_NEAR(pixel(r, 8, 8)[1], 0, 3);
    EXPECT_NEAR(pixel(r, 8, 8)[2], 0, 3);
    EXPECT_EQ(pixel(r, 8, 8)[3], 255);
}

TEST(Jpeg, ReducedScaleKeepsAtLeastTwiceTheWantedSize) {
    auto bytes = jpeg_bytes(gradient_image(2000, 1500));
    struct Case {
        std::optional<std::uint32_t> max_dim;
        std::uint32_t ew, eh;
    };
    // The decoder scales in eighths and rounds a side up: 1500 * 3/8 = 562.5 gives 563. For 700
    // the width must keep 1400, so 5/8 with 1250 is too small and 3/4 is taken.
    const Case cases[] = {
        {std::nullopt, 2000, 1500},
        {2000, 2000, 1500}, // fits: full size
        {256, 750, 563},    // wants 256x192; 3/8 gives 750x563, 1/4 would give 500 < 512
        {64, 250, 188},     // wants 64x48: 1/8 still keeps 250 >= 128
        {1024, 2000, 1500}, // wants 1024x768: no factor below 1 keeps 2048 wide, so full size
        {700, 1500, 1125},  // wants 700x525: 3/4
    };
    for (const Case& c : cases) {
        ImageSize source{};
        RgbaImage image = must_decode(decode_jpeg(bytes.data(), bytes.size(), c.max_dim, &source));
        EXPECT_EQ((ImageSize{image.width, image.height}), (ImageSize{c.ew, c.eh})) << c.max_dim.value_or(0);
        // The reported source size is that of the file, even when the decoded image is smaller.
        EXPECT_EQ(source, (ImageSize{2000, 1500}));
    }
}

TEST(Jpeg, ReducedScaleDecodeLooksLikeTheFullDecode) {
    TempDir dir;
    RgbaImage source = gradient_image(2400, 1600);
    write_jpeg_file("big.jpg", source);
    // Through the file path the reduced decode is resized to the exact size.
    RgbaImage reduced = must_decode(decode_image_file("big.jpg", 300));
    ASSERT_EQ(reduced.width, 300u);
    ASSERT_EQ(reduced.height, 200u);
    RgbaImage full = must_decode(decode_image_file("big.jpg"));
    // Reference by the slow route: 300x200 needs at least 600x400, which a 1/4 decode gives
    // exactly, while this one starts from all 2400x1600 pixels.
    RgbaImage reference = resize_rgba(full, 300, 200);
    EXPECT_LT(mean_abs_diff(reduced, reference), 1.5);
}

TEST(Jpeg, EncodesQualityAffectsSizeAndRejectsEmptyImages) {
    RgbaImage image = gradient_image(200, 200);
    EXPECT_GT(jpeg_bytes(image, 95).size(), jpeg_bytes(image, 40).size());
    // No pixels and a zero size must come back as an error, without the null pointer being read.
    auto empty = encode_jpeg_rgb(nullptr, 0, 0, 75);
    EXPECT_FALSE(empty.ok());
}

TEST(Png, RoundTripIsExactIncludingAlpha) {
    RgbaImage image = gradient_image(33, 17, 77);
    // Byte 7 is the alpha of the second pixel. Its colour stays stored and has to survive the
    // round trip, which multiplying by alpha would prevent.
    image.pixels[7] = 0; // one fully transparent pixel among translucent ones
    for (auto compression : {PngCompression::Default, PngCompression::Stored}) {
        auto encoded = encode_png_rgba(image, compression);
        ASSERT_TRUE(encoded.ok());
        const auto& bytes = *encoded;
        RgbaImage decoded = must_decode(decode_png(bytes.data(), bytes.size()));
        EXPECT_EQ(decoded.width, 33u);
        EXPECT_EQ(decoded.height, 17u);
        EXPECT_EQ(decoded.pixels, image.pixels);
    }
}

TEST(Png, TruncatedOrEmptyFileFails) {
    auto bytes = png_bytes(gradient_image(64, 64));
    // Cutting 30 bytes takes the 12-byte end chunk and 18 bytes before it; keeping 8 leaves only
    // the signature.
    for (std::size_t keep : {bytes.size() - 30, bytes.size() / 2, std::size_t{8}, std::size_t{0}})
        EXPECT_FALSE(error_of(decode_png(bytes.data(), keep)).empty()) << "kept " << keep;
}

// The files carry the data of tiny images, so the error has to come from the size in the header.
// Looking for "too large" tells it apart from a complaint about missing data.
TEST(Bounds, CraftedHeadersGiveAnErrorBeforeAnyPixelIsAllocated) {
    struct Case {
        std::uint32_t w, h;
    };
    // Too long a side, and too many pixels with both sides allowed.
    const Case cases[] = {{16385, 1}, {1, 16385}, {12000, 12000}, {60000, 60000}};
    for (const Case& c : cases) {
        auto png = png_claiming(c.w, c.h);
        EXPECT_NE(error_of(decode_png(png.data(), png.size())).find("too large"), std::string::npos)
            << c.w << "x" << c.h;
        // The largest side here, 60000, still fits the 16 bits that JPEG has for it.
        auto jpeg = jpeg_claiming(static_cast<std::uint16_t>(c.w), static_cast<std::uint16_t>(c.h));
        EXPECT_NE(error_of(decode_jpeg(jpeg.data(), jpeg.size())).find("too large"), std::string::npos)
            << error_of(decode_jpeg(jpeg.data(), jpeg.size()))
            << c.w << "x" << c.h;
    }
    // With the longest allowed side, 16384 * 6103 = 99,991,552 pixels pass and one more row,
    // 100,007,936, does not. Exactly 100,000,000 is still accepted.
    EXPECT_TRUE(check_image_bounds(16384, 6103).ok());
    EXPECT_FALSE(check_image_bounds(16384, 6104).ok());
    EXPECT_TRUE(check_image_bounds(10000, 10000).ok());
}

TEST(Resize, ClampsEdgesAndFiltersAlphaLikeAnyChannel) {
    // Edge clamp: a flat image stays flat up to its borders.
    RgbaImage flat = resize_rgba(solid_image(40, 30, 200, 100, 50, 255), 13, 7);
    ASSERT_EQ(flat.pixels.size(), 13u * 7 * 4);
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4) {
        EXPECT_EQ(flat.pixels[i], 200);
        EXPECT_EQ(flat.pixels[i + 1], 100);
        EXPECT_EQ(flat.pixels[i + 3], 255);
    }
    // Straight alpha: transparent red columns beside opaque blue ones blend to purple, not to blue.
    RgbaImage stripes{2, 1, {255, 0, 0, 0, 0, 0, 255, 255}};
    RgbaImage one = resize_rgba(stripes, 1, 1);
    // Each channel is a plain average, (255 + 0) / 2 = 127.5. Weighting by alpha would leave red
    // at 0 and blue at 255.
    EXPECT_NEAR(one.pixels[0], 128, 1);
    EXPECT_NEAR(one.pixels[2], 128, 1);
    EXPECT_NEAR(one.pixels[3], 128, 1);
    // A fully transparent image keeps its stored colour.
    RgbaImage clear = resize_rgba(solid_image(8, 8, 10, 220, 30, 0), 3, 3);
    // Colour multiplied by an alpha of 0 would be lost, so 220 shows that the channels are
    // filtered separately.
    EXPECT_EQ(pixel(clear, 1, 1)[1], 220);
    EXPECT_EQ(pixel(clear, 1, 1)[3], 0);
}

TEST(Resize, MildDownscalesWorkAndKeepAFlatImageFlat) {
    // Ratios where rounding makes the filter weights of a pixel add up to more than 1.1.
    struct Case {
        std::uint32_t w, h, ow, oh;
    };
    const Case cases[] = {{300, 200, 256, 171}, {1200, 900, 1024, 768}, {80, 80, 64, 64}, {599, 3, 512, 3}};
    for (const Case& c : cases) {
        RgbaImage out = resize_rgba(solid_image(c.w, c.h, 90, 91, 92, 93), c.ow, c.oh);
        ASSERT_EQ(out.pixels.size(), std::size_t{c.ow} * c.oh * 4);
        // Weights that add up to 1.1 and are not brought back to 1 would turn 90 into 99, so the
        // comparison is exact. The first wrong pixel ends the test, which spares thousands of
        // repeated messages.
        for (std::size_t i = 0; i < out.pixels.size(); i += 4)
            ASSERT_EQ(out.pixels[i], 90) << c.w << "x" << c.h << " -> " << c.ow << "x" << c.oh << " at " << i / 4;
    }
}

TEST(ImageFile, DecoderIsChosenByExtensionNeverByContent) {
    TempDir dir;
    RgbaImage image = gradient_image(20, 10);
    write_png_file("png_inside.jpg", image);
    write_jpeg_file("jpeg_inside.png", image);
    write_jpeg_file("upper.JPG", image);
    write_jpeg_file("long.JpEg", image);
    write_png_file("upper.PNG", image);
    write_png_file("picture.gif", image);

    // Each of these files is a valid image of another kind than its name says, or has an extension
    // that is not supported; none may be rescued by looking at the content.
    EXPECT_FALSE(error_of(decode_image_file("png_inside.jpg")).empty());
    EXPECT_FALSE(error_of(decode_image_file("jpeg_inside.png")).empty());
    EXPECT_FALSE(error_of(decode_image_file("picture.gif")).empty());
    EXPECT_EQ(must_decode_file("upper.JPG").width, 20u);
    EXPECT_EQ(must_decode_file("long.JpEg").width, 20u);
    // PNG loses nothing, so the pixels can be compared here, while the JPEG files above are
    // checked by width only.
    EXPECT_EQ(must_decode_file("upper.PNG").pixels, image.pixels);
}

TEST(ImageFile, FileSystemFailuresGiveThePlatformText) {
    TempDir dir;
    std::filesystem::create_directory("folder.jpg");
    // On Windows the system category takes Win32 codes, but ENOENT is 2 and so is the code for a
    // file not found, so the same line works there too.
    EXPECT_EQ(error_of(decode_image_file("missing.jpg")), std::system_category().message(ENOENT));
    EXPECT_EQ(error_of(decode_image_file("folder.jpg")), testing::folder_as_file_text());
}

TEST(ImageFile, DownscalesToTheExactSizeAndNeverEnlarges) {
    TempDir dir;
    write_png_file("wide.png", gradient_image(1025, 10));
    write_jpeg_file("small.jpg", gradient_image(300, 200));
    // Only one column too wide, yet it is resized; the height of 9.99 rounds back to 10.
    RgbaImage wide = must_decode(decode_image_file("wide.png", 1024));
    EXPECT_EQ((ImageSize{wide.width, wide.height}), (ImageSize{1024, 10}));
    RgbaImage small = must_decode(decode_image_file("small.jpg", 1024));
    EXPECT_EQ((ImageSize{small.width, small.height}), (ImageSize{300, 200}));
}

TEST(ImageFormat, ExtensionRules) {
    struct Case {
        const char* path;
        std::optional<ImageFormat> expected;
    };
    // Only the last extension counts, in either case, and a trailing slash is ignored. A name that
    // is nothing but a dot and letters, such as .jpg, has no extension.
    const Case cases[] = {
        {"photo.JPG", ImageFormat::Jpeg}, {"photo.Jpeg", ImageFormat::Jpeg}, {"x.PNG", ImageFormat::Png},
        {"a.b.png", ImageFormat::Png},    {"dir.png/", ImageFormat::Png},     {"photo.jpe", std::nullopt},
        {"photo.gif", std::nullopt},      {".jpg", std::nullopt},             {"photo.", std::nullopt},
        {"photo", std::nullopt},          {"", std::nullopt},                 {"..", std::nullopt},
        {"dir/.png", std::nullopt},       {"a.jpg.txt", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(image_format_for_path(c.path), c.expected) << c.path;
}

} // namespace
} // namespace tindrel
