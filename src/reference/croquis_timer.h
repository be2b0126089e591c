#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "settings/enums.h"

namespace tindrel {

// How far each failed look for the reference pushes the deadline, and how often a running timer asks
// for a frame (the caption's tenths of a second count down without input).
constexpr Millis WAIT_HORIZON{250};
constexpr Millis TICK_REPAINT{50};
// A resumed phase gets at least this long, so a pause at the last moment still shows its end.
constexpr float MIN_RESUMED_SECS = 0.05f;

// The croquis timer's state: whether it runs, the phase, the wait for the reference and the deadline.
// Its state is read anywhere, under the names of its fields; only the operations below change it, and
// nothing assigns a whole timer over the application's. Phase lengths are whole seconds from the
// settings, passed in where a phase begins; "now" is the monotonic clock.
class CroquisTimer {
public:
    CroquisTimer() = default;
    CroquisTimer(const CroquisTimer&) = default;
    CroquisTimer& operator=(const CroquisTimer&) = delete;
    CroquisTimer& operator=(CroquisTimer&&) = delete;

    // --- What it shows ---
    // The timer counts down (false while paused, stopped or after the end).
    bool timer_running() const { return timer_running_; }
    // The phase that runs, or ran when the timer was paused, is the interval.
    bool timer_in_interval() const { return timer_in_interval_; }
    // A session was started and not stopped since.
    bool session_started() const { return session_started_; }
    // The session ran through its last pose.
    bool session_finished() const { return session_finished_; }
    // The timer waits until the current reference is shown; also set while a Small build runs.
    bool waiting_for_reference() const { return waiting_for_reference_; }
    // The phase to enter when the wait ends.
    TimerPhase next_phase() const { return next_phase_; }
    // End of the running phase; during a wait, WAIT_HORIZON after the last look.
    Instant timer_deadline() const { return timer_deadline_; }
    // Seconds that were left when the timer was paused.
    float paused_remaining_secs() const { return paused_remaining_secs_; }

    // Paused: started, not running, not finished.
    bool paused() const { return session_started_ && !timer_running_ && !session_finished_; }
    // A session is under way or paused (what Stop applies to).
    bool active() const { return timer_running_ || session_started_; }
    // The interval is counting down now.
    bool interval_running() const { return timer_running_ && timer_in_interval_; }
    // Enter resumes rather than starting anew.
    bool resumable() const {
        return !timer_running_ && session_started_ && !session_finished_ && paused_remaining_secs_ > 0.0f;
    }

    // --- Operations ---
    // The deadline before any session: the start-up time.
    void start_up(Instant now);
    void pause(Instant now);
    void resume(Instant now);
    // A new session waits for its first reference, then enters the interval (when there is one) or the
    // pose. Returns whether a session had started or finished before, so its frames are to be reset.
    bool start(Instant now, std::uint32_t interval_secs);
    // Ends the session; the next start begins afresh.
    void stop(Instant now, std::uint32_t interval_secs);

    // The reference is shown (or failed for good): the phase the wait was for begins.
    void end_wait(Instant now, std::uint32_t pose_secs, std::uint32_t interval_secs);
    // Not yet: look again within WAIT_HORIZON.
    void keep_waiting(Instant now);
    // The interval is over: with its reference there, the pose begins; without, the timer waits for it.
    void end_interval(Instant now, bool reference_ready, std::uint32_t pose_secs);
    // A pose ended and a next one follows: its interval (when there is one) or itself begins.
    void next_pose(Instant now, std::uint32_t pose_secs, std::uint32_t interval_secs);
    // The last pose ended.
    void finish();

    // What others tell the wait. A Small build started: the timer waits for it.
    void wait_for_build();
    // The wait ends without entering its phase (a build failed or was abandoned, a reference with a Small
    // copy failed to decode); the phase that timer_in_interval marks goes on within WAIT_HORIZON.
    void stop_waiting();
    // A new list is ready: the wait ends without a phase, and a finished session is over.
    void list_ready();
    // A reference was shown; while the timer runs its own wait decides.
    void reference_shown();

private:
    bool timer_running_ = false;
    bool timer_in_interval_ = false;
    bool session_started_ = false;
    bool session_finished_ = false;
    bool waiting_for_reference_ = false;
    TimerPhase next_phase_ = TimerPhase::None;
    Instant timer_deadline_{};
    float paused_remaining_secs_ = 0.0f;
};

} // namespace tindrel
