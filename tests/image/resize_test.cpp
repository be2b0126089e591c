// The fixed-point resize against a plain floating-point triangle filter written out directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/codecs.h"

namespace tindrel {
namespace {

// Triangle of half-width 1 output pixel (1 input pixel when enlarging), centred on the output pixel's
// centre in input coordinates; samples outside the image take the nearest edge pixel.
std::vector<double> reference_axis(const std::vector<double>& in, std::size_t count, std::uint32_t in_n,
                                   std::uint32_t out_n, std::size_t lines) {
    std::vector<double> out(static_cast<std::size_t>(out_n) * lines * count, 0.0);
    const double scale = static_cast<double>(out_n) / in_n;
    // Reducing widens the triangle to 1 / scale input pixels each side; enlarging keeps it at 1.
    // For 1024 to 64, scale is 0.0625, so the kernel reaches 16 input pixels either way.
    const double squeeze = std::min(scale, 1.0);
    for (std::size_t line = 0; line < lines; ++line)
        for (std::uint32_t i = 0; i < out_n; ++i) {
            // Pixel centres lie at half-integers. For 10 to 64, scale is 6.4 and output pixel 0 is
            // centred at 0.5 / 6.4 = 0.078 in input coordinates.
            const double centre = (i + 0.5) / scale;
            double total = 0.0;
            std::vector<double> acc(count, 0.0);
            // The casts truncate towards zero, so the range is padded by 2 at both ends; the
            // weight test below drops the surplus samples.
            for (long j = static_cast<long>(centre - 1.0 / squeeze) - 2; j <= static_cast<long>(centre + 1.0 / squeeze) + 2;
                 ++j) {
                const double w = 1.0 - std::abs((j + 0.5 - centre) * squeeze);
                if (w <= 0.0) continue;
                // The weight comes from the unclamped j, so an edge pixel gathers the weight of
                // the samples beyond it. In the 10 to 64 case, j = -1 weighs 0.422 and j = 0
                // weighs 0.578, and both read pixel 0.
                const long k = std::clamp(j, 0L, static_cast<long>(in_n) - 1);
                for (std::size_t c = 0; c < count; ++c)
                    acc[c] += w * in[(line * in_n + static_cast<std::size_t>(k)) * count + c];
                total += w;
            }
            // The weights add up to roughly 1 / squeeze, not 1: for 1024 to 64 the total is 16.
            // Dividing by it keeps a flat area at its own value.
            for (std::size_t c = 0; c < count; ++c) out[(line * out_n + i) * count + c] = acc[c] / total;
        }
    return out;
}

// Filters rows first, then columns, with the same one-axis routine. Values stay in double between
// the passes, so rounding happens just once, at the end.
std::vector<std::uint8_t> reference_resize(const std::vector<std::uint8_t>& src, std::uint32_t w, std::uint32_t h,
                                           int channels, std::uint32_t ow, std::uint32_t oh) {
    const std::size_t c = static_cast<std::size_t>(channels);
    std::vector<double> rows(src.begin(), src.end());
    std::vector<double> across = reference_axis(rows, c, w, ow, h); // h lines of ow pixels
    // Transpose so the second pass runs along columns.
    std::vector<double> columns(across.size());
    // Column x of the intermediate image becomes line x, h pixels long, because reference_axis
    // only filters along a line.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < ow; ++x)
            for (std::size_t k = 0; k < c; ++k) columns[(x * std::size_t{h} + y) * c + k] = across[(y * std::size_t{ow} + x) * c + k];
    std::vector<double> down = reference_axis(columns, c, h, oh, ow); // ow lines of oh pixels
    std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * oh * c);
    // Swaps the axes back while rounding: down is indexed by x first, out by y first.
    for (std::uint32_t y = 0; y < oh; ++y)
        for (std::uint32_t x = 0; x < ow; ++x)
            for (std::size_t k = 0; k < c; ++k)
                out[(y * std::size_t{ow} + x) * c + k] = static_cast<std::uint8_t>(
                    std::clamp(std::lround(down[(x * std::size_t{oh} + y) * c + k]), 0L, 255L));
    return out;
}

// Smooth areas, hard edges and noise, so both the averaging and the edges are exercised.
std::vector<std::uint8_t> test_pixels(std::uint32_t w, std::uint32_t h, int channels) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * static_cast<std::size_t>(channels));
    // The seed depends on the size alone, so a failing case gives the same pixels on the next run.
    std::uint32_t seed = w * 31 + h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // A 200/40 checkerboard of 7 x 5 blocks, a ramp of 0 to 49 across the width, and
                // noise of 0 to 15, or up to 120 on every third diagonal. The sum can reach 369,
                // hence the clamp.
                int v = ((x / 7 + y / 5) % 2 ? 200 : 40) + static_cast<int>(x * 50 / w) - c * 10 +
                        static_cast<int>(seed >> 28) * ((x + y) % 3 == 0 ? 8 : 1);
                p[(static_cast<std::size_t>(y) * w + x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
    return p;
}

TEST(Resize, StaysWithinOneLevelOfThePlainFilter) {
    struct Case {
        std::uint32_t w, h, ow, oh;
    };
    const Case cases[] = {
        {450, 300, 205, 137}, // a reduced-scale decode taken to its final size
        {300, 200, 64, 64},   // thumbnail squeeze
        {1024, 683, 64, 64},  // wide kernel: sixteen to one
        {120, 90, 102, 77},   // mild reduction, the ratio that upset the weight sums before
        {10, 7, 64, 64},      // enlargement
        {1, 1, 3, 2},
        {5000, 1, 512, 1},
        {13, 1000, 2, 100},
        {37, 23, 37, 11},     // one axis unchanged
    };
    for (const Case& c : cases) {
        for (int channels : {3, 4}) {
            const std::vector<std::uint8_t> src = test_pixels(c.w, c.h, channels);
            std::vector<std::uint8_t> ours(static_cast<std::size_t>(c.ow) * c.oh * static_cast<std::size_t>(channels));
            resize_pixels(src.data(), c.w, c.h, channels, ours.data(), c.ow, c.oh, channels);
            const std::vector<std::uint8_t> expected = reference_resize(src, c.w, c.h, channels, c.ow, c.oh);
            int worst = 0;
            // Both bytes promote to int before the subtraction, so a negative difference doesn't
            // wrap.
            for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - expected[i]));
            EXPECT_LE(worst, 1) << c.w << "x" << c.h << " -> " << c.ow << "x" << c.oh << ", " << channels << " channels";
        }
    }
}

TEST(Resize, ThreeChannelsGiveTheSameColoursAsFourWithOpaqueAlpha) {
    const std::uint32_t w = 301, h = 199, ow = 97, oh = 64;
    const std::vector<std::uint8_t> rgb = test_pixels(w, h, 3);
    RgbaImage rgba{w, h, {}};
    // The four-channel source is built from rgb because test_pixels draws noise per channel:
    // asking it for 4 channels would give different colours.
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgba.pixels.insert(rgba.pixels.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    const RgbaImage four = resize_rgba(rgba, ow, oh);
    std::vector<std::uint8_t> three(four.pixels.size());
    // Three channels in, four out: the comparison covers alpha too, so the call has to fill it in
    // as resize_rgba does. Equality is exact here, with no one-level tolerance.
    resize_pixels(rgb.data(), w, h, 3, three.data(), ow, oh, 4);
    EXPECT_EQ(three, four.pixels);
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(ow) * oh * 3);
    resize_pixels(rgb.data(), w, h, 3, plain.data(), ow, oh, 3);
    EXPECT_EQ(plain, rgba_to_rgb(four));
}

} // namespace
} // namespace tindrel
