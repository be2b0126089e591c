#pragma once
// Small generated images written as real JPEG and PNG files, for codec and reference tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/codecs.h"

namespace tindrel::testing {

// A smooth colour gradient: compresses like a photograph, and survives JPEG well enough to compare.
inline RgbaImage gradient_image(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
            p[1] = static_cast<std::uint8_t>(h > 1 ? y * 255 / (h - 1) : 0);
            p[2] = 128;
            p[3] = alpha;
        }
    return image;
}

inline RgbaImage solid_image(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::uint8_t a = 255) {
    RgbaImage image{w, h, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
    return image;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> jpeg_bytes(const RgbaImage& image, int quality = 90) {
    std::vector<std::uint8_t> rgb = rgba_to_rgb(image);
    auto encoded = encode_jpeg_rgb(rgb.data(), image.width, image.height, quality);
    EXPECT_TRUE(encoded.ok());
    if (encoded) return *encoded;
    return {};
}

inline std::vector<std::uint8_t> png_bytes(const RgbaImage& image) {
    auto encoded = encode_png_rgba(image);
    EXPECT_TRUE(encoded.ok());
    if (encoded) return *encoded;
    return {};
}

inline void write_jpeg_file(const std::filesystem::path& path, const RgbaImage& image, int quality = 90) {
    write_bytes(path, jpeg_bytes(image, quality));
}

inline void write_png_file(const std::filesystem::path& path, const RgbaImage& image) {
    write_bytes(path, png_bytes(image));
}

// Decodes or fails the test.
inline RgbaImage must_decode(const Result<RgbaImage>& result) {
    if (!result) {
        ADD_FAILURE() << "decode failed: " << result.error();
        return {};
    }
    return *result;
}

inline RgbaImage must_decode_file(const std::filesystem::path& path) { return must_decode(decode_image_file(path)); }

inline std::string error_of(const Result<RgbaImage>& result) {
    return result.error();
}

// Mean absolute difference over every channel of two equally sized images.
inline double mean_abs_diff(const RgbaImage& a, const RgbaImage& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

inline const std::uint8_t* pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// A photo as a phone stores it: grey, with a red square in the stored top-left corner, so where the
// square ends up tells how the pixels were turned.
inline RgbaImage marked_image(std::uint32_t w, std::uint32_t h, std::uint32_t mark) {
    RgbaImage image = solid_image(w, h, 128, 128, 128);
    for (std::uint32_t y = 0; y < mark && y < h; ++y)
        for (std::uint32_t x = 0; x < mark && x < w; ++x) {
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = 230, p[1] = 20, p[2] = 20;
        }
    return image;
}

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight, None, Several };

inline const char* corner_name(Corner c) {
    static const char* names[] = {"top left", "top right", "bottom left", "bottom right", "none", "several"};
    return names[static_cast<int>(c)];
}

// The corner whose pixel is the red of marked_image.
inline Corner red_corner(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return Corner::None;
    auto red = [&image](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
        return p[0] > 180 && p[1] < 90 && p[2] < 90;
    };
    const std::uint32_t r = image.width - 1, b = image.height - 1;
    const bool found[4] = {red(0, 0), red(r, 0), red(0, b), red(r, b)};
    Corner corner = Corner::None;
    for (int i = 0; i < 4; ++i)
        if (found[i]) corner = corner == Corner::None ? static_cast<Corner>(i) : Corner::Several;
    return corner;
}

// Where the red square of marked_image's stored top-left corner stands once a photo of that Exif
// orientation is upright, and whether width and height trade places.
struct UprightCorner {
    int orientation;
    Corner corner;
    bool swaps;
};

inline constexpr UprightCorner kUprightCorners[] = {
    {1, Corner::TopLeft, false},    {2, Corner::TopRight, false}, {3, Corner::BottomRight, false},
    {4, Corner::BottomLeft, false}, {5, Corner::TopLeft, true},   {6, Corner::TopRight, true},
    {7, Corner::BottomRight, true}, {8, Corner::BottomLeft, true},
};

// The TIFF structure of an Exif block (what follows "Exif\0\0") whose first directory holds one
// entry: the orientation tag as one SHORT, in either byte order.
inline std::vector<std::uint8_t> exif_tiff(std::uint16_t orientation, bool big_endian = false,
                                           std::uint16_t type = 3, std::uint32_t count = 1) {
    std::vector<std::uint8_t> t;
    auto put16 = [&t, big_endian](std::uint32_t v) {
        if (big_endian) t.insert(t.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto put32 = [&](std::uint32_t v) {
        if (big_endian) put16(v >> 16), put16(v & 0xFFFF);
        else put16(v & 0xFFFF), put16(v >> 16);
    };
    t.insert(t.end(), big_endian ? std::initializer_list<std::uint8_t>{'M', 'M'} : std::initializer_list<std::uint8_t>{'I', 'I'});
    put16(42);
    put32(8);      // the first directory, right after the header
    put16(1);      // one entry
    put16(0x0112); // orientation
    put16(type);
    put32(count);
    put16(orientation);
    put16(0);
    put32(0); // no next directory
    return t;
}

// An APP1 segment holding "Exif\0\0" and the TIFF bytes.
inline std::vector<std::uint8_t> exif_segment(const std::vector<std::uint8_t>& tiff) {
    const std::size_t length = tiff.size() + 8;
    std::vector<std::uint8_t> s = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    s.insert(s.end(), tiff.begin(), tiff.end());
    return s;
}

// The JPEG with the given bytes (whole marker segments) spliced in right after its start marker, where
// cameras put their Exif block.
inline std::vector<std::uint8_t> with_segments(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& segments) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// marked_image as a JPEG whose Exif block records the orientation.
inline std::vector<std::uint8_t> oriented_jpeg(std::uint32_t w, std::uint32_t h, int orientation, bool big_endian = false) {
    return with_segments(jpeg_bytes(marked_image(w, h, std::min(w, h) / 2)),
                         exif_segment(exif_tiff(static_cast<std::uint16_t>(orientation), big_endian)));
}

} // namespace tindrel::testing
