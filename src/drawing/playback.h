#pragma once

namespace tindrel {

struct AppState;

void toggle_playback(AppState& app);
// The playback step of the per-frame update.
void playback_step(AppState& app);

} // namespace tindrel
