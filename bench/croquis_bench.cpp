// The UI thread's cost of the reference column and of a pose end, frame by frame through the whole
// update in a headless context:
//  - a 500-entry thumbnail strip when it first appears and while the wheel scrolls it from top to bottom,
//    with _thumbs files present, with Small copies only, and with full-size sources only (each run starts
//    with an empty reference cache, so every thumbnail is decoded once);
//  - the frame in which a pose ends (commit of a 200-point stroke, advance, new frame, uploads), with the
//    next reference prefetched and without.
// Counters: the longest, the 95th-percentile (and for the pose end the median) frame in milliseconds of
// the UI thread's processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

#include "reference/croquis_session.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Clock = std::chrono::steady_clock;

constexpr int STRIP_ENTRIES = 500;

enum class StripSource { Thumbs, SmallOnly, FullOnly };

// One image of each kind, linked under 500 names: every name is its own cache key, so each is decoded.
fs::path strip_folder(StripSource kind) {
    static const fs::path root = fs::temp_directory_path() / "tindrel-croquis-bench";
    // A folder named "small" would itself count as a Small folder (the name is matched without regard
    // to case), and its full-size sources would be taken for Small copies.
    const char* name = kind == StripSource::Thumbs ? "with-thumbs" : kind == StripSource::SmallOnly ? "copies-only" : "sources-only";
    const fs::path folder = root / name;
    if (fs::exists(folder / "done")) return folder;
    fs::create_directories(folder);
    const fs::path full = root / "full.jpg";
    const fs::path small = root / "small.jpg";
    const fs::path thumb = root / "thumb.jpg";
    if (!fs::exists(full)) write_jpeg(full, 4000, 3000, Rgb{0, 0, 0}, true);
    if (!fs::exists(small)) write_jpeg(small, 1024, 768, Rgb{0, 0, 0}, true);
    if (!fs::exists(thumb)) write_jpeg(thumb, 64, 64, Rgb{0, 0, 0}, true);
    for (int i = 0; i < STRIP_ENTRIES; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof(stem), "pose_%03d", i);
        std::error_code ec;
        fs::create_symlink(full, folder / (std::string(stem) + ".jpg"), ec);
        if (kind != StripSource::FullOnly) {
            fs::create_directories(folder / "Small" / "_thumbs");
            fs::create_symlink(small, folder / "Small" / (std::string(stem) + ".jpg"), ec);
            if (kind == StripSource::Thumbs)
                fs::create_symlink(thumb, folder / "Small" / "_thumbs" / (std::string(stem) + ".jpg"), ec);
        }
    }
    write_bytes(folder / "done", "");
    return folder;
}

struct FrameTimes {
    std::vector<double> ms;
    void add(Clock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    double max() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
    double percentile(double q) const {
        if (ms.empty()) return 0.0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    }
    double median() const { return percentile(0.5); }
    double p95() const { return percentile(0.95); }
};

// The UI thread's own processor time for one frame, in milliseconds: what the frame costs, apart from the
// waits a busy machine adds to the wall clock.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double timed_frame(UiHarness& ui) {
    const double start = thread_ms();
    ui.frame();
    return thread_ms() - start;
}

void BM_ThumbnailStrip(benchmark::State& state) {
    const auto kind = static_cast<StripSource>(state.range(0));
    const fs::path folder = strip_folder(kind);
    FrameTimes appear, scroll;
    for (auto _ : state) {
        UiHarness ui; // a fresh working directory: an empty reference cache
        AppState& app = ui.start();
        app.show_help = false;
        app.reference_order_mode = ReferenceOrderMode::Sequential;
        app.reference_unlimited = true;
        ui.frame();
        on_reference_list_ready(app, folder);
        // The frame in which the strip first shows, and the next one.
        for (int i = 0; i < 2; ++i) appear.ms.push_back(timed_frame(ui));
        // The wheel over the strip, until its last cell has shown.
        const UiProbe::Item* first = ui.find("thumbnail 1");
        if (!first) {
            state.SkipWithError("no strip");
            break;
        }
        ui.set_mouse(ImVec2(first->centre().x, 500.0f), false);
        const std::string last = "thumbnail " + std::to_string(STRIP_ENTRIES);
        for (int i = 0; i < 2000; ++i) {
            ImGui::GetIO().MouseWheel = -1.0f;
            scroll.ms.push_back(timed_frame(ui));
            const UiProbe::Item* item = ui.find(last);
            if (item && item->max.y < 980.0f) break;
        }
        state.counters["thumbnails"] = static_cast<double>(app.thumbnail_textures.size());
        clear_shown_reference(app);
        wait_for_reference_threads();
    }
    state.counters["appear_max_ms"] = appear.max();
    state.counters["scroll_max_ms"] = scroll.max();
    state.counters["scroll_p95_ms"] = scroll.p95();
    state.counters["scroll_frames"] = static_cast<double>(scroll.ms.size());
}
BENCHMARK(BM_ThumbnailStrip)
    ->ArgName("thumbs0_small1_full2")
    ->Arg(static_cast<int>(StripSource::Thumbs))
    ->Arg(static_cast<int>(StripSource::SmallOnly))
    ->Arg(static_cast<int>(StripSource::FullOnly))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PoseEnd(benchmark::State& state) {
    const bool prefetched = state.range(0) != 0;
    const fs::path folder = strip_folder(StripSource::SmallOnly);
    FrameTimes pose_end, ordinary;
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    app.reference_order_mode = ReferenceOrderMode::Sequential;
    // Far more poses than iterations: every measured frame ends a pose, none ends the session.
    app.reference_limit = STRIP_ENTRIES;
    app.interval_duration_secs = 0;
    on_reference_list_ready(app, folder);
    ui.frames(2);
    ui.key(Key::Enter);
    for (auto _ : state) {
        state.PauseTiming();
        ordinary.ms.push_back(timed_frame(ui));
        // A 200-point stroke in progress, and the next reference held or not.
        std::vector<StrokePoint> stroke;
        for (int i = 0; i < 200; ++i)
            stroke.push_back(StrokePoint{0.1f + 0.004f * static_cast<float>(i), 0.3f + 0.002f * static_cast<float>(i),
                                         0.01f, false});
        app.current_stroke = std::move(stroke);
        if (prefetched) {
            wait_until([&] {
                poll_background_jobs(app);
                return app.shown_reference.prefetched_reference().has_value();
            });
        } else {
            app.shown_reference.drop_prefetch();
        }
        ui.fakes.clock.advance(std::chrono::seconds(app.pose_duration_secs));
        state.ResumeTiming();
        pose_end.ms.push_back(timed_frame(ui));
    }
    state.counters["pose_end_max_ms"] = pose_end.max();
    state.counters["pose_end_p95_ms"] = pose_end.p95();
    state.counters["pose_end_median_ms"] = pose_end.median();
    state.counters["ordinary_max_ms"] = ordinary.max();
    state.counters["frames"] = static_cast<double>(app.frames.size());
    stop_croquis_timer(app);
    wait_for_reference_threads();
}
BENCHMARK(BM_PoseEnd)->ArgName("prefetched")->Arg(1)->Arg(0)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tindrel
