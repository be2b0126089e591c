/*
 * Checks keyboard shortcuts at two levels. The first tests call read_shortcut_keys directly on
 * hand-built input and look at the requests, the ink and the two eraser-key flags it leaves
 * behind. The later ones send keys through a UiHarness and read the resulting AppState, so they
 * cover what the application does with those requests. The eraser-key flags live outside the call
 * and carry over from one batch to the next, which is why some tests depend on the order of their
 * steps. The final test first cuts a long event batch into frames with FrameCut.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "drawing/frames.h"
#include "drawing/raster.h"
#include "platform/frame_pacing.h"
#include "shell/shell.h"
#include "support/harness.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using testing::UiHarness;

// Builds a frame with a single key-down, giving the same modifiers to the event and to the frame.
// Mind the order: repeat is the last parameter here but the third member in the KeyEvent braces,
// before ctrl, shift and alt.
FrameInput press(Key k, bool ctrl = false, bool shift = false, bool alt = false, bool repeat = false) {
    FrameInput in;
    in.keys.push_back({k, true, repeat, ctrl, shift, alt});
    in.ctrl = ctrl;
    in.shift = shift;
    in.alt = alt;
    return in;
}

// The red and blue members are inputs, saying whether those layers are on; tool and ink are the
// expected results. An empty tool means that no tool may be requested.
struct KeyCase {
    FrameInput input;
    bool red;
    bool blue;
    std::optional<Tool> tool;
    InkColor ink;
    const char* what;
};

TEST(ShortcutKeys, ToolAndInkRows) {
    // Two presses in one batch both count: the ink set by B survives, while the tool asked for by
    // Z is the one that remains.
    FrameInput bz;
    bz.keys = {{Key::B, true, false}, {Key::Z, true, false}};
    const KeyCase cases[] = {
        {press(Key::B), false, false, Tool::Pen, InkColor::Black, "B"},
        {press(Key::Num1), false, false, Tool::Pen, InkColor::Black, "1"},
        {press(Key::Num2), false, false, std::nullopt, InkColor::Blue, "2 with red off does nothing"},
        {press(Key::Num2), true, false, Tool::Pen, InkColor::Red, "2 with red on"},
        {press(Key::Num3), false, true, Tool::Pen, InkColor::Blue, "3 with blue on"},
        {press(Key::Z), false, false, Tool::Fill, InkColor::Blue, "Z"},
        {press(Key::X), false, false, Tool::LassoFill, InkColor::Blue, "X"},
        {press(Key::B, true), false, false, std::nullopt, InkColor::Blue, "Ctrl+B"},
        {press(Key::X, true), false, false, std::nullopt, InkColor::Blue, "Ctrl+X"},
        {bz, false, false, Tool::Fill, InkColor::Black, "B and Z: black ink, fill tool"},
    };
    for (const KeyCase& c : cases) {
        ShortcutRequests req;
        // Ink starts as Blue so that a switch to Black or Red is visible, and rows whose key must
        // leave the ink alone expect Blue back.
        InkColor ink = InkColor::Blue;
        bool pending = false;
        bool used = false;
        read_shortcut_keys(c.input, req, ink, c.red, c.blue, pending, used);
        EXPECT_EQ(req.tool, c.tool) << c.what;
        EXPECT_EQ(ink, c.ink) << c.what;
    }
}

TEST(ShortcutKeys, FlagRowsAndModifiers) {
    struct FlagCase {
        FrameInput input;
        // A pointer to member lets each row name the one request flag it reads, so a key that must
        // set one flag and leave another clear takes two rows, as Ctrl+Shift+Z does.
        bool ShortcutRequests::*flag;
        bool expected;
        const char* what;
    };
    const FlagCase cases[] = {
        {press(Key::Z, true), &ShortcutRequests::undo, true, "Ctrl+Z undo"},
        {press(Key::Z, true, true), &ShortcutRequests::redo, true, "Ctrl+Shift+Z redo"},
        {press(Key::Z, true, true), &ShortcutRequests::undo, false, "Ctrl+Shift+Z is not undo"},
        {press(Key::F), &ShortcutRequests::new_frame, true, "F"},
        {press(Key::F, true), &ShortcutRequests::new_frame, true, "Ctrl+F adds a frame too"},
        {press(Key::S), &ShortcutRequests::toggle_play, true, "S"},
        {press(Key::S, true), &ShortcutRequests::toggle_play, false, "Ctrl+S"},
        {press(Key::O), &ShortcutRequests::toggle_onion, true, "O"},
        {press(Key::O, false, false, true), &ShortcutRequests::toggle_onion, false, "Alt+O"},
        {press(Key::Enter), &ShortcutRequests::toggle_timer, true, "Enter"},
        {press(Key::Enter, true), &ShortcutRequests::toggle_timer, false, "Ctrl+Enter"},
        {press(Key::Delete, true), &ShortcutRequests::clear_frame, true, "Delete with Ctrl"},
        {press(Key::A), &ShortcutRequests::previous_frame, true, "A"},
        {press(Key::Left), &ShortcutRequests::previous_frame, true, "Left"},
        {press(Key::D), &ShortcutRequests::next_frame, true, "D"},
        {press(Key::Right, false, false, false, true), &ShortcutRequests::next_frame, true, "repeat counts"},
    };
    for (const FlagCase& c : cases) {
        // Fresh requests for each row keep a flag raised by one key from satisfying the next row.
        ShortcutRequests req;
        InkColor ink = InkColor::Black;
        bool pending = false;
        bool used = false;
        read_shortcut_keys(c.input, req, ink, false, false, pending, used);
        EXPECT_EQ(req.*(c.flag), c.expected) << c.what;
    }
}

// The modifiers of the frame (after the whole batch) can differ from those each key came with: a fast
// Ctrl+Z brings the Ctrl release in the same batch, a fast Z then Ctrl the Ctrl press.
TEST(ShortcutKeys, RowsReadTheModifiersOfTheirOwnKey) {
    // In every row the event and the frame disagree about Ctrl or Alt, so reading the wrong one
    // flips the result. In the first row the event has Ctrl and the frame does not: going by the
    // frame would request Fill instead of undo.
    struct BatchCase {
        KeyEvent event;
        bool frame_ctrl;
        bool frame_alt;
        bool ShortcutRequests::*flag;
        bool expected;
        std::optional<Tool> tool;
        const char* what;
    };
    const BatchCase cases[] = {
        {{Key::Z, true, false, true}, false, false, &ShortcutRequests::undo, true, std::nullopt,
         "Ctrl+Z whose Ctrl was released in the same batch is undo, not fill"},
        {{Key::Z, true, false, false}, true, false, &ShortcutRequests::undo, false, Tool::Fill,
         "Z pressed before Ctrl went down in the same batch is fill"},
        {{Key::Z, true, false, true, true}, false, false, &ShortcutRequests::redo, true, std::nullopt,
         "Ctrl+Shift+Z from its own event"},
        {{Key::O, true, false, false, false, true}, false, false, &ShortcutRequests::toggle_onion, false, std::nullopt,
         "Alt+O whose Alt was released in the same batch"},
        {{Key::O, true, false, false, false, false}, false, true, &ShortcutRequests::toggle_onion, true, std::nullopt,
         "O before Alt went down"},
        {{Key::S, true, false, true}, false, false, &ShortcutRequests::toggle_play, false, std::nullopt, "Ctrl+S"},
        {{Key::Enter, true, false, false, false, true}, false, false, &ShortcutRequests::toggle_timer, false,
         std::nullopt, "Alt+Enter"},
    };
    for (const BatchCase& c : cases) {
        FrameInput in;
        in.keys.push_back(c.event);
        in.ctrl = c.frame_ctrl;
        in.alt = c.frame_alt;
        ShortcutRequests req;
        InkColor ink = InkColor::Black;
        bool pending = false;
        bool used = false;
        read_shortcut_keys(in, req, ink, false, false, pending, used);
        EXPECT_EQ(req.*(c.flag), c.expected) << c.what;
        EXPECT_EQ(req.tool, c.tool) << c.what;
    }
    // Two Z presses in one batch, one with Ctrl and one without: both rows act.
    FrameInput both;
    // The release in the middle makes the last Z a new press rather than a repeat. That press
    // carries no Ctrl, so it asks for Fill while the first one asks for undo.
    both.keys = {{Key::Z, true, false, true}, {Key::Z, false, false, true}, {Key::Z, true, false, false}};
    ShortcutRequests req;
    InkColor ink = InkColor::Black;
    bool pending = false;
    bool used = false;
    read_shortcut_keys(both, req, ink, false, false, pending, used);
    EXPECT_TRUE(req.undo);
    EXPECT_EQ(req.tool, Tool::Fill);
}

// Follows the two flags through the life of a held E. pending means that a release would select
// the eraser; used means that a drag has already consumed this hold. Both are passed to every
// call, so each step starts from what the previous one left.
TEST(ShortcutKeys, HeldEraserKeyArmsUntilItServedADrag) {
    ShortcutRequests req;
    InkColor ink = InkColor::Black;
    bool pending = false;
    bool used = false;
    read_shortcut_keys(press(Key::E, false, false, false, /*repeat=*/true), req, ink, false, false, pending, used);
    EXPECT_TRUE(pending) << "a held E re-arms with its repeats";
    // These two assignments stand in for the drag, which takes the pending key and marks the hold
    // as used.
    pending = false;
    used = true; // a temporary-eraser drag took it
    read_shortcut_keys(press(Key::E, false, false, false, /*repeat=*/true), req, ink, false, false, pending, used);
    EXPECT_FALSE(pending) << "a repeat after the drag must not arm the release";
    // The release finds pending false, so it requests no tool, but it also clears used. Without
    // that reset the next press of E could not arm again.
    FrameInput up;
    up.keys.push_back({Key::E, false, false});
    read_shortcut_keys(up, req, ink, false, false, pending, used);
    EXPECT_FALSE(req.tool) << "the release after the drag selects nothing";
    EXPECT_FALSE(used);
    read_shortcut_keys(press(Key::E), req, ink, false, false, pending, used);
    EXPECT_TRUE(pending) << "the next press arms again";
    // Cleared by hand, since the plain press above left it set and the check on Ctrl+E needs to
    // start from false.
    pending = false;
    read_shortcut_keys(press(Key::E, true), req, ink, false, false, pending, used);
    EXPECT_FALSE(pending) << "Ctrl+E";
}

