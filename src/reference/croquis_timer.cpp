// Stand-in until the croquis timer lands.
#include "reference/croquis_timer.h"

#include "shell/app_state.h"

namespace tindrel {

void toggle_croquis_timer(AppState&) {}

void tick_croquis_timer(AppState& app) {
    if (app.timer_running) app.request_repaint(Millis(50));
}

} // namespace tindrel
