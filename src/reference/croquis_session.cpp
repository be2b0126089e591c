// A croquis session over the whole program: the timer's record steps with the reference session, the
// shown reference, the frames, the status and the bell.
#include "reference/croquis_session.h"

#include <chrono>
#include <optional>
#include <utility>

#include "drawing/canvas_input.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "reference/library.h"
#include "reference/loading.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

constexpr Millis POSE_END_VEIL{180};

// A frame every 50 ms for the caption, and an update exactly at the running deadline, so a phase ends
// on time with an idle mouse and nothing runs between the two. Only the deadline wakes a minimised
// window: its caption is not seen, its pose end is heard.
void request_tick_repaint(AppState& app, Instant now) {
    app.request_redraw(TICK_REPAINT);
    if (app.timer.timer_deadline() > now) app.request_repaint(std::chrono::ceil<Millis>(app.timer.timer_deadline() - now));
}

void set_waiting_status(AppState& app) {
    if (!app.session.converting() && current_reference_has_small_copy(app))
        app.status_message = tr(app.language, "Loading reference image...", "参照画像を読み込み中です…");
    else
        app.status_message = tr(app.language, "Preparing reference image...", "参照画像を変換中です…");
}

// The current entry could not be loaded, from its Small copy or from its source. Waiting for it would
// hold the session for good (every look loads it again and fails again), so the phase goes on without
// it, the error showing.
bool current_reference_failed(const AppState& app) {
    const fs::path* source = current_reference_source(app);
    return source && app.shown_reference.failed(reference_key(*source, app.reference_cache_max_dim));
}

void reset_frames_for_new_session(AppState& app) {
    BitmapFrame frame = new_bitmap_frame(1);
    if (app.red_layer_enabled) frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (app.blue_layer_enabled) frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    app.frames.clear();
    app.frames.push_back(std::move(frame));
    app.frame_textures.clear();
    app.frame_textures.push_back(FrameTextureSlot{std::nullopt, true});
    app.current_frame = 0;
    app.current_stroke.reset();
    app.lasso_points.reset();
    app.dirty_rect_valid = false;
    app.erase_active = false;
    app.scrub_active = false;
    app.resize_mode = 2; // none
}

void start(AppState& app, Instant now) {
    std::optional<fs::path> remembered;
    if (const fs::path* source = current_reference_source(app)) remembered = *source;

    if (app.timer.start(now, app.interval_duration_secs)) reset_frames_for_new_session(app);

    build_reference_order(app);
    // The reference on screen before the start was already seen: begin with the first one that differs.
    if (remembered) app.session.skip_past(*remembered);
    clear_shown_reference(app);
    app.status_message = tr(app.language, "Preparing reference image...", "参照画像を準備しています…");
}

// Step 1 of the tick: the timer waits until the current reference is shown.
void tick_waiting(AppState& app, Instant now) {
    const bool building = app.session.build_running();
    poll_background_jobs(app);
    // A Small build that ended in this poll ended the wait itself (its list is ready, or it failed). The
    // phase it held goes on to its deadline, at most WAIT_HORIZON after the last look, rather than
    // starting again in full: a pose ends with its own drawing, a failed build's pose ends the session.
    if (building && !app.session.build_running() && !app.timer.waiting_for_reference()) {
        request_tick_repaint(app, now);
        return;
    }
    const bool ready_list = !app.session.build_running() && !app.session.reference_paths().empty();
    const bool shown = is_current_reference_shown(app);
    if (ready_list && (shown || current_reference_failed(app))) {
        app.timer.end_wait(now, app.pose_duration_secs, app.interval_duration_secs);
        // A failed reference keeps its error as the status.
        if (shown) app.status_message = tr(app.language, "Croquis timer started.", "クロッキータイマーを開始しました。");
    } else {
        app.timer.keep_waiting(now);
        set_waiting_status(app);
    }
    request_tick_repaint(app, now);
}

void end_interval(AppState& app, Instant now) {
    const bool ready = is_current_reference_shown(app) || current_reference_failed(app);
    app.timer.end_interval(now, ready, app.pose_duration_secs);
    if (!ready) {
        poll_background_jobs(app);
        set_waiting_status(app);
    }
    request_tick_repaint(app, now);
}

void end_pose(AppState& app, Instant now) {
    app.pose_end_flash_until = now + POSE_END_VEIL;

    commit_current_stroke(app, "Drew a point on frame {}.", "フレーム {} に点を描きました。");
    app.dirty_rect_valid = false;

    const bool goes_on = app.session.advance();
    const std::uint64_t advanced = app.session.reference_position();
    if (!goes_on) {
        app.timer.finish();
        std::optional<std::string> on_screen;
        if (const fs::path* source = current_reference_source(app))
            on_screen = reference_key(*source, app.reference_cache_max_dim);
        app.shown_reference.end_session(std::move(on_screen));
        app.status_message = tr(app.language, "Croquis finished. End.", "クロッキー終了。End。");
    }

    app.services.system->bell();
    if (!goes_on) {
        app.services.system->bell();
        return;
    }

    // The pairing of the new frame may select another position, which drops the prefetch; carried over,
    // it still shows the next pose's reference at once when the session stays at the advance.
    CarriedPrefetch carried = app.shown_reference.leave_for_next_pose();
    add_frame(app);
    // The new frame's pairing must not take the session back: after a start that skipped the reference
    // already on screen, the pairing would give the next pose the reference of the pose just drawn.
    if (app.session.reference_position() < advanced) select_reference(app, advanced);
    if (app.session.reference_position() == advanced) app.shown_reference.take_back(std::move(carried));

    app.timer.next_pose(now, app.pose_duration_secs, app.interval_duration_secs);
    request_tick_repaint(app, now);
}

} // namespace

void toggle_croquis_timer(AppState& app) {
    const Instant now = app.now();
    if (app.timer.timer_running()) {
        app.timer.pause(now);
        app.status_message = tr(app.language, "Croquis timer paused.", "クロッキータイマーを一時停止しました。");
    } else if (app.timer.resumable()) {
        app.timer.resume(now);
        app.status_message = tr(app.language, "Croquis timer resumed.", "クロッキータイマーを再開しました。");
    } else {
        start(app, now);
    }
}

void stop_croquis_timer(AppState& app) {
    app.timer.stop(app.now(), app.interval_duration_secs);
    app.session.rewind();
    clear_shown_reference(app);
    app.status_message = tr(app.language, "Croquis timer stopped.", "クロッキータイマーを停止しました。");
}

void tick_croquis_timer(AppState& app) {
    const Instant now = app.now();
    if (app.timer.waiting_for_reference()) {
        tick_waiting(app, now);
        return;
    }
    if (now < app.timer.timer_deadline()) {
        request_tick_repaint(app, now);
        return;
    }
    if (app.timer.timer_in_interval())
        end_interval(app, now);
    else
        end_pose(app, now);
}

} // namespace tindrel
