#include <gtest/gtest.h>

#include <optional>

#include "image/codecs.h"
#include "image/image_fixtures.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::TempDir;
using namespace tindrel::testing;
namespace fs = std::filesystem;

TEST(ExifOrientation, EveryOrientationDecodesUprightAtEverySize) {
    TempDir dir;
    // 96 x 64 stored. Sizes: the file's own, a limit above it (nothing to scale), a limit that scales
    // from the full decode, and one that lets the decoder take a reduced DCT scale first.
    const struct {
        std::optional<std::uint32_t> max_dim;
        std::uint32_t long_side, short_side;
    } sizes[] = {{std::nullopt, 96, 64}, {1024, 96, 64}, {48, 48, 32}, {24, 24, 16}};
    for (const UprightCorner& u : kUprightCorners) {
        for (bool big_endian : {false, true}) {
            const std::vector<std::uint8_t> bytes = oriented_jpeg(96, 64, u.orientation, big_endian);
            EXPECT_EQ(jpeg_orientation(bytes.data(), bytes.size()), u.orientation);
            write_bytes("photo.jpg", bytes);
            EXPECT_EQ(read_jpeg_orientation(fs::path("photo.jpg")), u.orientation);
            for (const auto& size : sizes) {
                SCOPED_TRACE("orientation " + std::to_string(u.orientation) + (big_endian ? " MM" : " II") +
                             " max_dim " + (size.max_dim ? std::to_string(*size.max_dim) : "none"));
                RgbaImage image = must_decode(decode_image_file("photo.jpg", size.max_dim));
                EXPECT_EQ(image.width, u.swaps ? size.short_side : size.long_side);
                EXPECT_EQ(image.height, u.swaps ? size.long_side : size.short_side);
                EXPECT_EQ(red_corner(image), u.corner) << corner_name(red_corner(image));
            }
        }
    }
}

TEST(ExifOrientation, PngIsNeverTurned) {
    TempDir dir;
    write_png_file("photo.png", marked_image(96, 64, 32));
    RgbaImage image = must_decode(decode_image_file("photo.png", 48));
    EXPECT_EQ(image.width, 48u);
    EXPECT_EQ(red_corner(image), Corner::TopLeft);
}

// At the image's own size the turn is an exact copy: pixels a b c / d e f, as each orientation stands.
TEST(ExifOrientation, TurnAtTheSameSizeMovesEveryPixelExactly) {
    const std::uint8_t a = 10, b = 20, c = 30, d = 40, e = 50, f = 60;
    RgbaImage stored{3, 2, {}};
    for (std::uint8_t v : {a, b, c, d, e, f}) stored.pixels.insert(stored.pixels.end(), {v, std::uint8_t(v + 1), std::uint8_t(v + 2), 255});
    const struct {
        int orientation;
        std::uint32_t w, h;
        std::vector<std::uint8_t> rows;
    } cases[] = {
        {1, 3, 2, {a, b, c, d, e, f}}, {2, 3, 2, {c, b, a, f, e, d}}, {3, 3, 2, {f, e, d, c, b, a}},
        {4, 3, 2, {d, e, f, a, b, c}}, {5, 2, 3, {a, d, b, e, c, f}}, {6, 2, 3, {d, a, e, b, f, c}},
        {7, 2, 3, {f, c, e, b, d, a}}, {8, 2, 3, {c, f, b, e, a, d}},
    };
    for (const auto& t : cases) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(t.w) * t.h * 4, 0);
        resize_pixels(stored.pixels.data(), 3, 2, 4, out.data(), t.w, t.h, 4, t.orientation);
        std::vector<std::uint8_t> expected;
        for (std::uint8_t v : t.rows) expected.insert(expected.end(), {v, std::uint8_t(v + 1), std::uint8_t(v + 2), 255});
        EXPECT_EQ(out, expected) << "orientation " << t.orientation;
    }
}

