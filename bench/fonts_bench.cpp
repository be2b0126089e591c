// What the interface fonts cost: the atlas the first frame needs, the common glyphs that follow it, and
// one growth by a name's new glyph (rasterise, pack, and the RGBA pixels the renderer uploads).
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/system.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "support/imgui_context.h"

namespace tindrel {
namespace {

// The interface fonts on the current context, as the program sets them up; null (and the benchmark
// skipped) without a Japanese face.
std::unique_ptr<FontSet> set_up(benchmark::State& state) {
    SystemEnvironment env;
    std::unique_ptr<FontSet> fonts = setup_japanese_font(env);
    if (!fonts) state.SkipWithError("no Japanese face found");
    return fonts;
}

void upload_pixels() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    benchmark::DoNotOptimize(pixels);
}

void BM_FirstFrameAtlas(benchmark::State& state) {
    std::size_t glyphs = 0;
    for (auto _ : state) {
        testing::HeadlessImGui imgui(ImVec2(1280, 980), false);
        std::unique_ptr<FontSet> fonts = set_up(state);
        if (!fonts) return;
        upload_pixels();
        glyphs = fonts->rasterised_glyphs();
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_FirstFrameAtlas)->Unit(benchmark::kMillisecond);

// The common kanji and symbols, drawn on one thread (away from the interface's).
void BM_CommonGlyphs(benchmark::State& state) {
    for (auto _ : state) {
        testing::HeadlessImGui imgui(ImVec2(1280, 980), false);
        std::unique_ptr<FontSet> fonts = set_up(state);
        if (!fonts) return;
        fonts->wait_for_common_glyphs();
    }
}
BENCHMARK(BM_CommonGlyphs)->Unit(benchmark::kMillisecond);

// A name with a glyph the atlas lacks, taken in between two frames once the common glyphs are in.
void BM_GrowByOneGlyph(benchmark::State& state) {
    testing::HeadlessImGui imgui(ImVec2(1280, 980), false);
    std::unique_ptr<FontSet> fonts = set_up(state);
    if (!fonts) return;
    fonts->wait_for_common_glyphs();
    fonts->grow();
    unsigned next = 0x3400; // rare kanji, one new per round
    for (auto _ : state) {
        char name[8] = {};
        ImTextCharToUtf8(name, next++);
        fonts->note(name);
        fonts->grow();
        upload_pixels();
    }
}
BENCHMARK(BM_GrowByOneGlyph)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
} // namespace tindrel
