// Composing frame texture pixels from the ink layers, and what a drawing write uploads.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "drawing/frame_textures.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "shell/app_state.h"
#include "support/bench_fakes.h"
#include "support/fakes.h"

namespace tindrel {
namespace {

constexpr DirtyRect WHOLE{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT};

// A layer with ink in a third of its pixels and partial values along the edges, like a busy drawing.
BitmapLayer busy_layer(unsigned seed) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 255);
    for (std::uint8_t& v : layer.pixels) {
        int r = value(rng);
        v = r < 170 ? 0 : static_cast<std::uint8_t>(value(rng));
    }
    return layer;
}

// Counts uploaded pixels and keeps none.
using testing::CountingStore;
using testing::NullRepaint;

void compose(benchmark::State& state, const BitmapFrame& frame) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(CANVAS_WIDTH) * CANVAS_HEIGHT * 4);
    for (auto _ : state) {
        compose_frame_pixels(frame, WHOLE, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CANVAS_WIDTH) * CANVAS_HEIGHT);
}

void BM_ComposeFrameBlackInk(benchmark::State& state) {
    BitmapFrame frame{"1", busy_layer(1), std::nullopt, std::nullopt};
    compose(state, frame);
}
BENCHMARK(BM_ComposeFrameBlackInk)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameThreeInks(benchmark::State& state) {
    BitmapFrame frame{"1", busy_layer(1), busy_layer(2), busy_layer(3)};
    compose(state, frame);
}
BENCHMARK(BM_ComposeFrameThreeInks)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameRedLayerEmpty(benchmark::State& state) {
    BitmapFrame frame{"1", busy_layer(1), BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT), std::nullopt};
    compose(state, frame);
}
BENCHMARK(BM_ComposeFrameRedLayerEmpty)->Unit(benchmark::kMillisecond);

struct UploadFixture {
    UploadFixture() {
        app.services = Services{&clock, &store, nullptr, &repaint, nullptr, nullptr};
        app.frames.push_back(BitmapFrame{"1", busy_layer(1), std::nullopt, std::nullopt});
        app.frame_textures.push_back(FrameTextureSlot{});
        refresh_frame_textures(app);
        store.pixels = 0;
    }
    testing::FakeClock clock;
    CountingStore store;
    NullRepaint repaint;
    AppState app;
};

// The upload after one dab of a 12-point brush: only its rectangle is composed and sent.
void BM_PartialUploadDabRect(benchmark::State& state) {
    UploadFixture f;
    const DirtyRect rect = dab_rect(StrokePoint{0.5f, 0.5f, 12.0f / 485.0f, false});
    for (auto _ : state) update_frame_texture_region(f.app, rect);
    state.counters["pixels_per_upload"] =
        static_cast<double>(f.store.pixels) / static_cast<double>(state.iterations());
    state.counters["rect_pixels"] = static_cast<double>(rect.w) * rect.h;
}
BENCHMARK(BM_PartialUploadDabRect)->Unit(benchmark::kMicrosecond);

// A dirty frame rebuilt whole by the refresh.
void BM_RebuildDirtyFrame(benchmark::State& state) {
    UploadFixture f;
    for (auto _ : state) {
        f.app.frame_textures[0].dirty = true;
        refresh_frame_textures(f.app);
    }
    state.counters["pixels_per_upload"] =
        static_cast<double>(f.store.pixels) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RebuildDirtyFrame)->Unit(benchmark::kMillisecond);

// A new (blank) frame's whole texture, as after F: the shared blank page goes up without composing.
void BM_RebuildBlankFrame(benchmark::State& state) {
    UploadFixture f;
    f.app.frames[0].black = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    for (auto _ : state) {
        f.app.frame_textures[0].dirty = true;
        refresh_frame_textures(f.app);
    }
}
BENCHMARK(BM_RebuildBlankFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tindrel