TEST(ShortcutActions, UndoRedoAndToolMessages) {
    UiHarness ui;
    AppState& app = ui.start();
    // A marked pixel shows that undo only reports a message and leaves the bitmap as it was.
    app.frames[0].black.at(10, 10) = 255;
    ui.key(Key::Z, true);
    EXPECT_EQ(app.status_message, "Undo disabled in fast bitmap mode.");
    EXPECT_EQ(app.frames[0].black.at(10, 10), 255);
    ui.key(Key::Z, true, true);
    EXPECT_EQ(app.status_message, "Redo disabled in fast bitmap mode.");
    ui.key(Key::Z);
    EXPECT_EQ(app.current_tool, Tool::Fill);
    EXPECT_EQ(app.status_message, "Tool: Fill");

    // Tool, ink and lasso are all set to something B has to change, so that each of the checks
    // after the key can fail.
    app.current_tool = Tool::Eraser;
    app.lasso_points = std::vector<StrokePoint>{{0.1f, 0.1f, 0.01f, false}};
    app.active_ink_color = InkColor::Red;
    ui.key(Key::B);
    EXPECT_EQ(app.current_tool, Tool::Pen);
    EXPECT_EQ(app.active_ink_color, InkColor::Black);
    EXPECT_FALSE(app.lasso_points);
    EXPECT_EQ(app.status_message, "Tool: Pen");

    // The message is saved because a request that is ignored must not overwrite it, not even with
    // the same tool's name.
    std::string before = app.status_message;
    ui.key(Key::Num2);
    EXPECT_EQ(app.current_tool, Tool::Pen);
    EXPECT_EQ(app.status_message, before) << "2 with red off: no message";
}

