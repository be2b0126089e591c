/*
 * Turns one frame's key events into requests, then carries them out on the app in a second step.
 * Reading sets request fields and never clears them, so the caller has to pass a fresh
 * ShortcutRequests each time. The ink colour and the two eraser flags are changed directly while
 * reading, and the eraser flags carry a held E from frame to frame. Several presses of one key in
 * a batch merge into one request.
 */
#include "drawing/frames.h"
#include "drawing/playback.h"
#include "drawing/tools.h"
#include "reference/croquis_session.h"
#include "reference/library.h"
#include "shell/app_state.h"
#include "shell/shell.h"
#include "shell/tr.h"

namespace tindrel {

void read_shortcut_keys(const FrameInput& in, ShortcutRequests& req, InkColor& active_ink_color,
                        bool red_layer_enabled, bool blue_layer_enabled, bool& eraser_key_pending,
                        bool& eraser_key_used) {
    // Every row reads the modifiers that its own key event carried.
    const auto no_ctrl = [](const KeyEvent& e) { return !e.ctrl; };
    const auto no_ctrl_alt = [](const KeyEvent& e) { return !e.ctrl && !e.alt; };
    // Undo and redo need Ctrl while the fill tool below refuses it, so a single Z event triggers
    // exactly one of the three.
    if (in.pressed_with(Key::Z, [](const KeyEvent& e) { return e.ctrl && e.shift; })) req.redo = true;
    if (in.pressed_with(Key::Z, [](const KeyEvent& e) { return e.ctrl && !e.shift; })) req.undo = true;
    if (in.pressed_with(Key::B, no_ctrl) || in.pressed_with(Key::Num1, no_ctrl)) {
        active_ink_color = InkColor::Black;
        req.tool = Tool::Pen;
    }
    // With its layer off the key does nothing at all: neither the colour nor the tool changes.
    if (in.pressed_with(Key::Num2, no_ctrl) && red_layer_enabled) {
        active_ink_color = InkColor::Red;
        req.tool = Tool::Pen;
    }
    if (in.pressed_with(Key::Num3, no_ctrl) && blue_layer_enabled) {
        active_ink_color = InkColor::Blue;
        req.tool = Tool::Pen;
    }
    // There is one tool slot and later rows overwrite it: B and X in the same batch give the black
    // ink colour but the LassoFill tool.
    if (in.pressed_with(Key::Z, no_ctrl)) req.tool = Tool::Fill;
    if (in.pressed_with(Key::X, no_ctrl)) req.tool = Tool::LassoFill;
    if (in.pressed(Key::F)) req.new_frame = true;
    if (in.pressed_with(Key::S, no_ctrl)) req.toggle_play = true;
    if (in.pressed_with(Key::O, no_ctrl_alt)) req.toggle_onion = true;
    if (in.pressed_with(Key::Enter, no_ctrl_alt)) req.toggle_timer = true;
    if (in.pressed(Key::Delete)) req.clear_frame = true;
    if (in.pressed(Key::A) || in.pressed(Key::Left)) req.previous_frame = true;
    if (in.pressed(Key::D) || in.pressed(Key::Right)) req.next_frame = true;
    // A held E keeps arming the eraser key (its repeats count), except once the hold has served a
    // temporary-eraser drag: then the release must not make the eraser permanent. The drag itself stays
    // armed through eraser_key_used, so E held through several drags erases in each.
    for (const KeyEvent& e : in.keys) {
        if (e.key != Key::E) continue;
        if (e.down) {
            if (!e.repeat) eraser_key_used = false;
            if (!e.ctrl && !eraser_key_used) eraser_key_pending = true;
        } else {
            // The release looks at eraser_key_pending alone; eraser_key_used just keeps repeats
            // from arming it again. Events are walked in order, so a press and release within one
            // batch still select the eraser.
            if (eraser_key_pending) {
                req.tool = Tool::Eraser;
                eraser_key_pending = false;
            }
            eraser_key_used = false;
        }
    }
}

// Runs in a fixed order, whatever order the keys came in: a new frame is added before the current
// one is cleared. With undo and redo both requested, the redo message is the one that stays.
void apply_shortcut_requests(AppState& app, const ShortcutRequests& req) {
    if (req.undo) app.status_message = "Undo disabled in fast bitmap mode.";
    if (req.redo) app.status_message = "Redo disabled in fast bitmap mode.";
    if (req.tool) choose_tool(app, *req.tool);
    if (req.new_frame) add_frame(app);
    if (req.toggle_play) toggle_playback(app);
    if (req.toggle_onion) toggle_onion_skin(app);
    if (req.toggle_timer) toggle_croquis_timer(app);
    if (req.clear_frame) clear_current_frame(app);
    if (req.previous_frame) previous_frame(app);
    if (req.next_frame) next_frame(app);
}

} // namespace tindrel
