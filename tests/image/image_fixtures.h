#pragma once
// Small generated images written as real JPEG and PNG files, for codec and reference tests.
#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace tindrel::testing
