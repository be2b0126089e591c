// Start-up to the first frame (font lookup and atlas, settings, first frame layer, first layout) and the
// cost of one idle frame, without a window: what the UI thread does before and between presents.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "platform/system.h"
#include "shell/app_state.h"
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

void BM_IdleFrame(benchmark::State& state) {
    TempDir dir;
    HeadlessImGui imgui(ImVec2(1280, 980), false);
    FakeServices fakes;
    std::unique_ptr<AppState> app = AppState::create(fakes.services(), make_pen_state());
    HeadlessImGui::build_fonts();
    app->show_help = false;
    for (int i = 0; i < 3; ++i) run_frame(imgui, *app);
    fakes.repaint.requests.clear();
    for (auto _ : state) run_frame(imgui, *app);
    state.counters["repaint_requests"] = static_cast<double>(fakes.repaint.requests.size());
    app.reset();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tindrel
