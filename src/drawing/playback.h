#pragma once
#include <chrono>

namespace tindrel {

struct AppState;

// The rates the frame-rate slider offers.
constexpr float MIN_PLAYBACK_FPS = 4.0f;
constexpr float MAX_PLAYBACK_FPS = 24.0f;

// The time between two playback steps at this rate: one over the rate (at least 1 fps; a rate that is
// not a number counts as 1), taken in single precision and rounded to the nanosecond.
std::chrono::nanoseconds playback_interval(float fps);

// Starts or stops playback; the S key and the Play/Pause button both call it.
void toggle_playback(AppState& app);

// The playback step of the per-frame update: while playing with at least two frames, advances to the
// next frame (wrapping) once the interval since the last step has passed, and asks to be woken when the
// next step falls due.
void playback_step(AppState& app);

} // namespace tindrel
