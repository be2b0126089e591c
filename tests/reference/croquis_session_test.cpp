#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "drawing/frames.h"
#include "drawing/raster.h"
#include "reference/croquis_session.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "reference/small_build.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Rgb;
using testing::UiHarness;

// Drives the timer directly, the fake clock standing in for time. The references live in a folder
// named Small, so each one is its own Small copy and shows in the frame that needs it.
class CroquisTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = &ui.start();
        app->reference_order_mode = ReferenceOrderMode::Sequential;
        app->interval_duration_secs = 3;
        app->pose_duration_secs = 30;
        folder = ui.dir->path() / "Small";
        fs::create_directories(folder);
    }
    void TearDown() override {
        clear_shown_reference(*app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    void list(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(testing::write_png(folder / ("p" + std::to_string(i) + ".png"), 8, 6,
                                           Rgb{static_cast<std::uint8_t>(40 * i), 90, 200}));
        app->reference_limit = static_cast<std::uint64_t>(n);
        on_reference_list_ready(*app, folder);
    }
    void advance(std::chrono::milliseconds d) { ui.fakes.clock.advance(d); }
    // Advances the clock by d, then ticks and polls as the update loop does.
    void tick_after(std::chrono::milliseconds d) {
        advance(d);
        ui.fakes.repaint.requests.clear();
        if (app->timer.timer_running()) tick_croquis_timer(*app);
        poll_background_jobs(*app);
    }
    std::string current_name() const {
        const fs::path* source = current_reference_source(*app);
        return source ? source->filename().string() : "";
    }
    double seconds_left() const {
        return std::chrono::duration<double>(app->timer.timer_deadline() - app->now()).count();
    }
    void draw_stroke(std::vector<StrokePoint> points) { app->current_stroke = std::move(points); }
    int ink_pixels(std::size_t frame) const {
        const auto& p = app->frames[frame].black.pixels;
        return static_cast<int>(std::count_if(p.begin(), p.end(), [](std::uint8_t v) { return v != 0; }));
    }

    UiHarness ui;
    AppState* app = nullptr;
    fs::path folder;
};

TEST_F(CroquisTimerTest, SessionWithIntervalsRunsThroughTheOrder) {
    list(4);
    toggle_croquis_timer(*app);
    EXPECT_EQ(app->status_message, "Preparing reference image...");
    EXPECT_TRUE(app->timer.timer_running() && app->timer.session_started() && app->timer.waiting_for_reference());
    EXPECT_EQ(app->timer.next_phase(), TimerPhase::Interval);
    // The reference of position 0 counted as already seen: the session begins at the next one.
    EXPECT_EQ(app->session.reference_position(), 1u);

    tick_after(0ms); // the poll inside the wait shows the reference at once
    EXPECT_EQ(app->status_message, "Croquis timer started.");
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_TRUE(app->timer.timer_in_interval());
    EXPECT_NEAR(seconds_left(), 3.0, 1e-6);

    tick_after(3000ms);
    EXPECT_FALSE(app->timer.timer_in_interval());
    EXPECT_NEAR(seconds_left(), 30.0, 1e-6);

    const std::vector<std::string> expected_names{"p1.png", "p2.png", "p3.png"};
    for (std::size_t pose = 0; pose < expected_names.size(); ++pose) {
        SCOPED_TRACE(pose);
        EXPECT_EQ(current_name(), expected_names[pose]);
        EXPECT_EQ(app->current_frame, pose);
        draw_stroke({{0.2f, 0.2f, 0.02f, false}, {0.6f, 0.5f, 0.02f, false}});
        tick_after(29999ms);
        EXPECT_EQ(app->frames.size(), pose + 1) << "the pose is not over yet";
        advance(1ms);
        ui.fakes.repaint.requests.clear();
        tick_croquis_timer(*app);
        EXPECT_EQ(ui.fakes.system.bells, static_cast<int>(pose) + 1 + (pose + 1 == expected_names.size()));
        EXPECT_EQ(app->pose_end_flash_until, app->now() + 180ms);
        EXPECT_GT(ink_pixels(pose), 100) << "the stroke in progress was committed to its frame";
        EXPECT_FALSE(app->current_stroke);
        if (pose + 1 < expected_names.size()) {
            EXPECT_EQ(app->frames.size(), pose + 2);
            EXPECT_EQ(app->current_frame, pose + 1);
            EXPECT_EQ(app->status_message, "Added frame " + std::to_string(pose + 2) + ".");
            EXPECT_TRUE(app->timer.timer_in_interval());
            EXPECT_NEAR(seconds_left(), 3.0, 1e-6);
            poll_background_jobs(*app);
            EXPECT_TRUE(is_current_reference_shown(*app));
            tick_after(3000ms);
            EXPECT_FALSE(app->timer.timer_in_interval());
        }
    }
    EXPECT_FALSE(app->timer.timer_running());
    EXPECT_TRUE(app->timer.session_finished());
    EXPECT_EQ(app->status_message, "Croquis finished. End.");
    EXPECT_EQ(app->frames.size(), 3u) << "no frame after the last pose";
    EXPECT_EQ(std::count(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end(), 50ms), 0)
        << "the last pose end asks for no tick";
    EXPECT_EQ(ink_pixels(2), ink_pixels(0));
}

TEST_F(CroquisTimerTest, PhasesAskForAFrameAtTheirOwnDeadline) {
    list(3);
    app->interval_duration_secs = 0;
    toggle_croquis_timer(*app);
    tick_after(0ms);
    EXPECT_FALSE(app->timer.timer_in_interval());
    tick_after(29980ms);
    // The usual 50 ms tick, and the pose's end 20 ms away.
    EXPECT_NE(std::find(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end(), 50ms),
              ui.fakes.repaint.requests.end());
    EXPECT_NE(std::find(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end(), 20ms),
              ui.fakes.repaint.requests.end());
    tick_after(20ms);
    // Interval 0: the next pose starts at once.
    EXPECT_EQ(app->frames.size(), 2u);
    EXPECT_FALSE(app->timer.timer_in_interval());
    EXPECT_NEAR(seconds_left(), 30.0, 1e-6);
}

// Enter pauses a running pose and resumes it with the time it had left (the record's own test holds the
// rounding of what is kept).
TEST_F(CroquisTimerTest, EnterPausesAndResumesThePose) {
    list(3);
    toggle_croquis_timer(*app);
    tick_after(0ms);
    tick_after(3000ms); // pose of 30 s
    tick_after(30000ms - 12340ms);
    toggle_croquis_timer(*app);
    EXPECT_EQ(app->status_message, "Croquis timer paused.");
    EXPECT_FALSE(app->timer.timer_running());
    advance(5000ms);
    toggle_croquis_timer(*app);
    EXPECT_EQ(app->status_message, "Croquis timer resumed.");
    EXPECT_NEAR(seconds_left(), 12.34, 1e-4);
    EXPECT_FALSE(app->timer.timer_in_interval()) << "the paused pose goes on";
}

TEST_F(CroquisTimerTest, EnterAfterTheDeadlineStartsANewSessionWithTheFramesReset) {
    list(3);
    app->red_layer_enabled = true;
    add_frame(*app);
    add_frame(*app);
    toggle_croquis_timer(*app); // first start: the three frames stay
    EXPECT_EQ(app->frames.size(), 3u);
    tick_after(0ms);
    tick_after(3000ms);
    advance(31000ms);           // the pose is over, but the key comes before the tick
    toggle_croquis_timer(*app); // pause with nothing left
    EXPECT_EQ(app->timer.paused_remaining_secs(), 0.0f);
    toggle_croquis_timer(*app); // so this starts again, frames reset
    ASSERT_EQ(app->frames.size(), 1u);
    EXPECT_EQ(app->frames[0].name, "1");
    EXPECT_TRUE(app->frames[0].red.has_value());
    EXPECT_FALSE(app->frames[0].blue.has_value());
    EXPECT_EQ(app->frame_textures.size(), 1u);
    EXPECT_TRUE(app->frame_textures[0].dirty);
    EXPECT_EQ(app->current_frame, 0u);
}

TEST_F(CroquisTimerTest, StopKeepsTheFramesAndTheEndResetsThem) {
    list(2);
    add_frame(*app);
    toggle_croquis_timer(*app);
    stop_croquis_timer(*app);
    EXPECT_EQ(app->status_message, "Croquis timer stopped.");
    EXPECT_FALSE(app->timer.timer_running() || app->timer.session_started() || app->timer.session_finished());
    EXPECT_EQ(app->session.reference_position(), 0u);
    toggle_croquis_timer(*app);
    EXPECT_EQ(app->frames.size(), 2u) << "after a stop, drawing goes on in the frames there are";

    tick_after(0ms);
    tick_after(3000ms);
    tick_after(30000ms); // the only pose (position 1 of 2) ends the session
    EXPECT_TRUE(app->timer.session_finished());
    EXPECT_EQ(ui.fakes.system.bells, 2);
    toggle_croquis_timer(*app);
    EXPECT_EQ(app->frames.size(), 1u);
    EXPECT_FALSE(app->timer.session_finished());
}

TEST_F(CroquisTimerTest, StartAtTheLastOfSeveralFramesPairsTheNextPoseWithTheNewFrame) {
    list(6);
    add_frame(*app);
    add_frame(*app); // frame 3 of 3 is current, paired with position 2
    toggle_croquis_timer(*app);
    EXPECT_EQ(app->session.reference_position(), 0u) << "the first position that differs from the one shown before";
    tick_after(0ms);
    tick_after(3000ms);
    tick_after(30000ms);
    EXPECT_EQ(app->frames.size(), 4u);
    EXPECT_EQ(app->current_frame, 3u);
    EXPECT_EQ(app->session.reference_position(), 3u) << "min(order length - 1, new frame index)";
}

// The start skips the reference on screen, so the new frame's pairing points one position back; the
// prefetched next reference must still be what the next pose shows, without a decode on this thread.
TEST_F(CroquisTimerTest, AfterASkippingStartThePoseEndShowsThePrefetchedReference) {
    list(4);
    toggle_croquis_timer(*app);
    tick_after(0ms);
    ASSERT_EQ(app->session.reference_position(), 1u);
    ASSERT_TRUE(is_current_reference_shown(*app));
    ASSERT_TRUE(testing::wait_until([&] {
        poll_background_jobs(*app);
        return app->shown_reference.prefetched_reference().has_value();
    }));
    // Only the prefetch holds p2 now: its file and its cached copy are gone.
    testing::write_bytes(folder / "p2.png", "gone");
    // The cache writer of the shown reference may still hold its file open, which Windows won't delete
    // under it; it lets go as soon as its write is done.
    ASSERT_TRUE(testing::wait_until([] {
        std::error_code ec;
        fs::remove_all("reference_cache", ec);
        return !ec;
    }));
    tick_after(3000ms);
    tick_after(30000ms);
    ASSERT_EQ(app->frames.size(), 2u);
    EXPECT_EQ(app->session.reference_position(), 2u);
    EXPECT_EQ(current_name(), "p2.png");
    EXPECT_TRUE(is_current_reference_shown(*app)) << app->status_message;
}

// A damaged reference where the session begins is reported, and the session goes on past it: its
// interval and pose run in full with the error showing, and the pose end moves on to the next reference.
enum class Damage {
    // A Small copy that does not decode: it fails on the UI thread, in the first look.
    SmallCopy,
    // An original without a Small copy, cut in half: it fails on its loader thread.
    CutOriginal,
};

class DamagedReference : public CroquisTimerTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedReference, IsReportedAndTheSessionGoesOn) {
    fs::path listed = folder;
    std::string damaged;
    if (GetParam() == Damage::SmallCopy) {
        list(3); // a folder named Small: each image is its own Small copy
        damaged = "p1.png";
        ASSERT_TRUE(testing::write_bytes(folder / damaged, "not a png at all"));
    } else {
        listed = ui.dir->path() / "cut";
        damaged = "p1.jpg";
        for (const char* name : {"p0", "p2"}) {
            ASSERT_TRUE(testing::write_png(listed / (std::string(name) + ".png"), 8, 6, Rgb{200, 90, 30}));
            ASSERT_TRUE(testing::write_jpeg(listed / "Small" / (std::string(name) + ".jpg"), 8, 6, Rgb{200, 90, 30}));
        }
        ASSERT_TRUE(testing::write_jpeg(listed / "whole.jpg", 800, 600, Rgb{30, 200, 40}, true));
        std::string whole;
        {
            std::ifstream in(listed / "whole.jpg", std::ios::binary);
            whole.assign(std::istreambuf_iterator<char>(in), {});
        }
        fs::remove(listed / "whole.jpg");
        ASSERT_TRUE(testing::write_bytes(listed / damaged, whole.substr(0, whole.size() / 2)));
        app->reference_limit = 3;
        on_reference_list_ready(*app, listed);
        ASSERT_EQ(app->session.reference_paths().size(), 3u);
    }

