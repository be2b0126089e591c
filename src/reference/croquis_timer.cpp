#include "reference/croquis_timer.h"

#include <algorithm>
#include <chrono>

namespace tindrel {

namespace {

Instant after_seconds(Instant now, double seconds) {
    return now + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

void CroquisTimer::start_up(Instant now) { timer_deadline = now; }

void CroquisTimer::pause(Instant now) {
    const float left = std::chrono::duration<float>(timer_deadline - now).count();
    paused_remaining_secs = std::max(left, 0.0f);
    timer_running = false;
    waiting_for_reference = false;
    next_phase = TimerPhase::None;
}

void CroquisTimer::resume(Instant now) {
    timer_running = true;
    timer_deadline = after_seconds(now, std::max(paused_remaining_secs, MIN_RESUMED_SECS));
}

bool CroquisTimer::start(Instant now, std::uint32_t interval_secs) {
    const bool afresh = session_started || session_finished;
    const bool with_interval = interval_secs > 0;
    timer_running = true;
    session_started = true;
    waiting_for_reference = true;
    next_phase = with_interval ? TimerPhase::Interval : TimerPhase::Pose;
    timer_in_interval = with_interval;
    timer_deadline = now + WAIT_HORIZON;
    session_finished = false;
    paused_remaining_secs = 0.0f;
    return afresh;
}

void CroquisTimer::stop(Instant now, std::uint32_t interval_secs) {
    timer_running = false;
    session_started = false;
    session_finished = false;
    paused_remaining_secs = 0.0f;
    waiting_for_reference = false;
    next_phase = TimerPhase::None;
    timer_in_interval = interval_secs > 0;
    timer_deadline = now;
}

void CroquisTimer::end_wait(Instant now, std::uint32_t pose_secs, std::uint32_t interval_secs) {
    waiting_for_reference = false;
    const TimerPhase phase = next_phase;
    next_phase = TimerPhase::None;
    timer_in_interval = phase == TimerPhase::Interval;
    timer_deadline = after_seconds(now, phase == TimerPhase::Interval ? interval_secs : pose_secs);
}

void CroquisTimer::keep_waiting(Instant now) { timer_deadline = now + WAIT_HORIZON; }

void CroquisTimer::end_interval(Instant now, bool reference_ready, std::uint32_t pose_secs) {
    if (reference_ready) {
        waiting_for_reference = false;
        timer_in_interval = false;
        timer_deadline = after_seconds(now, pose_secs);
    } else {
        waiting_for_reference = true;
        next_phase = TimerPhase::Pose;
        keep_waiting(now);
    }
}

void CroquisTimer::next_pose(Instant now, std::uint32_t pose_secs, std::uint32_t interval_secs) {
    if (interval_secs > 0) {
        timer_in_interval = true;
        timer_deadline = after_seconds(now, interval_secs);
    } else {
        timer_deadline = after_seconds(now, pose_secs);
    }
}

void CroquisTimer::finish() {
    session_finished = true;
    timer_running = false;
}

void CroquisTimer::wait_for_build() { waiting_for_reference = true; }

void CroquisTimer::stop_waiting() { waiting_for_reference = false; }

void CroquisTimer::list_ready() {
    waiting_for_reference = false;
    next_phase = TimerPhase::None;
    session_finished = false;
}

void CroquisTimer::reference_shown() {
    if (timer_running) return;
    waiting_for_reference = false;
    next_phase = TimerPhase::None;
}

} // namespace tindrel
