/*
 * Times the settings work on an app state with one chosen folder, six recent folders and twenty
 * excluded paths: the check for changes, the writing of JSON and the reading of it. Each benchmark
 * fills its state before the timed loop, so the set-up stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include "settings/settings_file.h"
#include "shell/app_state.h"

namespace tindrel {
namespace {

void fill_lists(AppState& app) {
    app.session.choose_folder("C:\\Users\\someone\\Pictures\\croquis\\ポーズ集\\Small");
    for (int i = 0; i < 6; ++i)
        app.recent_reference_folders.push_back("C:\\Users\\someone\\Pictures\\set " + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        app.excluded_reference_paths.push_back("c:\\users\\someone\\pictures\\x" + std::to_string(i) + ".jpg");
}

// What every frame pays while nothing changed: snapshot, mend, compare.
void BM_AutoSaveCheckUnchanged(benchmark::State& state) {
    AppState app;
    fill_lists(app);
    // The baseline passes through settings_for_save just as the loop's snapshot does; a raw
    // snapshot could differ wherever that step alters a value, and the unchanged case would no
    // longer be measured.
    app.last_saved_settings = settings_for_save(snapshot_settings(app));
    for (auto _ : state) {
        AppSettings s = settings_for_save(snapshot_settings(app));
        benchmark::DoNotOptimize(settings_equal(s, app.last_saved_settings));
    }
}
BENCHMARK(BM_AutoSaveCheckUnchanged);

void BM_SettingsToJson(benchmark::State& state) {
    AppState app;
    fill_lists(app);
    AppSettings s = snapshot_settings(app);
    for (auto _ : state) benchmark::DoNotOptimize(settings_to_json(s));
}
BENCHMARK(BM_SettingsToJson);

void BM_SettingsFromJson(benchmark::State& state) {
    AppState app;
    fill_lists(app);
    std::string text = settings_to_json(snapshot_settings(app));
    for (auto _ : state) benchmark::DoNotOptimize(settings_from_json(text));
    // Size is in bytes, not characters: 10 passes over a 2,000-byte text count as 20,000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SettingsFromJson);

} // namespace
} // namespace tindrel
