/*
 * Checks the sprite sheet from layout arithmetic to finished pixels. The plan tests give
 * plan_sprite_sheet frame counts and settings and compare the grid, the ordered resize steps and
 * the final size, without touching an image. The resampler test pushes an image row by row through
 * StreamingResampler and holds the result to resize_rgba. The sheet tests compose drawn frames and
 * compare them with planned sizes, a single composed frame or a grid built in full. Where two
 * scaling routes are compared, a byte may differ by one level.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "export/compose.h"
#include "export/sprite_sheet.h"
#include "export/export_fixtures.h"
#include "image/codecs.h"

namespace tindrel {
namespace {

using Mode = ExportSheetMode;
using Basis = ExportSheetResizeBasis;

// The first four fields go into plan_sprite_sheet; the rest is what must come out for frames of
// 1080x1440.
struct PlanCase {
    std::uint64_t frames;
    Mode mode;
    std::uint32_t width;
    Basis basis;
    std::uint64_t columns, rows;
    // Full size before scaling, columns * 1080 by rows * 1440: 5 by 4 cells give 5400x5760.
    SheetSize grid;
    // Target sizes in the order they apply: the 1600 limit of the two auto modes, then the width
    // setting on its basis, then the cap of 2000. A step that would not shrink the sheet is
    // absent, so an empty list keeps the grid as it is.
    std::vector<SheetSize> resizes;
};

// In these cases the wide mode takes ceil(sqrt(n)) + 1 columns and the tall mode floor(sqrt(n)),
// and the rows are n / columns rounded up, at least one. 16 wide frames thus get 5 columns and 4
// rows. The extra column of the wide mode is what leaves a white cell beside a single frame.
TEST(SpriteSheetPlan, WorkedSizes) {
    const PlanCase cases[] = {
        // One frame landscape: a white cell beside it, brought to 1600 wide.
        {1, Mode::AutoWide, 1600, Basis::Width, 2, 1, {2160, 1440}, {{1600, 1067}}},
        {2, Mode::AutoWide, 1600, Basis::Width, 3, 1, {3240, 1440}, {{1600, 711}}},
        {4, Mode::AutoWide, 1600, Basis::Width, 3, 2, {3240, 2880}, {{1600, 1422}}},
        {16, Mode::AutoWide, 1600, Basis::Width, 5, 4, {5400, 5760}, {{1600, 1707}}},
        {49, Mode::AutoWide, 1600, Basis::Width, 8, 7, {8640, 10080}, {{1600, 1867}}},
        {100, Mode::AutoWide, 1600, Basis::Width, 11, 10, {11880, 14400}, {{1600, 1939}}},
        {1, Mode::AutoTall, 1600, Basis::Width, 1, 1, {1080, 1440}, {}},
        {3, Mode::AutoTall, 1600, Basis::Width, 1, 3, {1080, 4320}, {{400, 1600}}},
        {4, Mode::AutoTall, 1600, Basis::Width, 2, 2, {2160, 2880}, {{1200, 1600}}},
        // The basis after the first limit.
        {4, Mode::AutoTall, 256, Basis::Width, 2, 2, {2160, 2880}, {{1200, 1600}, {256, 341}}},
        {1, Mode::AutoTall, 2000, Basis::Height, 1, 1, {1080, 1440}, {}},
        {4, Mode::AutoWide, 800, Basis::Height, 3, 2, {3240, 2880}, {{1600, 1422}, {900, 800}}},
        // The width setting is held to 256..2000.
        {1, Mode::AutoTall, 0, Basis::Width, 1, 1, {1080, 1440}, {{256, 341}}},
        {1, Mode::AutoTall, 5000, Basis::Height, 1, 1, {1080, 1440}, {}},
        // One column whatever the setting; the final cap after the basis.
        {3, Mode::FixedWidth, 800, Basis::Width, 1, 3, {1080, 4320}, {{800, 3200}, {500, 2000}}},
        {3, Mode::FixedWidth, 2000, Basis::Width, 1, 3, {1080, 4320}, {{500, 2000}}},
        {2, Mode::FixedWidth, 1600, Basis::Height, 1, 2, {1080, 2880}, {{600, 1600}}},
        // No frames still lays out one cell.
        {0, Mode::AutoWide, 1600, Basis::Width, 1, 1, {1080, 1440}, {}},
    };
    for (const PlanCase& c : cases) {
        SheetPlan plan = plan_sprite_sheet(c.frames, 1080, 1440, c.mode, c.width, c.basis);
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, mode " << int(c.mode) << ", width " << c.width
                                          << ", basis " << int(c.basis));
        EXPECT_EQ(plan.layout.columns, c.columns);
        EXPECT_EQ(plan.layout.rows, c.rows);
        EXPECT_EQ(plan.grid, c.grid);
        // A wrong count ends the test here, since the loop below indexes both lists.
        ASSERT_EQ(plan.resizes.size(), c.resizes.size());
        for (std::size_t i = 0; i < c.resizes.size(); ++i) EXPECT_EQ(plan.resizes[i], c.resizes[i]) << i;
    }
    // A side of exactly 1600 is not above the limit.
    SheetPlan exact = plan_sprite_sheet(1, 800, 1600, Mode::AutoTall, 2000, Basis::Width);
    EXPECT_TRUE(exact.resizes.empty());
}

TEST(SpriteSheetPlan, HugeFrameCountsKeepExactSizesAndEndWithinTheCap) {
    for (std::uint64_t n : {std::uint64_t{3'000'000}, std::uint64_t{10'000'000'000'000}}) {
        for (Mode mode : {Mode::AutoWide, Mode::AutoTall, Mode::FixedWidth}) {
            SheetPlan plan = plan_sprite_sheet(n, 1080, 1440, mode, 800, Basis::Width);
            // Each frame needs a cell, while spare cells at the end of the last row are allowed.
            EXPECT_GE(plan.layout.columns * plan.layout.rows, n);
            EXPECT_EQ(plan.grid.width, 1080 * plan.layout.columns);
            EXPECT_EQ(plan.grid.height, 1440 * plan.layout.rows);
            SheetSize out = plan.output();
            // One column of 10^13 frames brought down to 2000 high would be far less than a pixel
            // wide, so the width has to be raised to 1.
            EXPECT_GE(out.width, 1u);
            EXPECT_GE(out.height, 1u);
            EXPECT_LE(std::max(out.width, out.height), 2000u);
        }
    }
    // The product is 4,320,000,000, just past the 32-bit maximum of 4,294,967,295, so a height
    // worked out in 32 bits would wrap and fail here.
    EXPECT_EQ(plan_sprite_sheet(3'000'000, 1080, 1440, Mode::FixedWidth, 800, Basis::Width).grid.height,
              std::uint64_t{1440} * 3'000'000);
}

// The width must not be zero, as the pixel position is divided by it. The fixed seed gives the
// same picture on each run, so a failing size can be repeated.
RgbaImage varied_image(std::uint32_t w, std::uint32_t h) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        std::size_t p = i / 4;
        seed = seed * 1103515245u + 12345u;
        // Smooth gradients with hard-edged blocks and some noise: what drawings and their edges look like.
        image.pixels[i] = static_cast<std::uint8_t>((p % w) * 255 / w);
        // A checkerboard of blocks 7 pixels wide and 5 high that jumps between 0 and 255.
        image.pixels[i + 1] = ((p % w) / 7 + (p / w) / 5) % 2 ? 0 : 255;
        // Takes the top byte because the low bits of this kind of generator repeat after short
        // cycles.
        image.pixels[i + 2] = static_cast<std::uint8_t>(seed >> 24);
        // Opaque, because stream() passes on no alpha while largest_difference compares all four
        // bytes of a pixel.
        image.pixels[i + 3] = 255;
    }
    return image;
}

// Feeds exactly in.height rows of packed RGB, top to bottom, before taking the result.
RgbaImage stream(const RgbaImage& in, std::uint32_t w, std::uint32_t h) {
    StreamingResampler resampler(in.width, in.height, w, h);
    std::vector<std::uint8_t> rgb = testing::rgb_of(in);
    for (std::uint32_t y = 0; y < in.height; ++y) resampler.push_row(rgb.data() + std::size_t{y} * in.width * 3);
    return resampler.take();
}

// A size mismatch is recorded as a failure but does not stop the comparison, so the loop runs to
// the shorter buffer and stays in range.
int largest_difference(const RgbaImage& a, const RgbaImage& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

TEST(SpriteSheetResampler, MatchesTheWholeImageTriangleResize) {
    struct Case {
        std::uint32_t in_w, in_h, out_w, out_h;
    };
    // Besides plain downscales, these cover an unchanged width, a reduction to one pixel, a very
    // tall input and a width that grows by one while the height stays.
    const Case cases[] = {{300, 200, 97, 61}, {640, 480, 160, 120}, {50, 40, 50, 13}, {81, 1000, 7, 90},
                          {40, 30, 37, 29},   {10, 10, 1, 1},       {200, 100, 201, 100}};
    for (const Case& c : cases) {
        RgbaImage in = varied_image(c.in_w, c.in_h);
        EXPECT_LE(largest_difference(stream(in, c.out_w, c.out_h), resize_rgba(in, c.out_w, c.out_h)), 1)
            << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h;
    }
}

// plan_sprite_sheet lays out one cell for zero frames, yet composing an empty list gives an error
// and not a blank sheet.
TEST(SpriteSheet, NoFramesIsAnError) {
    Result<RgbaImage> sheet = compose_sprite_sheet({}, Mode::AutoWide, 1600, Basis::Width);
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error(), "There are no frames to preview");
}

TEST(SpriteSheet, OneFrameLandscapeHasAWhiteRightHalf) {
    std::vector<BitmapFrame> frames = testing::drawn_frames(1);
    // Ink all over, so the frame's half can't pass for white.
    frames[0].black.pixels.assign(frames[0].black.pixels.size(), 200);
    Result<RgbaImage> sheet = compose_sprite_sheet(frames, Mode::AutoWide, 1600, Basis::Width);
    ASSERT_TRUE(sheet) << sheet.error();
    ASSERT_EQ(sheet->width, 1600u);
    ASSERT_EQ(sheet->height, 1067u);
    for (std::uint32_t y = 0; y < sheet->height; ++y) {
        const std::uint8_t* row = &sheet->pixels[std::size_t{y} * 1600 * 4];
        // Ink of 200 over white paper leaves 255 - 200 = 55.
        EXPECT_EQ(row[100 * 4], 55) << y;
        EXPECT_EQ(row[1599 * 4], 255) << y;
        // The frame ends at column 1080 * 1600 / 2160 = 800. The filter reaches about 1.35 source
        // pixels to each side, so column 800 still mixes in some ink and column 802 does not.
        EXPECT_EQ(row[802 * 4], 255) << y;
        EXPECT_EQ(row[1599 * 4 + 3], 255);
    }
}

// One tall cell is 1080x1440, under the 1600 limit, so nothing is resampled and the pixels must
// match exactly.
TEST(SpriteSheet, UnscaledSheetIsTheComposedFrame) {
    std::vector<BitmapFrame> frames = testing::drawn_frames(1, true, true);
    Result<RgbaImage> sheet = compose_sprite_sheet(frames, Mode::AutoTall, 1600, Basis::Width);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->pixels, compose_frame_image(frames[0], 100).pixels);
}

TEST(SpriteSheet, MatchesTheFullGridScaledDown) {
    // The sheet built the long way: every tile at full size on the whole grid (a white cell included),
    // then one resize of the whole picture.
    struct Case {
        std::size_t frames;
        Mode mode;
    };
    // Two wide frames leave the third of three columns empty; four tall frames fill a 2x2 grid.
    for (Case c : {Case{2, Mode::AutoWide}, Case{4, Mode::AutoTall}}) {
        std::vector<BitmapFrame> frames = testing::drawn_frames(c.frames, true, true);
        // Both plans hold a single resize, to 1600x711 and to 1200x1600, so one resize_rgba call
        // is a fair reference.
        SheetPlan plan = plan_sprite_sheet(frames.size(), 1080, 1440, c.mode, 1600, Basis::Width);
        const std::size_t gw = plan.grid.width, gh = plan.grid.height, columns = plan.layout.columns;
        std::vector<RgbaImage> tiles = prepare_export_frames(frames);
        RgbaImage grid{static_cast<std::uint32_t>(gw), static_cast<std::uint32_t>(gh),
                       std::vector<std::uint8_t>(gw * gh * 4, 255)};
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // Cells fill row by row: with 2 columns, tile 3 starts at x 1080, y 1440.
            std::size_t x0 = (i % columns) * 1080, y0 = (i / columns) * 1440;
            for (std::size_t y = 0; y < 1440; ++y)
                std::copy_n(&tiles[i].pixels[y * 1080 * 4], 1080 * 4, &grid.pixels[((y0 + y) * gw + x0) * 4]);
        }
        Result<RgbaImage> sheet = compose_sprite_sheet(frames, c.mode, 1600, Basis::Width);
        ASSERT_TRUE(sheet);
        SheetSize out = plan.output();
        EXPECT_LE(largest_difference(*sheet, resize_rgba(grid, static_cast<std::uint32_t>(out.width),
                                                         static_cast<std::uint32_t>(out.height))),
                  1);
    }
}

TEST(SpriteSheet, ComposedSizesFollowThePlan) {
    std::vector<BitmapFrame> frames = testing::drawn_frames(4);
    struct Case {
        Mode mode;
        std::uint32_t width;
        Basis basis;
        std::uint32_t w, h;
    };
    // The last case passes through two steps: 1080x5760 becomes 800x4267 by width, and the cap of
    // 2000 on the height then gives a width of 375.
    const Case cases[] = {{Mode::AutoWide, 1600, Basis::Width, 1600, 1422},
                          {Mode::AutoTall, 1600, Basis::Width, 1200, 1600},
                          {Mode::AutoTall, 256, Basis::Width, 256, 341},
                          {Mode::FixedWidth, 800, Basis::Width, 375, 2000}};
    for (const Case& c : cases) {
        Result<RgbaImage> sheet = compose_sprite_sheet(frames, c.mode, c.width, c.basis);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->width, c.w);
        EXPECT_EQ(sheet->height, c.h);
    }
}

} // namespace
} // namespace tindrel