// Pressing E only arms the key; the tool changes when the release arrives while the key is still
// pending.
TEST(ShortcutActions, EraserKeyReleaseWithoutDragSelectsEraser) {
    UiHarness ui;
    AppState& app = ui.start();
    ui.key(Key::E);
    EXPECT_EQ(app.current_tool, Tool::Eraser);
    EXPECT_EQ(app.status_message, "Tool: Eraser");
    // Goes back to the pen first, otherwise the eraser chosen above would hide a Ctrl+E that
    // wrongly selects it.
    ui.key(Key::B);
    ui.key(Key::E, /*ctrl=*/true);
    EXPECT_EQ(app.current_tool, Tool::Pen) << "Ctrl+E changes nothing";
}

TEST(ShortcutActions, HeldEraserKeyUsedByDragStaysTemporary) {
    UiHarness ui;
    AppState& app = ui.start();
    ui.key_down(Key::E);
    EXPECT_TRUE(app.eraser_key_pending);
    // A temporary-eraser drag consumes the pending key.
    app.eraser_key_pending = false;
    // With used set, none of the five repeats below may arm the key again. If one did, the release
    // would find it pending and switch the current tool to the eraser.
    app.eraser_key_used = true;
    app.temporary_tool = Tool::Pen;
    for (int i = 0; i < 5; ++i) ui.key_down(Key::E, /*repeat=*/true);
    EXPECT_FALSE(app.eraser_key_pending);
    ui.key_up(Key::E);
    EXPECT_EQ(app.current_tool, Tool::Pen) << "releasing E after the drag must not make the eraser permanent";
}

