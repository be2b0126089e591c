#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// The packaged build of the resizer aborts on many ordinary downscales (1200 -> 1024, 300 -> 256, 80 -> 64):
// it asserts that each output pixel's filter weights add up to within 10% of one, which rounding breaks,
// and then renormalises them anyway. So the same implementation is compiled here, private to this file,
// with those two weight-sum checks tolerated and every other check still fatal.
namespace {
bool stbir_check_is_weight_sum(const char* expression) { return std::strncmp(expression, "total", 5) == 0; }
} // namespace
#define STBIR_ASSERT(x) ((x) || stbir_check_is_weight_sum(#x) ? (void)0 : std::abort())
#define STBIRDEF static
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

#include "image/codecs.h"
#include "platform/numeric.h"

namespace tindrel {

std::string check_image_bounds(std::uint32_t width, std::uint32_t height) {
    if (width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<std::uint64_t>(width) * height > kMaxImagePixels)
        return "Image of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels is too large (at most 100 megapixels and 16384 pixels on a side)";
    return {};
}

ImageSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim) {
    std::uint32_t m = std::max(width, height);
    if (m <= max_dim) return {width, height};
    float s = static_cast<float>(max_dim) / static_cast<float>(m);
    std::uint32_t w = saturate_cast<std::uint32_t>(std::round(static_cast<float>(width) * s));
    std::uint32_t h = saturate_cast<std::uint32_t>(std::round(static_cast<float>(height) * s));
    return {w == 0 ? 1u : w, h == 0 ? 1u : h};
}

RgbaImage resize_rgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    RgbaImage out{width, height, {}};
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return out;
    if (width == image.width && height == image.height) {
        out.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(out.pixels.size()));
        return out;
    }
    stbir_resize_uint8_generic(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                               out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

std::vector<std::uint8_t> rgba_to_rgb(const RgbaImage& image) {
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint8_t> rgb(count * 3);
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = rgb.data();
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
    return rgb;
}

} // namespace tindrel
