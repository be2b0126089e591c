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

void run_frame(AppState& app) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 980);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    FrameInput input;
    app.update(input);
    ImGui::Render();
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    TempDir dir;
    for (auto _ : state) {
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        FakeServices fakes;
        SystemEnvironment environment; // the real font lookup and file reads
        Services services = fakes.services();
        services.environment = &environment;
        std::unique_ptr<AppState> app = AppState::create(services, make_pen_state());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        run_frame(*app);
        benchmark::DoNotOptimize(ImGui::GetDrawData());
        app.reset();
        ImGui::DestroyContext(context);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleFrame(benchmark::State& state) {
    TempDir dir;
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    FakeServices fakes;
    std::unique_ptr<AppState> app = AppState::create(fakes.services(), make_pen_state());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    app->show_help = false;
    for (int i = 0; i < 3; ++i) run_frame(*app);
    fakes.repaint.requests.clear();
    for (auto _ : state) run_frame(*app);
    state.counters["repaint_requests"] = static_cast<double>(fakes.repaint.requests.size());
    app.reset();
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tindrel
