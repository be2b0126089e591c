// The croquis timer's record on its own: no application state, no window, no clock but the instants given.
#include <gtest/gtest.h>

#include "reference/croquis_timer.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;

// An arbitrary instant that isn't the clock's zero. The expected deadlines below are offsets from
// it, so they can be checked by adding the seconds given.
const Instant T0 = Instant(std::chrono::hours(3));

// A timer in its first pose of 30 s, started at T0 with an interval of 3 s that has ended.
CroquisTimer in_pose() {
    // The calls follow the order of a session: a start waits, the end of the wait begins the
    // interval, and the end of the interval begins the pose.
    CroquisTimer timer;
    timer.start_up(T0);
    (void)timer.start(T0, 3);
    // The start named an interval, so ending the wait runs that first: 3 s from T0, with the 30 s
    // pose still to come.
    timer.end_wait(T0, 30, 3);
    // `true` says the reference is already showing, so the pose begins without another wait and
    // its deadline is T0 + 3 s + 30 s = T0 + 33 s.
    timer.end_interval(T0 + 3s, true, 30);
    return timer;
}

// The pose of in_pose() ends at T0 + 33 s. Pausing at T0 + 20.66 s leaves 12.34 s and pausing at
// T0 + 32.99 s leaves 0.01 s, while T0 + 34 s is a second too late and must give 0, not -1.
TEST(CroquisTimer, PauseKeepsWhatWasLeftAndResumeGivesItBack) {
    struct Case {
        const char* name;
        Instant paused_at;
        float left;
        bool resumable;
        // Left empty in the row that can't resume, because the loop skips that check.
        Instant deadline_after_resume; // resumed at T0 + 40 s
    };
    const Instant resumed_at = T0 + 40s;
    const Case cases[] = {
        {"12.34 s left", T0 + 3s + 17660ms, 12.34f, true, resumed_at + 12340ms},
        {"0.01 s left: at least 0.05 s", T0 + 3s + 29990ms, 0.01f, true, resumed_at + 50ms},
        {"the deadline passed: nothing left, Enter starts anew", T0 + 3s + 31s, 0.0f, false, {}},
    };
    for (const Case& c : cases) {
        CroquisTimer timer = in_pose();
        timer.pause(c.paused_at);
        EXPECT_FALSE(timer.timer_running()) << c.name;
        EXPECT_TRUE(timer.paused()) << c.name;
        // The time left is compared as a float, so a small tolerance stands in for equality; 12.34
        // has no exact binary form.
        EXPECT_NEAR(timer.paused_remaining_secs(), c.left, 1e-4f) << c.name;
        EXPECT_EQ(timer.resumable(), c.resumable) << c.name;
        if (!c.resumable) continue;
        timer.resume(resumed_at);
        EXPECT_TRUE(timer.timer_running()) << c.name;
        EXPECT_FALSE(timer.timer_in_interval()) << c.name << ": the paused phase goes on";
        // What was left passes through seconds in floating point on its way to the new deadline,
        // so the two instants may differ by a rounding error; 10 microseconds are allowed.
        EXPECT_NEAR(std::chrono::duration<double>(timer.timer_deadline() - c.deadline_after_resume).count(), 0.0, 1e-5)
            << c.name;
    }
}

TEST(CroquisTimer, AStartWaitsForItsFirstPhaseAndSaysWhenFramesStartAfresh) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each brings a new timer into the state that the start then meets.
        void (*before)(CroquisTimer&);
        std::uint32_t interval;
        bool afresh;
    };
    const Case cases[] = {
        {"the first start", [](CroquisTimer&) {}, 3, false},
        {"after a stop", [](CroquisTimer& t) { t.stop(T0, 3); }, 0, false},
        {"while paused", [](CroquisTimer& t) { (void)t.start(T0, 3), t.pause(T0); }, 3, true},
        {"after the end", [](CroquisTimer& t) { (void)t.start(T0, 3), t.finish(); }, 0, true},
    };
    for (const Case& c : cases) {
        CroquisTimer timer;
        c.before(timer);
        // The result is true only when the start replaces a session that was paused or had
        // finished. A new timer and a stopped one both give false.
        EXPECT_EQ(timer.start(T0 + 1s, c.interval), c.afresh) << c.name;
        // An interval of 0 means there is none, so the first phase to wait for is the pose itself.
        // The timer already counts as in the interval while it still waits for it.
        EXPECT_EQ(timer.next_phase(), c.interval ? TimerPhase::Interval : TimerPhase::Pose) << c.name;
        EXPECT_EQ(timer.timer_in_interval(), c.interval > 0) << c.name;
    }

    // Every start runs and waits for its first reference; what the session before left goes.
    CroquisTimer timer;
    (void)timer.start(T0, 3);
    // Pausing during the wait keeps the time up to the wait's far deadline. The assertion makes
    // sure there is something to clear, or the zero expected after the next start would prove
    // nothing.
    timer.pause(T0);
    ASSERT_GT(timer.paused_remaining_secs(), 0.0f);
    (void)timer.start(T0 + 1s, 3);
    EXPECT_EQ(timer.paused_remaining_secs(), 0.0f) << "the time a pause kept";
    timer.finish();
    (void)timer.start(T0 + 2s, 3);
    EXPECT_FALSE(timer.session_finished()) << "the end";
    EXPECT_TRUE(timer.timer_running());
    EXPECT_TRUE(timer.session_started());
    EXPECT_TRUE(timer.waiting_for_reference());
    // A waiting timer has no phase length to count down yet, so its deadline is simply
    // WAIT_HORIZON past the instant of the start.
    EXPECT_EQ(timer.timer_deadline(), T0 + 2s + WAIT_HORIZON);
}

