#include "drawing/frames.h"
#include "drawing/playback.h"
#include "drawing/tools.h"
#include "reference/croquis_timer.h"
#include "reference/library.h"
#include "shell/app_state.h"
#include "shell/shell.h"
#include "shell/tr.h"

namespace tindrel {

void read_shortcut_keys(const FrameInput& in, ShortcutRequests& req, InkColor& active_ink_color,
                        bool red_layer_enabled, bool blue_layer_enabled, bool& eraser_key_pending) {
    const bool ctrl = in.ctrl;
    if (in.pressed(Key::Z) && ctrl) {
        if (in.shift)
            req.redo = true;
        else
            req.undo = true;
    }
    if ((in.pressed(Key::B) || in.pressed(Key::Num1)) && !ctrl) {
        active_ink_color = InkColor::Black;
        req.tool = Tool::Pen;
    }
    if (in.pressed(Key::Num2) && !ctrl && red_layer_enabled) {
        active_ink_color = InkColor::Red;
        req.tool = Tool::Pen;
    }
    if (in.pressed(Key::Num3) && !ctrl && blue_layer_enabled) {
        active_ink_color = InkColor::Blue;
        req.tool = Tool::Pen;
    }
    if (in.pressed(Key::Z) && !ctrl) req.tool = Tool::Fill;
    if (in.pressed(Key::X) && !ctrl) req.tool = Tool::LassoFill;
    if (in.pressed(Key::F)) req.new_frame = true;
    if (in.pressed(Key::S) && !ctrl) req.toggle_play = true;
    if (in.pressed(Key::O) && !ctrl && !in.alt) req.toggle_onion = true;
    if (in.pressed(Key::Enter) && !ctrl && !in.alt) req.toggle_timer = true;
    if (in.pressed(Key::Delete)) req.clear_frame = true;
    if (in.pressed(Key::A) || in.pressed(Key::Left)) req.previous_frame = true;
    if (in.pressed(Key::D) || in.pressed(Key::Right)) req.next_frame = true;
    // Only the first press arms the eraser key: a repeat arriving while E is held through a
    // temporary-eraser drag must not re-arm it, or the release would make the eraser permanent.
    if (in.first_pressed(Key::E) && !ctrl) eraser_key_pending = true;
    if (in.released(Key::E) && eraser_key_pending) {
        req.tool = Tool::Eraser;
        eraser_key_pending = false;
    }
}

void apply_shortcut_requests(AppState& app, const ShortcutRequests& req) {
    if (req.undo) app.status_message = "Undo disabled in fast bitmap mode.";
    if (req.redo) app.status_message = "Redo disabled in fast bitmap mode.";
    if (req.tool) choose_tool(app, *req.tool);
    if (req.new_frame) add_frame(app);
    if (req.toggle_play) toggle_playback(app);
    if (req.toggle_onion) app.onion_skin_enabled = !app.onion_skin_enabled;
    if (req.toggle_timer) toggle_croquis_timer(app);
    if (req.clear_frame) clear_current_frame(app);
    if (req.previous_frame) previous_frame(app);
    if (req.next_frame) next_frame(app);
}

} // namespace tindrel
