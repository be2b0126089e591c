/*
 * Times the raster operations on single layers in memory: flood fills, stroke stamping, a single
 * dab, a lasso fill, building the brush stamps and allocating a frame. The fills that do real work
 * share one runner, which puts the layer back before every pass. The other benchmarks that paint
 * keep one layer for the whole run, so from the second iteration on they work over their own
 * earlier result. The stroke and dab benchmarks call brush_stamps() ahead of the loop, which keeps
 * any work done at its first call out of the timing.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drawing/raster.h"
#include "drawing/raster_fixtures.h"

namespace tindrel {
namespace {

// Each iteration restores the fixture outside the timed part, then fills it once, edge pass included.
template <class Fill>
void run_fill(benchmark::State& state, const BitmapLayer& fixture, std::uint32_t x, std::uint32_t y, Fill fill) {
    BitmapLayer layer = fixture;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, the seed would already be ink from the second iteration on, and the fill
        // would end at its first check. The copy needs the layer to keep its size, and its length
        // is right because a pixel is one byte.
        std::memcpy(layer.pixels.data(), fixture.pixels.data(), fixture.pixels.size());
        state.ResumeTiming();
        fill(layer, x, y);
        benchmark::DoNotOptimize(layer.pixels.data());
        benchmark::ClobberMemory();
    }
    // Counts the pixels of the whole layer, not those filled, so a rate for the ring or the maze
    // is per layer pixel.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fixture.pixels.size()));
}

void BM_FloodFillEmpty(benchmark::State& state) {
    run_fill(state, testing::empty_layer(), 540, 720, flood_fill);
}
BENCHMARK(BM_FloodFillEmpty)->Unit(benchmark::kMillisecond);

void BM_FloodFillInsideRing(benchmark::State& state) {
    run_fill(state, testing::ring_layer(), 540, 720, flood_fill);
}
BENCHMARK(BM_FloodFillInsideRing)->Unit(benchmark::kMillisecond);

void BM_FloodFillMaze(benchmark::State& state) {
    run_fill(state, testing::maze_layer(), 1, 1, flood_fill);
}
BENCHMARK(BM_FloodFillMaze)->Unit(benchmark::kMillisecond);

// For comparison: the plain pixel stack with a whole-layer copy for the edge pass.
void BM_PlainFloodFillEmpty(benchmark::State& state) {
    run_fill(state, testing::empty_layer(), 540, 720, testing::reference_flood_fill);
}
BENCHMARK(BM_PlainFloodFillEmpty)->Unit(benchmark::kMillisecond);

void BM_PlainFloodFillMaze(benchmark::State& state) {
    run_fill(state, testing::maze_layer(), 1, 1, testing::reference_flood_fill);
}
BENCHMARK(BM_PlainFloodFillMaze)->Unit(benchmark::kMillisecond);

// A seed on ink: only the check of the seed pixel.
void BM_FloodFillOnInk(benchmark::State& state) {
    BitmapLayer layer = testing::empty_layer();
    // The fill stops at this pixel and changes nothing, so the layer needs no restoring between
    // iterations.
    layer.at(540, 720) = 255;
    for (auto _ : state) {
        flood_fill(layer, 540, 720);
        benchmark::DoNotOptimize(layer.pixels.data());
    }
}
BENCHMARK(BM_FloodFillOnInk);

// A stroke from the left edge to the right edge through the middle, at the given diameter in pixels.
void BM_StampStrokeAcross(benchmark::State& state) {
    const float size = static_cast<float>(state.range(0)) / CANVAS_SIZE_SCALE;
    std::vector<StrokePoint> line{{0.0f, 0.5f, size, false}, {1.0f, 0.5f, size, false}};
    BitmapLayer layer = testing::empty_layer();
    brush_stamps();
    for (auto _ : state) {
        stamp_stroke(layer, line);
        benchmark::DoNotOptimize(layer.pixels.data());
        benchmark::ClobberMemory();
    }
    // Counted after the loop, so it costs no measured time; the figure is for one stroke, not the
    // sum over iterations.
    state.counters["dabs"] = static_cast<double>(stroke_dabs(line).size());
}
BENCHMARK(BM_StampStrokeAcross)->Arg(8)->Arg(32)->Arg(96)->Unit(benchmark::kMicrosecond);

// The same stroke through a stream of 96 short segments, as the canvas sends it.
void BM_StampStrokeAcrossInSegments(benchmark::State& state) {
    const float size = static_cast<float>(state.range(0)) / CANVAS_SIZE_SCALE;
    std::vector<StrokePoint> line;
    // The bound is inclusive: 97 points make 96 segments, and the last x is 96/96, exactly 1.
    for (int i = 0; i <= 96; ++i) line.push_back({static_cast<float>(i) / 96.0f, 0.5f, size, false});
    BitmapLayer layer = testing::empty_layer();
    brush_stamps();
    for (auto _ : state) {
        stamp_stroke(layer, line);
        benchmark::DoNotOptimize(layer.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StampStrokeAcrossInSegments)->Arg(8)->Arg(32)->Arg(96)->Unit(benchmark::kMicrosecond);

void BM_EraseDabs(benchmark::State& state) {
    BitmapLayer layer = testing::empty_layer();
    // Starts from a layer full of ink, as an empty one would leave nothing to erase. It is not
    // refilled, so later dabs land where the first one did.
    std::memset(layer.pixels.data(), 200, layer.pixels.size());
    const BrushStampSet& stamps = brush_stamps();
    for (auto _ : state) {
        stamp_dab(layer, 540.0f, 720.0f, 64.0f, false, stamps);
        benchmark::DoNotOptimize(layer.pixels.data());
    }
}
BENCHMARK(BM_EraseDabs);

void BM_LassoFillLargePolygon(benchmark::State& state) {
    std::vector<StrokePoint> lasso;
    for (int i = 0; i < 400; ++i) {
        float a = static_cast<float>(i) / 400.0f * 6.2831853f;
        // The radius stays between 0.41 and 0.49, so around the centre 0.5 the outline keeps
        // within 0.01 to 0.99 of the canvas. The 23 waves get about 17 points each, and the first
        // point is not repeated at the end.
        float r = 0.45f + 0.04f * std::sin(a * 23.0f);
        lasso.push_back({0.5f + r * std::cos(a), 0.5f + r * std::sin(a), 0.001f, false});
    }
    BitmapLayer layer = testing::empty_layer();
    for (auto _ : state) {
        lasso_fill(layer, lasso);
        benchmark::DoNotOptimize(layer.pixels.data());
    }
}
BENCHMARK(BM_LassoFillLargePolygon)->Unit(benchmark::kMillisecond);

void BM_BuildBrushStamps(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(build_brush_stamps(LARGEST_BRUSH_DIAMETER));
}
BENCHMARK(BM_BuildBrushStamps)->Unit(benchmark::kMillisecond);

// What one frame costs in memory: its layers and nothing else.
void BM_NewFrameMemory(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        BitmapFrame frame = new_bitmap_frame(1);
        bytes = sizeof(BitmapFrame) + frame.black.pixels.capacity() + frame.name.capacity();
        benchmark::DoNotOptimize(frame.black.pixels.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
    // At one byte per pixel this is the least a layer can take, a yardstick for bytes_per_frame.
    // The cast comes first so that the product is computed in floating point.
    state.counters["bytes_per_ink_layer"] = static_cast<double>(CANVAS_WIDTH) * CANVAS_HEIGHT;
}
BENCHMARK(BM_NewFrameMemory)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tindrel