    toggle_croquis_timer(*app); // the session begins at the second image, the damaged one
    ASSERT_EQ(current_name(), damaged);
    ASSERT_TRUE(testing::wait_until([&] {
        (void)testing::wait_for_reference_threads();
        tick_after(50ms);
        return !app->timer.waiting_for_reference();
    })) << app->status_message;
    EXPECT_EQ(app->status_message.rfind("Reference load failed: ", 0), 0u) << app->status_message;
    EXPECT_NE(app->status_message.find(damaged), std::string::npos) << app->status_message;
    EXPECT_TRUE(app->timer.timer_in_interval());
    EXPECT_NEAR(seconds_left(), 3.0, 1e-6) << "the interval runs in full, not 250 ms at a time";

    for (int i = 0; i < 12; ++i) tick_after(250ms);
    EXPECT_FALSE(app->timer.timer_in_interval()) << "the pose goes on without its reference";
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_EQ(ui.fakes.system.bells, 0);
    tick_after(30000ms);
    EXPECT_EQ(ui.fakes.system.bells, 1);
    EXPECT_EQ(app->frames.size(), 2u);
    EXPECT_EQ(app->session.reference_position(), 2u);
    tick_after(0ms);
    EXPECT_TRUE(is_current_reference_shown(*app)) << "the next reference shows as usual";
    EXPECT_TRUE(app->timer.timer_in_interval());
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedReference, ::testing::Values(Damage::SmallCopy, Damage::CutOriginal),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return info.param == Damage::SmallCopy ? "SmallCopy" : "CutOriginal";
                         });

