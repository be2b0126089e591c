// The stroke pipeline's heavy steps: one streaming step of a long stroke and the commit of a stroke
// that crosses the whole canvas.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "drawing/canvas_input.h"
#include "drawing/frame_textures.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "shell/app_state.h"
#include "support/bench_fakes.h"
#include "support/fakes.h"

namespace tindrel {
namespace {

using testing::CountingStore;
using testing::NullRepaint;

// A canvas 485 points wide, as in the default window, with a 2.5-point brush.
constexpr float BRUSH = 2.5f / 485.0f;

struct CanvasFixture {
    CanvasFixture() {
        app.services = Services{&clock, &store, nullptr, &repaint, nullptr, nullptr};
        app.frames.push_back(new_bitmap_frame(1));
        app.frame_textures.push_back(FrameTextureSlot{});
        refresh_frame_textures(app);
        brush_stamps();
        store.pixels = 0;
    }
    testing::FakeClock clock;
    CountingStore store;
    NullRepaint repaint;
    AppState app;
};

// A wavy stroke point: about 4 screen points apart along x, as the thinning keeps them.
StrokePoint wave_point(int i) {
    float x = std::fmod(0.05f + static_cast<float>(i) * 4.0f / 485.0f, 0.9f);
    return StrokePoint{x, 0.5f + 0.1f * std::sin(static_cast<float>(i) * 0.05f), BRUSH, false};
}

// One frame of a long stroke: a new point arrives, the oldest segment is stamped and uploaded.
void BM_StreamingStep(benchmark::State& state) {
    CanvasFixture f;
    f.app.current_stroke = std::vector<StrokePoint>{};
    int i = 0;
    for (; i < 96; ++i) f.app.current_stroke->push_back(wave_point(i));
    for (auto _ : state) {
        f.app.current_stroke->push_back(wave_point(i++));
        stream_long_stroke(f.app);
    }
    state.counters["pixels_per_step"] = static_cast<double>(f.store.pixels) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamingStep)->Unit(benchmark::kMicrosecond);

// The release of a stroke of 96 points running across the whole canvas width.
void BM_CommitCanvasWideStroke(benchmark::State& state) {
    CanvasFixture f;
    std::vector<StrokePoint> stroke;
    for (int i = 0; i < 96; ++i)
        stroke.push_back(StrokePoint{static_cast<float>(i) / 95.0f, 0.5f + 0.05f * std::sin(static_cast<float>(i) * 0.2f),
                                     BRUSH, false});
    for (auto _ : state) {
        f.app.current_stroke = stroke;
        f.app.dirty_rect_valid = false;
        commit_current_stroke(f.app, "Added a dot on frame {}.", "フレーム {} に点を打ちました。");
    }
    state.counters["pixels_per_commit"] = static_cast<double>(f.store.pixels) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CommitCanvasWideStroke)->Unit(benchmark::kMicrosecond);

// The same with a 12-point brush.
void BM_CommitCanvasWideThickStroke(benchmark::State& state) {
    CanvasFixture f;
    std::vector<StrokePoint> stroke;
    for (int i = 0; i < 96; ++i)
        stroke.push_back(StrokePoint{static_cast<float>(i) / 95.0f, 0.5f + 0.05f * std::sin(static_cast<float>(i) * 0.2f),
                                     12.0f / 485.0f, false});
    for (auto _ : state) {
        f.app.current_stroke = stroke;
        f.app.dirty_rect_valid = false;
        commit_current_stroke(f.app, "Added a dot on frame {}.", "フレーム {} に点を打ちました。");
    }
}
BENCHMARK(BM_CommitCanvasWideThickStroke)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tindrel
