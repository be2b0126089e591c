#pragma once

namespace tindrel {

struct AppState;

void toggle_croquis_timer(AppState& app);
void stop_croquis_timer(AppState& app);
void tick_croquis_timer(AppState& app);

} // namespace tindrel