// Exif blocks that can't be trusted leave the photo as stored: never an error, never a read past the
// block (the sanitizer builds hold that), and the file still decodes as it did before.
TEST(ExifOrientation, BrokenOrMissingExifMeansAsStored) {
    TempDir dir;
    const std::vector<std::uint8_t> plain = jpeg_bytes(marked_image(96, 64, 32));
    auto app1 = [](std::vector<std::uint8_t> body) {
        const std::size_t length = body.size() + 2;
        std::vector<std::uint8_t> s = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
        s.insert(s.end(), body.begin(), body.end());
        return s;
    };
    auto exif_body = [](std::vector<std::uint8_t> tiff) {
        std::vector<std::uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
        body.insert(body.end(), tiff.begin(), tiff.end());
        return body;
    };
    auto patched = [](std::vector<std::uint8_t> tiff, std::size_t at, std::vector<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), tiff.begin() + static_cast<std::ptrdiff_t>(at));
        return tiff;
    };
    const std::vector<std::uint8_t> six = exif_tiff(6);
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> segments; // spliced after the start marker
        bool decodes;                       // whether the JPEG itself is still whole
    } cases[] = {
        {"no Exif block", {}, true},
        {"only an XMP block", app1({'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0}), true},
        {"Exif header and nothing after", app1(exif_body({})), true},
        {"TIFF header cut short", app1(exif_body(cut(six, 6))), true},
        {"unknown byte order", app1(exif_body(patched(six, 0, {'I', 'M'}))), true},
        {"TIFF magic not 42", app1(exif_body(patched(six, 2, {43, 0}))), true},
        {"directory past the end", app1(exif_body(patched(six, 4, {0xF0, 0xFF, 0xFF, 0xFF}))), true},
        {"directory just past the end", app1(exif_body(patched(six, 4, {25, 0, 0, 0}))), true},
        {"directory pointing at the header", app1(exif_body(patched(six, 4, {0, 0, 0, 0}))), true},
        {"directory inside the header", app1(exif_body(patched(six, 4, {4, 0, 0, 0}))), true},
        {"entry count past the end", app1(exif_body(patched(six, 8, {0xFF, 0xFF}))), true},
        {"entry cut short", app1(exif_body(cut(six, 18))), true},
        {"orientation as a LONG", app1(exif_body(exif_tiff(6, false, 4))), true},
        {"orientation count 2", app1(exif_body(exif_tiff(6, false, 3, 2))), true},
        {"orientation count 0", app1(exif_body(exif_tiff(6, false, 3, 0))), true},
        {"orientation 0", app1(exif_body(exif_tiff(0))), true},
        {"orientation 9", app1(exif_body(exif_tiff(9))), true},
        {"orientation 0xFFFF", app1(exif_body(exif_tiff(0xFFFF, true))), true},
        {"Exif block after the first scan", {}, true}, // built below
        {"segment longer than the file", {0xFF, 0xE1, 0x40, 0x00, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}, false},
        {"segment length 0", {0xFF, 0xE1, 0x00, 0x00}, true},
        {"segment length 1", {0xFF, 0xE1, 0x00, 0x01}, true},
        {"no marker after the start", {0x12, 0x34}, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<std::uint8_t> bytes = with_segments(plain, t.segments);
        if (std::string(t.name) == "Exif block after the first scan") {
            // Only the head counts: an Exif block that comes after the image data is not the photo's.
            const std::vector<std::uint8_t> late = exif_segment(six);
            bytes.insert(bytes.end() - 2, late.begin(), late.end());
        }
        if (std::string(t.name) == "segment longer than the file") bytes.resize(200);
        EXPECT_EQ(jpeg_orientation(bytes.data(), bytes.size()), 1);
        write_bytes("broken.jpg", bytes);
        EXPECT_EQ(read_jpeg_orientation(fs::path("broken.jpg")), 1);
        Result<RgbaImage> decoded = decode_image_file("broken.jpg", 48);
        EXPECT_EQ(decoded.ok(), t.decodes) << (decoded ? "" : decoded.error());
        if (decoded) {
            EXPECT_EQ(decoded->width, 48u);
            EXPECT_EQ(red_corner(*decoded), Corner::TopLeft);
        }
    }
}

// The orientation is read from the first Exif block, wherever among the head's segments it comes: after
// an XMP block, after fill bytes, and in a head too large for the file reader's first read.
TEST(ExifOrientation, ExifBlockFoundAmongOtherSegments) {
    TempDir dir;
    const std::vector<std::uint8_t> plain = jpeg_bytes(marked_image(96, 64, 32));
    std::vector<std::uint8_t> xmp = {0xFF, 0xE1, 0x00, 0x08, 'h', 't', 't', 'p', ':', '/'};
    std::vector<std::uint8_t> comment(4 + 20000, 'c');
    comment[0] = 0xFF, comment[1] = 0xFE, comment[2] = std::uint8_t((20002) >> 8), comment[3] = std::uint8_t(20002);
    const std::vector<std::uint8_t> exif = exif_segment(exif_tiff(8, true));
    const std::vector<std::uint8_t> fill = {0xFF, 0xFF, 0xFF};
    for (const auto& head : {xmp, comment, fill}) {
        std::vector<std::uint8_t> segments = head;
        segments.insert(segments.end(), exif.begin(), exif.end());
        const std::vector<std::uint8_t> bytes = with_segments(plain, segments);
        EXPECT_EQ(jpeg_orientation(bytes.data(), bytes.size()), 8);
        write_bytes("photo.jpg", bytes);
        EXPECT_EQ(read_jpeg_orientation(fs::path("photo.jpg")), 8);
    }
}

} // namespace
} // namespace tindrel
