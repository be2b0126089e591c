/*
 * Keeps the phase, deadline and flags of a croquis session, with the time passed in by the caller.
 * start() opens a wait for the reference, end_wait() begins the phase held in next_phase_, and
 * end_interval() and next_pose() then alternate until finish() or stop(). Nothing here fires by
 * itself: the tick compares the deadline with the time and calls the next step.
 */
#include "reference/croquis_timer.h"

#include <algorithm>
#include <chrono>

namespace tindrel {

namespace {

Instant after_seconds(Instant now, double seconds) {
    return now + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

void CroquisTimer::start_up(Instant now) { timer_deadline_ = now; }

// timer_in_interval_ is kept, so resume() continues the same phase with the time left. A deadline
// already passed stores 0, not a negative time.
void CroquisTimer::pause(Instant now) {
    const float left = std::chrono::duration<float>(timer_deadline_ - now).count();
    paused_remaining_secs_ = std::max(left, 0.0f);
    timer_running_ = false;
    waiting_for_reference_ = false;
    next_phase_ = TimerPhase::None;
}

void CroquisTimer::resume(Instant now) {
    timer_running_ = true;
    timer_deadline_ = after_seconds(now, std::max(paused_remaining_secs_, MIN_RESUMED_SECS));
}

bool CroquisTimer::start(Instant now, std::uint32_t interval_secs) {
    // Read before the flags below are overwritten. True tells the caller to reset the frames;
    // after stop() both flags are false, so the next start keeps them.
    const bool afresh = session_started_ || session_finished_;
    const bool with_interval = interval_secs > 0;
    timer_running_ = true;
    session_started_ = true;
    waiting_for_reference_ = true;
    next_phase_ = with_interval ? TimerPhase::Interval : TimerPhase::Pose;
    timer_in_interval_ = with_interval;
    // A provisional deadline: the phase's real length is counted only from end_wait().
    timer_deadline_ = now + WAIT_HORIZON;
    session_finished_ = false;
    paused_remaining_secs_ = 0.0f;
    return afresh;
}

void CroquisTimer::stop(Instant now, std::uint32_t interval_secs) {
    timer_running_ = false;
    session_started_ = false;
    session_finished_ = false;
    paused_remaining_secs_ = 0.0f;
    waiting_for_reference_ = false;
    next_phase_ = TimerPhase::None;
    timer_in_interval_ = interval_secs > 0;
    timer_deadline_ = now;
}

void CroquisTimer::end_wait(Instant now, std::uint32_t pose_secs, std::uint32_t interval_secs) {
    waiting_for_reference_ = false;
    // Copied before it is cleared. Interval with 3 seconds ends at now + 3; Pose, and also None,
    // takes the pose length.
    const TimerPhase phase = next_phase_;
    next_phase_ = TimerPhase::None;
    timer_in_interval_ = phase == TimerPhase::Interval;
    timer_deadline_ = after_seconds(now, phase == TimerPhase::Interval ? interval_secs : pose_secs);
}

// Called on each waiting tick, this keeps pushing the deadline ahead, so a wait doesn't run out.
void CroquisTimer::keep_waiting(Instant now) { timer_deadline_ = now + WAIT_HORIZON; }

void CroquisTimer::end_interval(Instant now, bool reference_ready, std::uint32_t pose_secs) {
    if (reference_ready) {
        waiting_for_reference_ = false;
        timer_in_interval_ = false;
        timer_deadline_ = after_seconds(now, pose_secs);
    } else {
        // timer_in_interval_ stays true through this wait; end_wait() clears it when the pose
        // begins.
        waiting_for_reference_ = true;
        next_phase_ = TimerPhase::Pose;
        keep_waiting(now);
    }
}

void CroquisTimer::next_pose(Instant now, std::uint32_t pose_secs, std::uint32_t interval_secs) {
    if (interval_secs > 0) {
        timer_in_interval_ = true;
        timer_deadline_ = after_seconds(now, interval_secs);
    } else {
        // timer_in_interval_ isn't touched here: the tick ends a pose only while it is already
        // false.
        timer_deadline_ = after_seconds(now, pose_secs);
    }
}

void CroquisTimer::finish() {
    session_finished_ = true;
    timer_running_ = false;
}

// The deadline and next_phase_ stay as they are, so the phase that was running can go on after the
// build.
void CroquisTimer::wait_for_build() { waiting_for_reference_ = true; }

void CroquisTimer::stop_waiting() { waiting_for_reference_ = false; }

void CroquisTimer::list_ready() {
    waiting_for_reference_ = false;
    next_phase_ = TimerPhase::None;
    session_finished_ = false;
}

void CroquisTimer::reference_shown() {
    // While the timer runs, the tick must end the wait through end_wait(). Clearing next_phase_
    // here would lose a pending interval and leave the provisional deadline in force.
    if (timer_running_) return;
    waiting_for_reference_ = false;
    next_phase_ = TimerPhase::None;
}

} // namespace tindrel
