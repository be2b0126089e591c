// Playback: the step interval, stepping by the clock, and the wake it asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawing/frames.h"
#include "drawing/playback.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::UiHarness;

// A rate becomes 1/fps in single precision, then whole nanoseconds. For 12 the nearest float is
// about 0.0833333358, so the interval is 83,333,336 ns and not 83,333,333.
TEST(PlaybackInterval, OneOverTheRateInSinglePrecisionToTheNanosecond) {
    struct Case {
        float fps;
        std::chrono::nanoseconds interval;
    };
    // NaN compares false with any number, so a plain test for rates below 1 would let it through;
    // the last row holds it to the same 1 s as zero and negative rates.
    const Case cases[] = {
        {4.0f, 250ms},
        {12.0f, 83333336ns},
        {24.0f, 41666668ns}, // the single-precision 1/24, not 41 666 667
        {12.37f, 80840744ns},
        {1.0f, 1s},
        {0.5f, 1s}, // rates below 1 count as 1
        {0.0f, 1s},
        {-3.0f, 1s},
        {std::numeric_limits<float>::quiet_NaN(), 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(playback_interval(c.fps), c.interval);
    }
}

struct Playback : ::testing::Test {
    UiHarness ui;
    // Bound to the state that ui.start() returns, so ui has to be declared first: members are
    // initialised in declaration order.
    AppState& app = ui.start();

    // Grows the list to n frames and never shortens it. add_frame makes the new frame current and
    // asks for a repaint, so both are reset before the test goes on.
    void frames(std::size_t n) {
        while (app.frames.size() < n) add_frame(app);
        app.current_frame = 0;
        ui.fakes.repaint.requests.clear();
    }
    void step() {
        ui.fakes.repaint.requests.clear();
        playback_step(app);
    }
};

TEST_F(Playback, ToggleFlipsRestartsTheIntervalAndSaysSoInEnglish) {
    app.language = Language::Japanese;
    ui.fakes.clock.advance(5s);
    toggle_playback(app);
    EXPECT_TRUE(app.playing);
    EXPECT_EQ(app.playback_last_step, app.now());
    EXPECT_EQ(app.status_message, "Playback started.");
    ui.fakes.clock.advance(1s);
    toggle_playback(app);
    EXPECT_FALSE(app.playing);
    EXPECT_EQ(app.playback_last_step, app.now());
    EXPECT_EQ(app.status_message, "Playback stopped.");
}

TEST_F(Playback, StepsOncePerIntervalAndWrapsToTheFirstFrame) {
    frames(3);
    app.current_frame = 2;
    app.playback_fps = 12.0f;
    toggle_playback(app);
    ui.fakes.clock.advance(83ms);
    step();
    EXPECT_EQ(app.current_frame, 2u) << "83 ms is just short of 1/12 s";
    ui.fakes.clock.advance(1ms);
    step();
    EXPECT_EQ(app.current_frame, 0u) << "from the last frame to the first";
    step();
    EXPECT_EQ(app.current_frame, 0u) << "at most one step per displayed frame";
    ui.fakes.clock.advance(10s);
    step();
    EXPECT_EQ(app.current_frame, 1u) << "a long stall still takes one step, measured afresh from now";
    // Had the 10 s stall left a backlog, this step would move again; since the interval restarted
    // at the stalled step, 83 ms is short once more.
    ui.fakes.clock.advance(83ms);
    step();
    EXPECT_EQ(app.current_frame, 1u);
}

TEST_F(Playback, WakesWhenTheNextStepFallsDueAndNotBefore) {
    frames(2);
    app.playback_fps = 24.0f;
    toggle_playback(app);
    step();
    EXPECT_EQ(ui.fakes.repaint.requests, std::vector<Millis>{42ms}) << "41.67 ms rounded up";
    // 30 of the 41.67 ms are gone, leaving 11.67, which rounds up to 12. Rounding down would wake
    // the program before the step is due.
    ui.fakes.clock.advance(30ms);
    step();
    EXPECT_EQ(ui.fakes.repaint.requests, std::vector<Millis>{12ms});
    ui.fakes.clock.advance(12ms);
    step();
    EXPECT_EQ(app.current_frame, 1u);
    EXPECT_EQ(ui.fakes.repaint.requests, std::vector<Millis>{42ms}) << "the next interval starts at this step";

    toggle_playback(app);
    step();
    EXPECT_TRUE(ui.fakes.repaint.requests.empty()) << "stopped playback asks for nothing";
}

TEST_F(Playback, OneFrameWaitsWithoutRepaintsUntilASecondExists) {
    frames(1);
    toggle_playback(app);
    EXPECT_EQ(app.status_message, "Playback started.");
    // One second is enough at any rate, because rates below 1 count as 1.
    ui.fakes.clock.advance(1s);
    step();
    EXPECT_TRUE(app.playing);
    EXPECT_EQ(app.current_frame, 0u);
    EXPECT_TRUE(ui.fakes.repaint.requests.empty());
    add_frame(app); // F: the new frame is current
    app.current_frame = 0;
    // No time passes after the second frame arrives, so this step shows that waiting with one
    // frame didn't restart the interval.
    step();
    EXPECT_EQ(app.current_frame, 1u) << "the interval has long passed";
    EXPECT_EQ(ui.fakes.repaint.requests.size(), 1u);
}

TEST_F(Playback, ToggleTwiceWithinAnIntervalRestartsItFromTheSecondToggle) {
    frames(2);
    app.playback_fps = 4.0f;
    toggle_playback(app);
    ui.fakes.clock.advance(200ms);
    toggle_playback(app);
    toggle_playback(app);
    // This makes 400 ms since the first toggle but 200 ms since the last. Counting from the first
    // would already have passed the 250 ms of 4 fps; 50 ms more makes exactly 250, which counts as
    // due.
    ui.fakes.clock.advance(200ms);
    step();
    EXPECT_EQ(app.current_frame, 0u) << "only 200 ms since the last toggle";
    ui.fakes.clock.advance(50ms);
    step();
    EXPECT_EQ(app.current_frame, 1u);
}

TEST_F(Playback, StepMovesOnlyTheFrameIndex) {
    frames(6);
    ReferenceSessionTestHook::set_order(app.session, {0, 1, 2, 3, 4, 5});
    ReferenceSessionTestHook::set_position(app.session, 0);
    testing::HeldLoads().show(app.shown_reference, ui.fakes.textures, "a|1024");
    app.current_stroke = std::vector<StrokePoint>{{0.5f, 0.5f, 0.01f, false}};
    app.dirty_rect_valid = true;
    toggle_playback(app);
    ui.fakes.clock.advance(1s);
    step();
    EXPECT_EQ(app.current_frame, 1u);
    EXPECT_EQ(app.session.reference_position(), 0u) << "playback leaves the reference alone";
    EXPECT_EQ(app.shown_reference.shown_reference_key(), "a|1024");
    EXPECT_TRUE(app.current_stroke);
    EXPECT_TRUE(app.dirty_rect_valid);
}

// Through the whole update: the S key starts it, the fake clock drives it, and each displayed frame
// asks for the wake of the next step only.
TEST(PlaybackInUpdate, SKeyPlaysAtTheChosenRate) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    for (int i = 0; i < 3; ++i) add_frame(app);
    app.current_frame = 0;
    app.playback_fps = 4.0f;
    ui.frames(2);
    ui.key(Key::S);
    ASSERT_TRUE(app.playing);
    std::vector<std::uint64_t> seen;
    for (int i = 0; i < 8; ++i) {
        ui.fakes.clock.advance(125ms);
        ui.fakes.repaint.requests.clear();
        ui.frame();
        seen.push_back(app.current_frame);
    }
    // Two displayed frames of 125 ms make one 250 ms step, so the index changes on every second
    // entry. The fourth step, at 1 s, wraps from frame 3 to 0.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    ui.key(Key::S);
    EXPECT_FALSE(app.playing);
}

} // namespace
} // namespace tindrel
