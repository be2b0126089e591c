// An idle window whose current and next references can't be decoded must sleep like any idle window:
// the failed entry is loaded again now and then, not at every frame that its own failure wakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include "platform/wake.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;

std::atomic<int> wakes{0};
void count_wake() { wakes.fetch_add(1); }

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What an idle stretch cost: the frames drawn, the wakes that drew them, the loader threads started.
struct IdleCost {
    int frames = 0;
    int wakes = 0;
    std::uint64_t loaders = 0;
};

// Plays the main loop's idle sleep on the fake clock: a frame is drawn when a background send woke the
// loop, else when the earliest repaint asked for falls due; with neither the window sleeps until input,
// which never comes. Every loader thread is let finish before the loop decides, as a real idle loop
// would see its result long before any deadline.
IdleCost idle_for(testing::UiHarness& ui, Millis span) {
    IdleCost cost;
    const Instant end = ui.fakes.clock.mono + span;
    const std::uint64_t started = reference_threads_started();
    const int woken_before = wakes.load();
    set_ui_wake_hook(&count_wake);
    // Enough for any sane pace; a loop that spins reaches it in no time of the fake clock.
    constexpr int FRAME_LIMIT = 3000;
    while (cost.frames < FRAME_LIMIT) {
        ui.fakes.repaint.requests.clear();
        const int wakes_seen = wakes.load();
        ui_wake_taken();
        ui.frame();
        ++cost.frames;
        EXPECT_TRUE(testing::wait_for_reference_threads());
        if (wakes.load() != wakes_seen) continue; // woken again: the next frame comes at once
        if (ui.fakes.repaint.requests.empty()) break;
        const Millis next = *std::min_element(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end());
        if (ui.fakes.clock.mono + next > end) break;
        ui.fakes.clock.advance(std::max(next, Millis(1)));
    }
    set_ui_wake_hook(nullptr);
    cost.wakes = wakes.load() - woken_before;
    cost.loaders = reference_threads_started() - started;
    return cost;
}

class BadReferenceIdle : public ::testing::TestWithParam<bool> {};

// Parameter: the bad images have Small copies (decoded on the UI thread) or not (loader threads).
TEST_P(BadReferenceIdle, AnIdleWindowRetriesAtAPaceAndSleepsBetween) {
    const bool with_small_copies = GetParam();
    testing::UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    app.reference_order_mode = ReferenceOrderMode::Sequential;
    const fs::path refs = ui.dir->path() / "refs";
    ASSERT_TRUE(testing::write_jpeg(refs / "a.jpg", 320, 240, Rgb{40, 160, 40}));
    const std::string jpeg = file_bytes(refs / "a.jpg");
    // A cut JPEG as the current entry and a folder named like an image as the next.
    ASSERT_TRUE(testing::write_bytes(refs / "b.jpg", jpeg.substr(0, jpeg.size() / 2)));
    fs::create_directories(refs / "c.jpg");
    if (with_small_copies) {
        ASSERT_TRUE(testing::write_jpeg(refs / "Small" / "a.jpg", 32, 24, Rgb{40, 160, 40}));
        ASSERT_TRUE(testing::write_bytes(refs / "Small" / "b.jpg", jpeg.substr(0, jpeg.size() / 3)));
        fs::create_directories(refs / "Small" / "c.jpg");
    }
    on_reference_list_ready(app, refs);
    ASSERT_EQ(app.session.reference_paths().size(), 3u);
    ui.frames(3);
    ASSERT_TRUE(ui.click("thumbnail 2")); // the cut JPEG, whose next entry is bad too
    ASSERT_EQ(app.session.reference_position(), 1u);
    // Settle the click's own frames and the settings' auto-save before the stretch is measured.
    idle_for(ui, Millis(2000));

    const IdleCost cost = idle_for(ui, Millis(20000));
    EXPECT_EQ(app.status_message.rfind("Reference load failed: ", 0), 0u) << app.status_message;
    EXPECT_FALSE(is_current_reference_shown(app));
    // Each retry costs at most a frame for its due time and two for its loader's result; the wait
    // between retries grows to LONGEST_RETRY_WAIT, so 20 s hold a handful of them.
    const int retries_at_most = 20000 / static_cast<int>(LONGEST_RETRY_WAIT.count()) + 3;
    EXPECT_LE(cost.loaders, static_cast<std::uint64_t>(retries_at_most)) << "frames " << cost.frames;
    EXPECT_LE(cost.frames, 3 * retries_at_most) << "loaders " << cost.loaders;
    EXPECT_LE(cost.wakes, retries_at_most);
    // The failed entry is still loaded again while it stays current, each retry in a frame of its own.
    if (!with_small_copies) {
        EXPECT_GE(cost.loaders, 2u);
    }
    EXPECT_GE(cost.frames, 3);

    // Taken for broken, the entry waits for a frame drawn for another reason: the window sleeps.
    const IdleCost later = idle_for(ui, Millis(20000));
    EXPECT_EQ(later.frames, 1) << "only the stretch's own first frame";
    EXPECT_EQ(later.loaders, 0u);
    EXPECT_EQ(later.wakes, 0);
    // A frame for another reason (the pointer moves) loads it again.
    const std::uint64_t before_move = reference_threads_started();
    ui.fakes.clock.advance(LONGEST_RETRY_WAIT);
    ui.mouse_move(ImVec2(600, 400));
    EXPECT_TRUE(testing::wait_for_reference_threads());
    if (!with_small_copies) {
        EXPECT_EQ(reference_threads_started(), before_move + 1);
    }
    EXPECT_EQ(app.status_message.rfind("Reference load failed: ", 0), 0u) << app.status_message;
}

INSTANTIATE_TEST_SUITE_P(SmallCopies, BadReferenceIdle, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithSmallCopies" : "WithoutSmallCopies"; });

} // namespace
} // namespace tindrel
