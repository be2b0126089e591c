// Stand-in until frame playback lands: playing flips, nothing advances yet.
#include "drawing/playback.h"

#include "shell/app_state.h"

namespace tindrel {

void toggle_playback(AppState& app) {
    app.playing = !app.playing;
    app.playback_last_step = app.now();
}

void playback_step(AppState& app) {
    if (app.playing && app.frames.size() >= 2) app.request_repaint(Millis(4));
}

} // namespace tindrel