// "Rebuild Small" during a pose empties the order and holds the pose clock. When the build ends, the pose
// that was running ends within a quarter second instead of starting again in full: with its drawing
// paired to the next reference of the new list, or, when the build failed, as the last pose.
class RebuildDuringAPose : public CroquisTimerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RebuildDuringAPose, EndsThePoseWhenTheBuildEnds) {
    const bool fails = GetParam();
    const fs::path poses = ui.dir->path() / "poses";
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(testing::write_png(poses / ("p" + std::to_string(i) + ".png"), 8, 6,
                                       Rgb{static_cast<std::uint8_t>(40 * i), 90, 200}));
    app->pose_duration_secs = 7;
    app->interval_duration_secs = 0;
    app->reference_limit = 5;
    ui.fakes.dialogs.answers = {true}; // build its Small folder first
    open_reference_folder(*app, poses);
    ASSERT_TRUE(testing::wait_until([&] {
        poll_background_jobs(*app);
        return !app->session.build_running();
    }));
    ASSERT_EQ(app->session.reference_paths().size(), 5u);

    toggle_croquis_timer(*app);
    tick_after(0ms);
    ASSERT_FALSE(app->timer.waiting_for_reference());
    tick_after(2000ms);

    if (fails) {
        ASSERT_TRUE(testing::write_bytes(poses / "p4.png", "not a png"));
    }
    request_small_build(*app, true);
    EXPECT_TRUE(app->timer.waiting_for_reference());
    // The tick right after the start finds the build running (it has not even listed the folder yet):
    // the pose clock stands.
    tick_croquis_timer(*app);
    EXPECT_EQ(app->status_message, "Preparing reference image...");
    // The build ends; its result waits for the next tick, whose own poll takes it up, as in a frame.
    ASSERT_TRUE(testing::wait_for_reference_threads());
    advance(50ms);
    tick_croquis_timer(*app);
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_FALSE(app->timer.timer_in_interval());
    EXPECT_LE(app->timer.timer_deadline() - app->now(), WAIT_HORIZON) << "the pose goes on, it does not start again";
    EXPECT_EQ(ui.fakes.system.bells, 0);
    if (fails) {
        EXPECT_NE(app->status_message.find("p4.png"), std::string::npos) << app->status_message;
    }

