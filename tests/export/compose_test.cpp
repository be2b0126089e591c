/*
 * Checks how compose_frame_image turns a frame's black, red and blue ink layers into RGBA pixels.
 * expected_colour computes the wanted bytes separately, and the first two tests hold full-size
 * pixels against it, finding each one by its offset in rows of 1080. The later tests cover scaled
 * sizes, the input frame staying unchanged, and prepare_export_frames, taking the full-size
 * composition as the reference. Frames start blank where single ink values matter and come from
 * drawn_frame where real strokes do.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/raster.h"
#include "export/compose.h"
#include "export/export_fixtures.h"
#include "image/codecs.h"

namespace tindrel {
namespace {

using testing::drawn_frame;

// The colour formula written out the slow way, to hold the composed pixels against.
std::array<std::uint8_t, 3> expected_colour(int k, int r, int u) {
    // Rounding has to come before the cast, which alone cuts off the fraction: 124.6 would become
    // 124 instead of 125. The clamp keeps the float within a byte's range, outside which the
    // conversion is undefined.
    auto round_byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); };
    // Black dims all three channels, red ink takes from green and blue, and blue ink takes from
    // red and green. For k=100, r=50, u=200: w is 155, c is 155 * 205 / 255 = 124.6 and keep is
    // 0.216, giving {33, 27, 125}.
    float w = (1.0f - static_cast<float>(k) / 255.0f) * 255.0f;
    float c = w * (1.0f - static_cast<float>(r) / 255.0f);
    float keep = 1.0f - static_cast<float>(u) / 255.0f;
    return {round_byte(w * keep), round_byte(c * keep), round_byte(c)};
}

TEST(ComposeFrame, InksOverWhite) {
    struct Case {
        std::uint8_t k, r, u;
        std::array<std::uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {0, 0, 0, {255, 255, 255}},   {255, 0, 0, {0, 0, 0}},     {0, 255, 0, {255, 0, 0}},
        {0, 0, 255, {0, 0, 255}},     {0, 255, 255, {0, 0, 0}},   {255, 255, 255, {0, 0, 0}},
        {128, 0, 0, {127, 127, 127}}, {0, 128, 0, {255, 127, 127}}, {0, 0, 128, {127, 127, 255}},
        {100, 50, 200, expected_colour(100, 50, 200)},
    };
    for (const Case& c : cases) {
        BitmapFrame frame = new_bitmap_frame(1);
        // The colour layers are optional, so both must be created before at() can write into them.
        frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        frame.black.at(5, 7) = c.k;
        frame.red->at(5, 7) = c.r;
        frame.blue->at(5, 7) = c.u;
        RgbaImage image = compose_frame_image(frame, 100);
        // The size is asserted first because the offset below relies on it: pixel (5, 7) starts at
        // byte (7 * 1080 + 5) * 4 = 30260.
        ASSERT_EQ(image.width, 1080u);
        ASSERT_EQ(image.height, 1440u);
        const std::uint8_t* p = &image.pixels[(7 * 1080 + 5) * 4];
        EXPECT_EQ((std::array<std::uint8_t, 3>{p[0], p[1], p[2]}), c.rgb) << int(c.k) << " " << int(c.r) << " " << int(c.u);
        EXPECT_EQ(p[3], 255);
    }
}

TEST(ComposeFrame, EveryInkValueMatchesTheFormulaWithAndWithoutColourLayers) {
    // Row y holds black ink y, columns run through red and blue values, so every pixel tells.
    BitmapFrame frame = new_bitmap_frame(1);
    frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            frame.black.at(x, y) = static_cast<std::uint8_t>(y);
            frame.red->at(x, y) = static_cast<std::uint8_t>(x & 255);
            // Seven is odd, so blue still takes all 256 values within 256 columns while differing
            // from red: at x=10, y=3 red is 10 and blue is 73.
            frame.blue->at(x, y) = static_cast<std::uint8_t>((x * 7 + y) & 255);
        }
    RgbaImage image = compose_frame_image(frame, 100);
    BitmapFrame black_only = frame;
    // With both layers gone the result must equal zero colour ink, so each channel of row y is 255
    // - y.
    black_only.red.reset();
    black_only.blue.reset();
    RgbaImage grey = compose_frame_image(black_only, 100);
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            const std::uint8_t* p = &image.pixels[(y * 1080 + x) * 4];
            auto want = expected_colour(static_cast<int>(y), static_cast<int>(x & 255), static_cast<int>((x * 7 + y) & 255));
            ASSERT_EQ((std::array<std::uint8_t, 3>{p[0], p[1], p[2]}), want) << x << "," << y;
            const std::uint8_t* g = &grey.pixels[(y * 1080 + x) * 4];
            ASSERT_EQ((std::array<std::uint8_t, 3>{g[0], g[1], g[2]}), expected_colour(static_cast<int>(y), 0, 0));
        }
}

TEST(ComposeFrame, ScalesByIntegerPercentWithAFloorOfOnePercentAndOnePixel) {
    struct Case {
        std::uint32_t percent, w, h;
    };
    // Percentages above 100 count as 100 and 0 counts as 1. Fractions are cut off: 1 percent of
    // 1080 x 1440 is 10.8 x 14.4, so 10 x 14.
    const Case cases[] = {{100, 1080, 1440}, {150, 1080, 1440}, {50, 540, 720}, {25, 270, 360},
                          {10, 108, 144},    {5, 54, 72},       {1, 10, 14},    {0, 10, 14}};
    BitmapFrame frame = drawn_frame(1, true, true);
    for (const Case& c : cases) {
        EXPECT_EQ(composed_size(1080, 1440, c.percent), (ComposedSize{c.w, c.h})) << c.percent;
        RgbaImage image = compose_frame_image(frame, c.percent);
        EXPECT_EQ(image.width, c.w) << c.percent;
        EXPECT_EQ(image.height, c.h) << c.percent;
        EXPECT_EQ(image.pixels.size(), std::size_t{c.w} * c.h * 4);
    }
    EXPECT_EQ(composed_size(3, 3, 10), (ComposedSize{1, 1}));
    // Beyond 2000 pixels the longer side is capped, the other side in proportion.
    EXPECT_EQ(composed_size(3000, 1500, 100), (ComposedSize{2000, 1000}));
    // The percentage applies before the cap: 6000 x 2000 becomes 3000 x 1000, then 2000 x 666.7,
    // and here the shorter side rounds to 667.
    EXPECT_EQ(composed_size(6000, 2000, 50), (ComposedSize{2000, 667}));
}

TEST(ComposeFrame, ScaledImageIsTheTriangleResizeOfTheFullOne) {
    BitmapFrame frame = drawn_frame(3, true, false);
    RgbaImage full = compose_frame_image(frame, 100);
    RgbaImage half = compose_frame_image(frame, 50);
    EXPECT_EQ(half.pixels, resize_rgba(full, 540, 720).pixels);
}

TEST(ComposeFrame, LeavesTheFrameAsItWasAndReadsAMismatchedColourLayerAsNoInk) {
    BitmapFrame frame = drawn_frame(2, true, true);
    const BitmapFrame before = frame;
    (void)compose_frame_image(frame, 25);
    EXPECT_EQ(frame.black.pixels, before.black.pixels);
    EXPECT_EQ(frame.red->pixels, before.red->pixels);

    BitmapFrame odd = new_bitmap_frame(1);
    odd.red = BitmapLayer::zeros(10, 10);
    // All 100 bytes carry full red ink, which would turn green to 0 if the layer were read despite
    // its wrong size. Green staying 255 is therefore the telling check.
    odd.red->pixels.assign(100, 255);
    RgbaImage image = compose_frame_image(odd, 100);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[1], 255);
}

TEST(ComposeFrame, PrepareComposesEveryFrameAtFullSizeInOrder) {
    std::vector<BitmapFrame> frames = testing::drawn_frames(3);
    std::vector<RgbaImage> images = prepare_export_frames(frames);
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(images[i].pixels, compose_frame_image(frames[i], 100).pixels);
    // Shows that the first two frames differ; identical pictures would let the order check above
    // pass in the wrong order.
    EXPECT_NE(images[0].pixels, images[1].pixels);
}

} // namespace
} // namespace tindrel