// Delete treats layers by their switches: black is zeroed, an enabled red layer is kept but
// emptied, and a disabled blue layer is removed.
TEST(ShortcutActions, DeleteClearsCurrentFrameLayers) {
    UiHarness ui;
    AppState& app = ui.start();
    app.red_layer_enabled = true;
    // The first Delete runs only to create the red layer, which the test then needs in order to
    // write a pixel into it.
    ui.key(Key::Delete);
    ASSERT_TRUE(app.frames[0].red) << "the start-up frame gets an empty red layer";
    app.frames[0].black.at(5, 5) = 200;
    app.frames[0].red->at(6, 6) = 100;
    // Blue is given a layer while its switch is off, so that Delete has something to drop.
    app.frames[0].blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    app.current_stroke = std::vector<StrokePoint>{{0.5f, 0.5f, 0.01f, false}};
    app.frame_textures[0].dirty = false;
    // The button is held, as in a real stroke; a released button would let the canvas commit the stroke.
    ui.set_mouse(ImVec2(-500, -500), true);
    // The update counter is needed because the dirty flag is set and cleared again within one
    // update. Afterwards it reads false whether or not the texture was rebuilt.
    const int rebuilds = ui.fakes.textures.find("bitmap-frame-0")->updates;
    ui.key(Key::Delete);
    // The dirty slot is rebuilt whole by the texture refresh of the same update.
    EXPECT_GT(ui.fakes.textures.find("bitmap-frame-0")->updates, rebuilds);
    EXPECT_FALSE(app.frame_textures[0].dirty);
    EXPECT_EQ(app.frames[0].black.at(5, 5), 0);
    ASSERT_TRUE(app.frames[0].red);
    EXPECT_EQ(app.frames[0].red->at(6, 6), 0);
    EXPECT_FALSE(app.frames[0].blue) << "blue is off: the layer goes";
    EXPECT_TRUE(app.current_stroke) << "the stroke in progress stays";
    EXPECT_EQ(app.status_message, "Cleared current frame.");
}

TEST(ShortcutActions, FocusedWidgetBlocksShortcuts) {
    UiHarness ui;
    AppState& app = ui.start();
    app.frames[0].black.at(1, 1) = 9;
    static char text[8] = "";
    // Counts updates so that focus is requested once, on the first; the field itself has to be
    // submitted in every update to keep it.
    int frame = 0;
    ui.after_update = [&] {
        ImGui::Begin("focus");
        if (frame++ == 0) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##t", text, sizeof(text));
        ImGui::End();
    };
    ui.frames(3); // focus lands on the field, then the next frame reports text input
    // Without this check the test could pass for the wrong reason, with the keys sent before the
    // field had taken the keyboard.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    ui.frame(press(Key::F));
    ui.frame(press(Key::Delete));
    ui.frame(press(Key::Enter));
    // An unblocked F would have made a second frame, and an unblocked Delete would have zeroed the
    // pixel set to 9.
    EXPECT_EQ(app.frames.size(), 1u);
    EXPECT_EQ(app.frames[0].black.at(1, 1), 9);
}

// Stepping to a frame also moves the reference to the same index, capped at the last reference.
// With five references and eight frames, frames 4 to 7 share position 4, and only the step to
// frame 3 moves it to 3.
TEST(ShortcutActions, PrevNextMoveFramesAndPairReferences) {
    UiHarness ui;
    AppState& app = ui.start();
    for (int i = 0; i < 7; ++i) add_frame(app);
    ASSERT_EQ(app.frames.size(), 8u);
    ReferenceSessionTestHook::set_order(app.session, {0, 1, 2, 3, 4});
    ReferenceSessionTestHook::set_position(app.session, 4);
    app.current_frame = 7;
    // A stroke in progress and its dirty rectangle belong to the frame being left, so both must be
    // gone after the step.
    app.current_stroke = std::vector<StrokePoint>{{0.5f, 0.5f, 0.01f, false}};
    app.dirty_rect_valid = true;
    ui.key(Key::A);
    EXPECT_EQ(app.current_frame, 6u);
    EXPECT_FALSE(app.current_stroke);
    EXPECT_FALSE(app.dirty_rect_valid);
    EXPECT_EQ(app.session.reference_position(), 4u) << "p = min(4, 6) = 4 is already current";
    ui.key(Key::Left);
    ui.key(Key::Left);
    EXPECT_EQ(app.current_frame, 4u);
    ui.key(Key::A);
    EXPECT_EQ(app.session.reference_position(), 3u);
    ui.key(Key::Right);
    EXPECT_EQ(app.current_frame, 4u);

    app.current_frame = 7;
    ui.key(Key::D);
    EXPECT_EQ(app.current_frame, 7u) << "no frame is added at the end";
    EXPECT_EQ(app.frames.size(), 8u);

    app.current_frame = 0;
    // The result shows that the step back is handled before the step forward. From frame 0, A has
    // nowhere to go and D leads to 1; the other order would go to 1 and back to 0. From frame 1
    // the two steps cancel out.
    FrameInput both;
    both.keys = {{Key::A, true, false}, {Key::D, true, false}};
    ui.frame(both);
    EXPECT_EQ(app.current_frame, 1u) << "at the first frame only the step forward happens";
    ui.frame(both);
    EXPECT_EQ(app.current_frame, 1u);
}