    tick_after(WAIT_HORIZON);
    EXPECT_EQ(app->pose_end_flash_until, app->now() + 180ms);
    if (fails) {
        EXPECT_EQ(ui.fakes.system.bells, 2);
        EXPECT_TRUE(app->timer.session_finished());
        EXPECT_EQ(app->status_message, "Croquis finished. End.");
    } else {
        EXPECT_EQ(ui.fakes.system.bells, 1);
        EXPECT_EQ(app->session.reference_position(), 1u) << "position 1 of the new order";
        EXPECT_EQ(app->frames.size(), 2u);
        EXPECT_NEAR(seconds_left(), 7.0, 1e-6) << "the next pose runs in full";
    }
}

INSTANTIATE_TEST_SUITE_P(BuildOutcome, RebuildDuringAPose, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BuildFails" : "ListReady";
                         });

TEST_F(CroquisTimerTest, AnEmptyOrderWaitsAndThePoseEndOfAnEmptyOrderEndsTheSession) {
    app->interval_duration_secs = 0;
    toggle_croquis_timer(*app);
    for (int i = 0; i < 3; ++i) tick_after(250ms);
    EXPECT_TRUE(app->timer.waiting_for_reference());
    EXPECT_EQ(app->status_message, "Preparing reference image...");
    app->language = Language::Japanese;
    tick_after(250ms);
    EXPECT_EQ(app->status_message, "参照画像を変換中です…");

    // A pose whose order went away (a failed build) ends as the last one.
    app->timer.stop_waiting();
    draw_stroke({{0.5f, 0.5f, 0.02f, false}});
    tick_after(250ms);
    EXPECT_TRUE(app->timer.session_finished());
    EXPECT_EQ(ui.fakes.system.bells, 2);
    EXPECT_EQ(app->status_message, "クロッキー終了。End。");
    EXPECT_GT(ink_pixels(0), 0) << "a one-point stroke becomes one dab";
}

TEST_F(CroquisTimerTest, PauseWhileWaitingResumesThePhaseWithAtMostAQuarterSecond) {
    toggle_croquis_timer(*app); // nothing listed: waits
    tick_after(100ms);
    toggle_croquis_timer(*app);
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_NEAR(app->timer.paused_remaining_secs(), 0.25f, 1e-4);
    toggle_croquis_timer(*app);
    EXPECT_FALSE(app->timer.waiting_for_reference()) << "the wait is not resumed";
    EXPECT_TRUE(app->timer.timer_in_interval());
    EXPECT_LE(seconds_left(), 0.25);
}

} // namespace
} // namespace tindrel
