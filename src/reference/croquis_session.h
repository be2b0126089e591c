#pragma once
#include "reference/croquis_timer.h"

namespace tindrel {

struct AppState;

// Enter and the settings panel's timer button: pauses a running timer, resumes a paused one with time
// left, and otherwise starts a new session.
void toggle_croquis_timer(AppState& app);
// Ends the session; the frames stay as they are.
void stop_croquis_timer(AppState& app);
// Once per frame while the timer runs: waits for the reference, ends phases, and at the end of a pose
// commits the stroke, moves to the next reference and adds the next frame.
void tick_croquis_timer(AppState& app);

} // namespace tindrel