// Movement follows key events, not the held state. With three frames the first repeat goes from 1
// to 2, and the second finds no next frame and stays there.
TEST(ShortcutActions, HoldingDAdvancesOncePerRepeat) {
    UiHarness ui;
    AppState& app = ui.start();
    add_frame(app);
    add_frame(app);
    app.current_frame = 0;
    ui.key_down(Key::D);
    EXPECT_EQ(app.current_frame, 1u);
    ui.frame();
    EXPECT_EQ(app.current_frame, 1u) << "a frame without a key event doesn't move";
    ui.key_down(Key::D, true);
    ui.key_down(Key::D, true);
    EXPECT_EQ(app.current_frame, 2u);
}

// Keys typed faster than frames are drawn arrive in one batch of events. The loop cuts the batch into
// frames as FrameCut says; each frame carries its keys and the key state after them.
std::vector<FrameInput> frames_of(const std::vector<std::optional<KeyEvent>>& batch) {
    // Starts with one open frame, so the result is never empty, even for an empty batch.
    std::vector<FrameInput> frames(1);
    // Kept across the whole batch, since a key pressed in one frame may be released in a later
    // one.
    std::array<bool, static_cast<std::size_t>(Key::Count)> held{};
    FrameCut cut;
    for (const std::optional<KeyEvent>& event : batch) {
        const InputKind kind = event ? InputKind::Key : InputKind::Other; // Other: a wake, say
        // Asked before the event is stored: one that does not fit opens a new frame and becomes
        // its first event. The cut is replaced together with the frame, because it tracks only
        // what the current frame has taken.
        if (!cut.fits(kind)) {
            frames.emplace_back();
            cut = FrameCut();
        }
        if (event) {
            frames.back().keys.push_back(*event);
            held[static_cast<std::size_t>(event->key)] = event->down;
        }
        frames.back().held = held;
        // A true result closes the frame after this event, so the last frame returned may hold no
        // events.
        if (cut.take(kind)) {
            frames.emplace_back();
            cut = FrameCut();
        }
    }
    return frames;
}

TEST(ShortcutActions, ABurstOfKeysWithinOneFrameGivesOneActionPerPress) {
    UiHarness ui;
    AppState& app = ui.start();
    std::vector<std::optional<KeyEvent>> batch;
    for (int i = 0; i < 20; ++i) {
        batch.push_back(KeyEvent{Key::F, true});
        // An event that is not a key sits between each press and its release; it must neither lose
        // the press nor count it twice.
        batch.push_back(std::nullopt);
        batch.push_back(KeyEvent{Key::F, false});
    }
    // A held A repeats; D is pressed twice, quickly.
    batch.push_back(KeyEvent{Key::A, true});
    for (int i = 0; i < 3; ++i) batch.push_back(KeyEvent{Key::A, true, true});
    batch.push_back(KeyEvent{Key::A, false});
    for (int i = 0; i < 2; ++i) {
        batch.push_back(KeyEvent{Key::D, true});
        batch.push_back(KeyEvent{Key::D, false});
    }
    for (const FrameInput& frame : frames_of(batch)) ui.frame(frame);
    // The start-up frame plus 20 presses makes 21 frames and leaves the last one, index 20,
    // current. A then steps back once for the press and three times for the repeats, to 16, and
    // the two D presses lead to 18.
    EXPECT_EQ(app.frames.size(), 21u) << "one new frame per F press";
    EXPECT_EQ(app.current_frame, 20u - 4u + 2u) << "one step back per A press and repeat, one forward per D press";
}

} // namespace
} // namespace tindrel
