// The right column's heavy paths: switching the colour mode of a long drawing (adds or drops one layer
// per frame and colour), playback through the whole update with the wider texture window, and the
// memory of many blank frames.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "drawing/frames.h"
#include "drawing/playback.h"
#include "drawing/raster.h"
#include "drawing/tools.h"
#include "shell/app_state.h"
#include "support/bench_fakes.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

constexpr std::size_t FRAMES = 200;

// Bytes the allocator has handed out and not had back.
double heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Resident set size of the process.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0;
}

struct Drawing {
    FakeServices fakes;
    CountingStore store;
    AppState app;
    Drawing() {
        app.services = fakes.services();
        app.services.textures = &store;
        for (std::size_t i = 0; i < FRAMES; ++i) {
            app.frames.push_back(new_bitmap_frame(i + 1));
            app.frame_textures.push_back(FrameTextureSlot{std::nullopt, false});
        }
    }
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this thread: on a loaded machine the wall clock also counts the waits for a core.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Turning three colours on and off again over 200 frames: the time of each switch, and what the heap and
// the process hold before, with the colours on, and after they are off again.
void BM_ColorModeSwitch200Frames(benchmark::State& state) {
    Drawing d;
    double on_ms = 0, off_ms = 0, worst_on = 0, worst_off = 0, on_cpu = 0, off_cpu = 0;
    double heap_before = heap_in_use(), heap_on = 0, heap_after = 0;
    double rss_before = resident_bytes(), rss_on = 0, rss_after = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        double c = thread_cpu_ms();
        choose_color_mode(d.app, ColorMode::ThreeColors);
        const double on = ms_since(t);
        on_cpu += thread_cpu_ms() - c;
        heap_on = heap_in_use();
        rss_on = resident_bytes();
        t = Clock::now();
        c = thread_cpu_ms();
        choose_color_mode(d.app, ColorMode::BlackOnly);
        const double off = ms_since(t);
        off_cpu += thread_cpu_ms() - c;
        heap_after = heap_in_use();
        rss_after = resident_bytes();
        on_ms += on;
        off_ms += off;
        worst_on = std::max(worst_on, on);
        worst_off = std::max(worst_off, off);
    }
    const double n = static_cast<double>(state.iterations());
    constexpr double MB = 1024.0 * 1024.0;
    state.counters["on_ms"] = on_ms / n;
    state.counters["off_ms"] = off_ms / n;
    state.counters["on_cpu_ms"] = on_cpu / n;
    state.counters["off_cpu_ms"] = off_cpu / n;
    state.counters["worst_on_ms"] = worst_on;
    state.counters["worst_off_ms"] = worst_off;
    state.counters["heap_added_MB"] = (heap_on - heap_before) / MB;
    state.counters["heap_left_MB"] = (heap_after - heap_before) / MB;
    state.counters["rss_added_MB"] = (rss_on - rss_before) / MB;
    state.counters["rss_left_MB"] = (rss_after - rss_before) / MB;
}
BENCHMARK(BM_ColorModeSwitch200Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

// Red and blue ink on every one of 200 frames (400 layers of 1.5 MB made), then "Black only": the time
// of the switch, and the heap and resident memory with the inks and after they are gone.
void BM_ColorModeOffAfterInkingEveryFrame(benchmark::State& state) {
    Drawing d;
    constexpr double MB = 1024.0 * 1024.0;
    double off_ms = 0, worst_off = 0, off_cpu = 0;
    const double heap_before = heap_in_use(), rss_before = resident_bytes();
    double heap_inked = 0, heap_after = 0, rss_inked = 0, rss_after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        choose_color_mode(d.app, ColorMode::ThreeColors);
        for (std::uint64_t i = 0; i < FRAMES; ++i) {
            d.app.current_frame = i;
            for (InkColor ink : {InkColor::Red, InkColor::Blue}) {
                d.app.active_ink_color = ink;
                stamp_single_dab(active_ink_layer(d.app), StrokePoint{0.5f, 0.5f, 0.02f, false});
            }
        }
        d.app.current_frame = 0;
        heap_inked = heap_in_use();
        rss_inked = resident_bytes();
        state.ResumeTiming();
        const auto t = Clock::now();
        const double c = thread_cpu_ms();
        choose_color_mode(d.app, ColorMode::BlackOnly);
        const double ms = ms_since(t);
        off_cpu += thread_cpu_ms() - c;
        off_ms += ms;
        worst_off = std::max(worst_off, ms);
        heap_after = heap_in_use();
        rss_after = resident_bytes();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["off_ms"] = off_ms / n;
    state.counters["off_cpu_ms"] = off_cpu / n;
    state.counters["worst_off_ms"] = worst_off;
    state.counters["heap_inked_MB"] = (heap_inked - heap_before) / MB;
    state.counters["heap_left_MB"] = (heap_after - heap_before) / MB;
    state.counters["rss_inked_MB"] = (rss_inked - rss_before) / MB;
    state.counters["rss_left_MB"] = (rss_after - rss_before) / MB;
}
BENCHMARK(BM_ColorModeOffAfterInkingEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// "2 colors" from black only: one red layer per frame.
void BM_ColorModeTwoColors200Frames(benchmark::State& state) {
    Drawing d;
    for (auto _ : state) {
        choose_color_mode(d.app, ColorMode::TwoColors);
        state.PauseTiming();
        choose_color_mode(d.app, ColorMode::BlackOnly);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColorModeTwoColors200Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

// The application as the program runs it, in a fresh working directory, with every panel drawn by the
// update and a texture store that keeps no pixels.
struct WholeUpdate {
    TempDir dir;
    HeadlessImGui imgui;
    FakeServices fakes;
    CountingStore store;
    std::unique_ptr<AppState> app;
    WholeUpdate() {
        Services services = fakes.services();
        services.textures = &store;
        app = AppState::create(services, make_pen_state());
        HeadlessImGui::build_fonts();
        app->show_help = false;
    }
    void update() {
        imgui.new_frame();
        FrameInput input;
        app->update(input);
        ImGui::Render();
    }
};

// Twenty seconds of playback through 200 frames, one update per displayed frame at 60 Hz, in the real
// update with every panel: the worst and mean update time, and the first update after the start (when
// the texture window widens from 7 to 49 frames) on its own.
void playback_run(benchmark::State& state, float playback_fps) {
    WholeUpdate run;
    FakeServices& fakes = run.fakes;
    CountingStore& store = run.store;
    std::unique_ptr<AppState>& app = run.app;
    auto update = [&] { run.update(); };
    while (app->frames.size() < FRAMES) add_frame(*app);
    for (BitmapFrame& frame : app->frames) stamp_single_dab(frame.black, StrokePoint{0.5f, 0.5f, 0.05f, false});
    app->current_frame = 0;
    app->playback_fps = playback_fps;
    // A hair over 1/60 s, so a 60 fps rate steps in every displayed frame.
    const auto display_frame = std::chrono::nanoseconds(16667000);
    constexpr int UPDATES = 1200;
    for (int i = 0; i < 3; ++i) update();

    double worst = 0, total = 0, first = 0;
    std::size_t updates = 0, steps = 0;
    for (auto _ : state) {
        if (app->playing) toggle_playback(*app);
        app->current_frame = 0;
        for (int i = 0; i < 3; ++i) update(); // back to the idle window of 7 textures
        toggle_playback(*app);
        for (int i = 0; i < UPDATES; ++i) {
            fakes.clock.mono += display_frame;
            const std::uint64_t before = app->current_frame;
            auto t = Clock::now();
            update();
            steps += app->current_frame != before;
            const double ms = ms_since(t);
            if (i == 0) {
                first = std::max(first, ms);
            } else {
                worst = std::max(worst, ms);
                total += ms;
                ++updates;
            }
        }
    }
    state.counters["first_update_ms"] = first;
    state.counters["worst_update_ms"] = worst;
    state.counters["mean_update_ms"] = total / static_cast<double>(std::max<std::size_t>(updates, 1));
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["uploaded_Mpx"] = static_cast<double>(store.pixels) / 1e6;
}

void BM_Playback200FramesAt24Fps(benchmark::State& state) { playback_run(state, 24.0f); }
BENCHMARK(BM_Playback200FramesAt24Fps)->Unit(benchmark::kMillisecond)->Iterations(3);

// A step in every displayed frame: the rate the display runs at, past what the slider offers.
void BM_Playback200FramesAt60Fps(benchmark::State& state) { playback_run(state, 60.0f); }
BENCHMARK(BM_Playback200FramesAt60Fps)->Unit(benchmark::kMillisecond)->Iterations(3);

// "F New Frame" pressed 1,000 times after the texture window is full, each followed by the real update
// with every panel: what the process holds more for 1,000 frames nobody drew on. A blank layer should
// cost nothing (goal: within 100 MB for all of them).
void BM_ThousandBlankFrames(benchmark::State& state) {
    WholeUpdate run;
    std::unique_ptr<AppState>& app = run.app;
    auto update = [&] { run.update(); };
    constexpr double MB = 1024.0 * 1024.0;
    double rss_added = 0, heap_added = 0, mean_ms = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            add_frame(*app);
            update();
        }
        const double rss_before = resident_bytes(), heap_before = heap_in_use();
        const auto t = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            add_frame(*app);
            update();
        }
        mean_ms = ms_since(t) / 1000.0;
        rss_added = resident_bytes() - rss_before;
        heap_added = heap_in_use() - heap_before;
    }
    state.counters["frames"] = static_cast<double>(app->frames.size());
    state.counters["rss_added_MB"] = rss_added / MB;
    state.counters["heap_added_MB"] = heap_added / MB;
    state.counters["mean_frame_ms"] = mean_ms;
}
BENCHMARK(BM_ThousandBlankFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace tindrel