TEST(CroquisTimer, PhasesFollowEachOther) {
    CroquisTimer timer;
    (void)timer.start(T0, 3);
    // Each call pushes the deadline on from the instant given, so a long wait doesn't run out as
    // if it were a phase.
    timer.keep_waiting(T0 + 100ms);
    EXPECT_EQ(timer.timer_deadline(), T0 + 100ms + WAIT_HORIZON);
    // The interval counts from the end of the wait, not from the start: 200 ms + 3 s = 3200 ms.
    timer.end_wait(T0 + 200ms, 30, 3);
    EXPECT_FALSE(timer.waiting_for_reference());
    EXPECT_EQ(timer.next_phase(), TimerPhase::None);
    EXPECT_TRUE(timer.interval_running());
    EXPECT_EQ(timer.timer_deadline(), T0 + 3200ms);

    // The interval ends before its reference shows: the timer waits for it, then the pose runs.
    timer.end_interval(T0 + 3200ms, false, 30);
    EXPECT_TRUE(timer.waiting_for_reference());
    EXPECT_EQ(timer.next_phase(), TimerPhase::Pose);
    EXPECT_EQ(timer.timer_deadline(), T0 + 3200ms + WAIT_HORIZON);
    // The 0.8 s spent waiting is not taken from the pose, which gets its full 30 s from T0 + 4 s.
    timer.end_wait(T0 + 4s, 30, 3);
    EXPECT_FALSE(timer.timer_in_interval());
    EXPECT_EQ(timer.timer_deadline(), T0 + 34s);

    timer.next_pose(T0 + 34s, 30, 3);
    EXPECT_TRUE(timer.timer_in_interval());
    EXPECT_EQ(timer.timer_deadline(), T0 + 37s);
    timer.end_interval(T0 + 37s, true, 30);
    EXPECT_FALSE(timer.timer_in_interval());
    EXPECT_EQ(timer.timer_deadline(), T0 + 67s);
    timer.next_pose(T0 + 67s, 30, 0);
    EXPECT_FALSE(timer.timer_in_interval()) << "no interval: the next pose at once";
    EXPECT_EQ(timer.timer_deadline(), T0 + 97s);

    timer.finish();
    EXPECT_FALSE(timer.timer_running());
    EXPECT_TRUE(timer.session_finished());
    EXPECT_FALSE(timer.paused());
    EXPECT_FALSE(timer.resumable());

    // Stopping leaves no time to run: the deadline is the instant of the stop. The interval is
    // passed so that the idle timer can already tell which phase the next start begins with.
    timer.stop(T0 + 100s, 3);
    EXPECT_FALSE(timer.active());
    EXPECT_FALSE(timer.session_finished());
    EXPECT_TRUE(timer.timer_in_interval()) << "the next start's first phase, as the caption shows it";
    EXPECT_EQ(timer.timer_deadline(), T0 + 100s);
}

// Events from outside the timer have different effects by state: a shown reference leaves a
// running timer's wait alone, but ends the wait of a paused one.
TEST(CroquisTimer, WhatOthersTellTheWait) {
    CroquisTimer timer = in_pose();
    timer.wait_for_build();
    EXPECT_TRUE(timer.waiting_for_reference()) << "a Small build holds the pose";
    timer.reference_shown();
    EXPECT_TRUE(timer.waiting_for_reference()) << "while it runs, the timer's own wait decides";
    timer.stop_waiting();
    EXPECT_FALSE(timer.waiting_for_reference());

    timer.pause(T0 + 10s);
    timer.wait_for_build();
    timer.reference_shown();
    EXPECT_FALSE(timer.waiting_for_reference()) << "stopped or paused, a shown reference ends the wait";
    EXPECT_EQ(timer.next_phase(), TimerPhase::None);

    // A finished session can still be made to wait by a build. The new list must clear both that
    // wait and the finished mark.
    timer.finish();
    timer.wait_for_build();
    timer.list_ready();
    EXPECT_FALSE(timer.waiting_for_reference());
    EXPECT_FALSE(timer.session_finished()) << "a new list ends the finished session";
}

} // namespace
} // namespace tindrel
