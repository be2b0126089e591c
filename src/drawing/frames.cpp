#include "drawing/frames.h"

#include <algorithm>
#include <string>

#include "drawing/raster.h"
#include "platform/text.h"
#include "reference/library.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace {

BitmapFrame& current_frame_of(AppState& app) { return app.frames[app.current_frame]; }

// Marks every texture slot stale. The current frame's picture changes at once, so it also asks for a
// repaint: otherwise the change would only show after the next input event.
void mark_all_textures_dirty(AppState& app) {
    for (FrameTextureSlot& slot : app.frame_textures) slot.dirty = true;
    if (app.current_frame < app.frame_textures.size()) app.request_repaint(Millis(0));
}

} // namespace

void pair_reference_with_frame(AppState& app) {
    const ReferenceSession& session = app.session;
    if (session.reference_order().empty()) return;
    std::uint64_t p = std::min<std::uint64_t>(session.reference_order().size() - 1, app.current_frame);
    if (p != session.reference_position()) select_reference(app, p);
}

void add_frame(AppState& app) {
    const std::uint64_t n = app.frames.size();
    BitmapFrame frame = new_bitmap_frame(n + 1);
    if (app.red_layer_enabled) frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (app.blue_layer_enabled) frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    app.frames.push_back(std::move(frame));
    app.frame_textures.push_back(FrameTextureSlot{std::nullopt, true});
    app.current_frame = n;
    // The new frame is current and its slot is dirty: show it without waiting for input.
    app.request_repaint(Millis(0));

    pair_reference_with_frame(app);

    app.status_message = fill_placeholder(tr(app.language, "Added frame {}.", "フレーム {} を追加しました。"),
                                          std::to_string(app.current_frame + 1));
}

// A colour switched on starts empty on every frame. A missing layer reads as empty wherever layers are
// combined and is made by the first ink that goes into it (active_ink_layer), so switching on only drops
// what an earlier session left: a long drawing doesn't have to find, and wait for, hundreds of megabytes
// of zeros at once.
void enable_red_layer(AppState& app) {
    if (app.red_layer_enabled) return;
    app.red_layer_enabled = true;
    for (BitmapFrame& frame : app.frames) frame.red.reset();
    mark_all_textures_dirty(app);
}

void enable_blue_layer(AppState& app) {
    if (app.blue_layer_enabled) return;
    app.blue_layer_enabled = true;
    for (BitmapFrame& frame : app.frames) frame.blue.reset();
    mark_all_textures_dirty(app);
}

void disable_color_layers(AppState& app, bool red, bool blue) {
    if (red) app.red_layer_enabled = false;
    if (blue) app.blue_layer_enabled = false;
    for (BitmapFrame& frame : app.frames) {
        if (red) frame.red.reset();
        if (blue) frame.blue.reset();
    }
    mark_all_textures_dirty(app);
}

BitmapLayer& active_ink_layer(AppState& app) {
    BitmapFrame& frame = current_frame_of(app);
    if (app.active_ink_color == InkColor::Red && app.red_layer_enabled) {
        if (!frame.red) frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        return *frame.red;
    }
    if (app.active_ink_color == InkColor::Blue && app.blue_layer_enabled) {
        if (!frame.blue) frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        return *frame.blue;
    }
    return frame.black;
}

void erase_dab(AppState& app, const StrokePoint& point) {
    const BrushStampSet& stamps = brush_stamps();
    BitmapFrame& frame = current_frame_of(app);
    float cx = point.x * CANVAS_X_SCALE;
    float cy = point.y * CANVAS_Y_SCALE;
    float diameter = point.size * CANVAS_SIZE_SCALE;
    stamp_dab(frame.black, cx, cy, diameter, false, stamps);
    if (frame.red) stamp_dab(*frame.red, cx, cy, diameter, false, stamps);
    if (frame.blue) stamp_dab(*frame.blue, cx, cy, diameter, false, stamps);
}

void clear_current_frame(AppState& app) {
    BitmapFrame& frame = app.frames[app.current_frame];
    frame.black = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (app.red_layer_enabled)
        frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    else
        frame.red.reset();
    if (app.blue_layer_enabled)
        frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    else
        frame.blue.reset();
    app.frame_textures[app.current_frame].dirty = true;
    app.status_message = tr(app.language, "Cleared current frame.", "現在のフレームをクリアしました。");
}

void show_frame(AppState& app, std::uint64_t index) {
    app.current_frame = index;
    app.current_stroke.reset();
}

void move_to_frame(AppState& app, std::uint64_t index) {
    show_frame(app, index);
    app.dirty_rect_valid = false;
    pair_reference_with_frame(app);
}

void previous_frame(AppState& app) {
    if (app.current_frame > 0) move_to_frame(app, app.current_frame - 1);
}

void next_frame(AppState& app) {
    if (app.current_frame + 1 < app.frames.size()) move_to_frame(app, app.current_frame + 1);
}

void toggle_onion_skin(AppState& app) { app.onion_skin_enabled = !app.onion_skin_enabled; }

} // namespace tindrel
