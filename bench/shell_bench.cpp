// Start-up to the first frame (font lookup and atlas, settings, first frame layer, first layout) and the
// cost of one idle frame, without a window: what the UI thread does before and between presents.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "drawing/frames.h"
#include "drawing/raster.h"
#include "platform/system.h"
#include "shell/panels.h"
#include "shell/app_state.h"
#include "support/bench_fakes.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using namespace testing;

void run_frame(HeadlessImGui& imgui, AppState& app) {
    imgui.new_frame();
    FrameInput input;
    app.update(input);
    ImGui::Render();
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    TempDir dir;
    for (auto _ : state) {
        HeadlessImGui imgui(ImVec2(1280, 980), false);
        FakeServices fakes;
        SystemEnvironment environment; // the real font lookup and file reads
        Services services = fakes.services();
        services.environment = &environment;
        std::unique_ptr<AppState> app = AppState::create(services, make_pen_state());
        HeadlessImGui::build_fonts();
        run_frame(imgui, *app);
        benchmark::DoNotOptimize(ImGui::GetDrawData());
        app.reset();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// The application without a window, its help window closed.
struct HeadlessApp {
    TempDir dir;
    HeadlessImGui imgui{ImVec2(1280, 980), false};
    FakeServices fakes;
    // Uploads cost what the program's own work costs, not a test double's copy of the pixels.
    CountingStore textures;
    std::unique_ptr<AppState> app = AppState::create(services(), make_pen_state());
    Services services() {
        Services s = fakes.services();
        s.textures = &textures;
        return s;
    }
    HeadlessApp() {
        HeadlessImGui::build_fonts();
        app->show_help = false;
    }
    ~HeadlessApp() { app.reset(); }
    // Frames after the first few are never composed here, so they can go without pixels.
    void add_frames(std::size_t count) {
        while (app->frames.size() < count) {
            const std::size_t n = app->frames.size() + 1;
            app->frames.push_back(n <= 4 ? new_bitmap_frame(n)
                                         : BitmapFrame{std::to_string(n), {}, std::nullopt, std::nullopt});
            app->frame_textures.push_back(FrameTextureSlot{});
        }
    }
};

void BM_IdleFrame(benchmark::State& state) {
    HeadlessApp h;
    for (int i = 0; i < 3; ++i) run_frame(h.imgui, *h.app);
    h.fakes.repaint.requests.clear();
    for (auto _ : state) run_frame(h.imgui, *h.app);
    state.counters["repaint_requests"] = static_cast<double>(h.fakes.repaint.requests.size());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// One idle frame with a long drawing: the frame strip's share of the update as the frames grow.
void BM_IdleFrameWithFrames(benchmark::State& state) {
    HeadlessApp h;
    h.add_frames(static_cast<std::size_t>(state.range(0)));
    for (int i = 0; i < 3; ++i) run_frame(h.imgui, *h.app);
    for (auto _ : state) run_frame(h.imgui, *h.app);
    state.counters["frames"] = static_cast<double>(h.app->frames.size());
}
BENCHMARK(BM_IdleFrameWithFrames)->Arg(1)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// F: a new frame added and the next update run (its blank texture made and uploaded), as the UI thread
// does it, the drawing growing by one frame per iteration.
void BM_NewFramePress(benchmark::State& state) {
    HeadlessApp h;
    for (int i = 0; i < 3; ++i) run_frame(h.imgui, *h.app);
    for (auto _ : state) {
        add_frame(*h.app);
        run_frame(h.imgui, *h.app);
    }
}
BENCHMARK(BM_NewFramePress)->Unit(benchmark::kMillisecond)->Iterations(200);

// The frame strip alone, in a strip window as wide as the bottom panel's, at the start of the drawing.
void BM_FrameStrip(benchmark::State& state) {
    HeadlessApp h;
    h.add_frames(static_cast<std::size_t>(state.range(0)));
    auto strip_frame = [&] {
        h.imgui.new_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 900));
        ImGui::SetNextWindowSize(ImVec2(1280, 60));
        ImGui::Begin("##bottom", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("##frame_strip", ImVec2(900, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        frame_strip(*h.app);
        ImGui::EndChild();
        ImGui::End();
        ImGui::Render();
    };
    for (int i = 0; i < 3; ++i) strip_frame();
    for (auto _ : state) strip_frame();
    state.counters["frames"] = static_cast<double>(h.app->frames.size());
}
BENCHMARK(BM_FrameStrip)->Arg(1)->Arg(200)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tindrel
