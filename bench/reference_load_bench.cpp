// The synchronous reference load on the UI thread: what poll_background_jobs costs in the frame that
// shows an entry with a Small copy, from the cached PNG and from the Small JPEG (which also writes the
// cache PNG), and what the per-frame check costs once the entry is shown.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "shell/app_state.h"
#include "support/fakes.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;

// Hands out handles without keeping pixels, so the figures are the load itself; the renderer's own
// upload comes on top in the program.
class NullTextureStore final : public TextureStore {
public:
    TextureHandle create(std::string_view, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                         TextureFilter) override {
        benchmark::DoNotOptimize(rgba);
        return TextureHandle(this, ++next_, nullptr, width, height);
    }
    Status update(const TextureHandle&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  const std::uint8_t*) override {
        return {};
    }

protected:
    void release(std::uint64_t) override {}

private:
    std::uint64_t next_ = 0;
};

// One reference folder in a private working directory (the reference cache is a relative folder).
struct LoadScene {
    explicit LoadScene(std::uint32_t copy_w, std::uint32_t copy_h) {
        previous = fs::current_path();
        root = fs::temp_directory_path() / ("tindrel-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        fs::current_path(root);
        source = root / "refs" / "photo.jpg";
        testing::write_jpeg(source, copy_w, copy_h, {}, true);
        testing::write_jpeg(root / "refs" / "Small" / "photo.jpg", copy_w, copy_h, {}, true);

        app = std::make_unique<AppState>();
        app->services = fakes_services();
        ReferenceSessionTestHook::set_paths(app->session, {source});
        ReferenceSessionTestHook::set_order(app->session, {0});
        ReferenceSessionTestHook::set_position(app->session, 0);
    }
    ~LoadScene() {
        app.reset();
        std::error_code ec;
        fs::current_path(previous, ec);
        fs::remove_all(root, ec);
    }
    Services fakes_services() {
        return Services{&clock, &textures, &dialogs, &repaint, &environment, &system};
    }
    // Shows the current entry again from scratch, as after a selection.
    bool reload() {
        clear_shown_reference(*app);
        poll_background_jobs(*app);
        return is_current_reference_shown(*app);
    }
    void drop_cache() {
        std::error_code ec;
        fs::remove_all(root / "reference_cache", ec);
    }

    testing::FakeClock clock;
    NullTextureStore textures;
    testing::FakeDialogs dialogs;
    testing::FakeRepaint repaint;
    testing::FakeEnvironment environment;
    testing::FakeSystem system;
    fs::path previous, root, source;
    std::unique_ptr<AppState> app;
};

void BM_SyncLoadFromCachedPng(benchmark::State& state) {
    LoadScene scene(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    if (!scene.reload()) {
        state.SkipWithError("the reference did not show");
        return;
    }
    for (auto _ : state)
        if (!scene.reload()) state.SkipWithError("the reference did not show");
}
BENCHMARK(BM_SyncLoadFromCachedPng)->Args({1024, 768})->Args({768, 1024})->Args({512, 384})->Unit(benchmark::kMillisecond);

void BM_SyncLoadFromSmallJpeg(benchmark::State& state) {
    LoadScene scene(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        scene.drop_cache();
        state.ResumeTiming();
        if (!scene.reload()) state.SkipWithError("the reference did not show");
    }
}
BENCHMARK(BM_SyncLoadFromSmallJpeg)->Args({1024, 768})->Args({768, 1024})->Args({512, 384})->Unit(benchmark::kMillisecond);

// Every frame re-checks the shown entry: one key, the load-path resolution and a text comparison.
void BM_PollWithReferenceShown(benchmark::State& state) {
    LoadScene scene(64, 48);
    if (!scene.reload()) {
        state.SkipWithError("the reference did not show");
        return;
    }
    for (auto _ : state) {
        poll_background_jobs(*scene.app);
        benchmark::DoNotOptimize(scene.app->shown_reference.shown_reference_key());
    }
}
BENCHMARK(BM_PollWithReferenceShown)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tindrel
