/*
 * Runs flood_fill and the slower reference_flood_fill on copies of the same layer and demands
 * equal bytes afterwards. expect_same_fill does this for the canvas-sized shapes and the mazes,
 * reports where the results first part, and also insists that the fill changed something. The
 * random layers are compared directly, because a seed there may land on ink, where neither fill
 * changes a pixel.
 */
#include <gtest/gtest.h>

#include <random>

#include "drawing/raster.h"
#include "drawing/raster_fixtures.h"

namespace tindrel {
namespace {

using testing::reference_flood_fill;

// The span fill and the row-buffered edge pass must give exactly the pixels of the plain algorithm.
void expect_same_fill(const BitmapLayer& fixture, std::uint32_t x, std::uint32_t y, const char* what) {
    BitmapLayer fast = fixture;
    BitmapLayer plain = fixture;
    flood_fill(fast, x, y);
    reference_flood_fill(plain, x, y);
    ASSERT_EQ(fast.pixels.size(), plain.pixels.size());
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i)
        if (fast.pixels[i] != plain.pixels[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << what << " seed " << x << "," << y << ": first difference at ("
                             << first % fixture.width << ", " << first / fixture.width << ")";
    EXPECT_NE(fast.pixels, fixture.pixels) << what << ": the fixture should give the fill something to do";
}

TEST(FloodFillMatchesPlainFill, CanvasFixtures) {
    const BitmapLayer ring = testing::ring_layer();
    const BitmapLayer maze = testing::maze_layer();
    const BitmapLayer diagonal = testing::diagonal_layer();
    const BitmapLayer noise = testing::noise_layer(3);
    expect_same_fill(testing::empty_layer(), 540, 720, "empty");
    expect_same_fill(ring, 540, 720, "inside the ring");
    expect_same_fill(ring, 0, 0, "outside the ring");
    expect_same_fill(maze, 1, 1, "maze");
    expect_same_fill(diagonal, 1079, 0, "above the diagonal");
    expect_same_fill(diagonal, 0, 1439, "below the diagonal");
    // The seed must hold at most 23 or the fill does nothing, so it walks right from the middle
    // until it finds such a pixel; 9 of the 14 noise values qualify.
    std::uint32_t x = 540, y = 720;
    while (noise.at(x, y) > 23) ++x;
    expect_same_fill(noise, x, y, "noise");
}

// Small layers of every shape, noise at densities around where the fillable pixels stop connecting, and
// every seed of a few of them.
TEST(FloodFillMatchesPlainFill, SmallRandomLayers) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::uint32_t w = 1 + rng() % 40;
        std::uint32_t h = 1 + rng() % 40;
        BitmapLayer layer = BitmapLayer::zeros(w, h);
        const std::uint8_t values[] = {0, 12, 13, 23, 24, 200, 254, 255};
        unsigned density = 30 + rng() % 50; // percent of pixels that hold no ink
        // The first four values are fillable (at most 23) and the last four are not, so density
        // splits the layer between the two groups.
        for (auto& p : layer.pixels) p = rng() % 100 < density ? values[rng() % 4] : values[4 + rng() % 4];
        // The first 20 rounds try each pixel once: with w = 5, s = 7 is x 2, y 1.
        std::uint32_t seeds = round < 20 ? w * h : 4;
        for (std::uint32_t s = 0; s < seeds; ++s) {
            std::uint32_t x = round < 20 ? s % w : rng() % w;
            std::uint32_t y = round < 20 ? s / w : rng() % h;
            BitmapLayer fast = layer;
            BitmapLayer plain = layer;
            flood_fill(fast, x, y);
            reference_flood_fill(plain, x, y);
            ASSERT_EQ(fast.pixels, plain.pixels) << w << "x" << h << " seed " << x << "," << y << " round " << round;
        }
    }
}

TEST(FloodFillMatchesPlainFill, MazesOfOddSizes) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        // Width 20, from seed 1, gives (20 - 1) / 3 = 6 cells over 19 columns and leaves one spare
        // column of wall.
        std::uint32_t w = 7 + seed * 13, h = 5 + seed * 17;
        BitmapLayer maze = testing::maze_layer(seed, w, h);
        expect_same_fill(maze, 1, 1, "small maze");
    }
}

} // namespace
} // namespace tindrel
