// Stand-in until frame playback lands: playing flips, nothing advances yet.
#include "drawing/playback.h"

#include "shell/app_state.h"

namespace tindrel {

void toggle_playback(AppState& app) {
    app.playing = !app.playing;
    app.playback_last_step = app.now();
}

void playback_step(AppState&) {
    // Nothing advances yet, so nothing needs drawing: a playing flag alone asks for no repaint.
}

} // namespace tindrel
