#include "drawing/playback.h"

#include <algorithm>
#include <cmath>

#include "shell/app_state.h"

namespace tindrel {

std::chrono::nanoseconds playback_interval(float fps) {
    const float rate = std::isnan(fps) ? 1.0f : std::max(fps, 1.0f);
    const float seconds = 1.0f / rate;
    return std::chrono::nanoseconds(std::llround(static_cast<double>(seconds) * 1e9));
}

void toggle_playback(AppState& app) {
    app.playing = !app.playing;
    app.playback_last_step = app.now();
    app.status_message = app.playing ? "Playback started." : "Playback stopped.";
}

void playback_step(AppState& app) {
    if (!app.playing || app.frames.size() < 2) return;
    const auto interval = playback_interval(app.playback_fps);
    const Instant now = app.now();
    if (now - app.playback_last_step >= interval) {
        app.current_frame = (app.current_frame + 1) % app.frames.size();
        app.playback_last_step = now;
    }
    // Wake exactly when the next step falls due, rounded up so the wake never comes early; nothing else
    // keeps the window drawing during playback.
    const auto left = app.playback_last_step + interval - now;
    app.request_repaint(std::chrono::ceil<Millis>(left));
}

} // namespace tindrel
