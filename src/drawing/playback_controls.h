#pragma once

namespace tindrel {

struct AppState;

// The Play/Pause button with the given text, then the frame-rate slider.
void playback_controls(AppState& app, const char* button_text);

} // namespace tindrel
