// Stand-in until the croquis timer lands.
#include "reference/croquis_timer.h"

#include "reference/library.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

void toggle_croquis_timer(AppState&) {}

void stop_croquis_timer(AppState& app) {
    app.timer_running = false;
    app.session_started = false;
    app.session_finished = false;
    app.paused_remaining_secs = 0.0f;
    app.waiting_for_reference = false;
    app.next_phase = TimerPhase::None;
    app.timer_in_interval = app.interval_duration_secs > 0;
    app.timer_deadline = app.now();
    app.reference_position = 0;
    clear_shown_reference(app);
    app.status_message = tr(app.language, "Croquis timer stopped.", "クロッキータイマーを停止しました。");
}

void tick_croquis_timer(AppState& app) {
    if (app.timer_running) app.request_repaint(Millis(50));
}

} // namespace tindrel
