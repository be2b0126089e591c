// Drawing on the canvas through the whole update: pointer and keys in, pixels of the frame out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "drawing/canvas_input.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "drawing/tools.h"
#include "shell/shell.h"
#include "shell/widgets.h"
#include "shell/windows.h"
#include "support/harness.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::UiHarness;

// Three coordinate systems meet in this fixture. Pointer input is in screen points, stroke
// positions and the at() helper work in fractions of the page, and the frame's layer is read in
// bitmap pixels. Tests send points in, then ask with the same fractions whether ink arrived, so
// they do not depend on the size the page has on screen.
class CanvasUi : public ::testing::Test {
protected:
    void SetUp() override {
        // Keep frame texture ids apart from the font atlas id the harness uses.
        ui.fakes.textures.next_id = 100;
        app = &ui.start();
        app->show_help = false;
        // The canvas rectangle is known only from what the probe recorded while drawing, so frames
        // must run before the lookup below.
        ui.frames(3);
        const UiProbe::Item* item = ui.find("canvas");
        ASSERT_TRUE(item);
        // Copied once, so a test that makes the page move or change size after SetUp has to read
        // the item again before it uses at() or canvas.
        canvas = CanvasRect{item->min, item->max};
    }

    // A point of the canvas by its fraction across and down.
    ImVec2 at(float fx, float fy) const {
        // Fractions are not clamped: a value below 0 or above 1 gives a point off the page.
        return ImVec2(canvas.min.x + fx * canvas.width(), canvas.min.y + fy * canvas.height());
    }
    // Rounds to the nearest pixel rather than cutting down, so a sampled pixel is at most half a
    // pixel from the requested fraction.
    static std::uint32_t px(float f, float scale) { return static_cast<std::uint32_t>(std::lround(f * scale)); }
    // Reads the drawing itself, whatever has or has not been uploaded; shown_alpha() reads what
    // the texture holds. Checking both separates a stroke that was not written from one that was
    // written but not uploaded.
    std::uint8_t ink(float fx, float fy, std::size_t frame = 0) const {
        return app->frames[frame].black.at(px(fx, CANVAS_X_SCALE), px(fy, CANVAS_Y_SCALE));
    }
    std::uint8_t shown_alpha(float fx, float fy, std::size_t frame = 0) const {
        const auto* texture = ui.fakes.textures.find("bitmap-frame-" + std::to_string(frame));
        // A frame with no texture reads as 0, just like a clear pixel, so an expected 0 says
        // nothing about an upload while an expected 255 proves one.
        if (!texture) return 0;
        // Pixels lie row by row with four bytes each, so the index is (y * width + x) * 4, and the
        // alpha is the fourth byte, at offset 3.
        std::size_t i = (static_cast<std::size_t>(px(fy, CANVAS_Y_SCALE)) * CANVAS_WIDTH + px(fx, CANVAS_X_SCALE)) * 4;
        return texture->rgba[i + 3];
    }
    bool layer_empty(std::size_t frame = 0) const {
        for (std::uint8_t v : app->frames[frame].black.pixels)
            if (v) return false;
        return true;
    }

    // Press, move through the points, release; every frame carries the given keys.
    void drag(const std::vector<ImVec2>& path, const FrameInput& keys = {}) {
        // The pointer rests on the first point for one frame with the button up, so the loop's
        // first pass is a press in place and not a jump with the button already down. A path of n
        // points takes n + 2 frames, and the path must not be empty because front() and back() are
        // read.
        ui.set_mouse(path.front(), false);
        ui.frame(keys);
        for (const ImVec2& p : path) {
            ui.set_mouse(p, true);
            ui.frame(keys);
        }
        ui.set_mouse(path.back(), false);
        ui.frame(keys);
    }
    // A horizontal path at height fy from fx0 to fx1 in steps of about step points.
    std::vector<ImVec2> row(float fy, float fx0, float fx1, float step = 5.0f) const {
        std::vector<ImVec2> path;
        // At least one step, because a path shorter than one step would otherwise give n = 0 and a
        // division by zero below. From 0.25 to 0.75 on a page 400 points wide, 200 points in steps
        // of 5 make n = 40, hence 41 points with both ends included.
        int n = std::max(1, static_cast<int>(std::fabs(fx1 - fx0) * canvas.width() / step));
        for (int i = 0; i <= n; ++i) path.push_back(at(fx0 + (fx1 - fx0) * static_cast<float>(i) / n, fy));
        return path;
    }
    // Marks the key as being down in a frame without sending its press. A test that needs the
    // press itself calls ui.key_down() first and then passes this to the frames that follow.
    static FrameInput held(Key key) {
        FrameInput in;
        in.held[static_cast<std::size_t>(key)] = true;
        return in;
    }

    UiHarness ui;
    // Null until SetUp has run.
    AppState* app = nullptr;
    // In screen points, the space in which the pointer moves.
    CanvasRect canvas;
};

// The path must stay fairly short: LongStrokeStreamsAllButItsNewestPoints shows that a long stroke
// is partly written before the release, which would break the empty-layer check here.
TEST_F(CanvasUi, PenDragWritesTheStrokeAtReleaseAndUploadsIt) {
    std::vector<ImVec2> path = row(0.5f, 0.2f, 0.6f);
    ui.mouse_move(path.front());
    ui.mouse_down(path.front());
    for (const ImVec2& p : path) ui.mouse_move(p);
    ASSERT_TRUE(app->current_stroke);
    EXPECT_GT(app->current_stroke->size(), 20u);
    EXPECT_TRUE(layer_empty()) << "while dragging the stroke is only a preview";
    // Emptied just before the release so that the check further down counts requests of the
    // release frame, not those left by the drag.
    ui.fakes.repaint.requests.clear();
    ui.mouse_up(path.back());
    EXPECT_FALSE(app->current_stroke);
    EXPECT_EQ(app->status_message, "Committed stroke to frame 1.");
    // Start, middle and end of the row carry ink; a point below the row and one past its end do
    // not.
    EXPECT_EQ(ink(0.2f, 0.5f), 255);
    EXPECT_EQ(ink(0.4f, 0.5f), 255);
    EXPECT_EQ(ink(0.6f, 0.5f), 255);
    EXPECT_EQ(ink(0.4f, 0.6f), 0);
    EXPECT_EQ(ink(0.7f, 0.5f), 0);
    EXPECT_EQ(shown_alpha(0.4f, 0.5f), 255) << "the changed rectangle reaches the texture";
    EXPECT_FALSE(ui.fakes.repaint.requests.empty()) << "the upload asks for a repaint";
    // The upload has used up the changed rectangle by the end of the release frame. Left valid, it
    // would be taken as still waiting for an upload.
    EXPECT_FALSE(app->dirty_rect_valid);
}

// A press and release in one place never becomes a drag, so no stroke is committed; the click
// takes its own route, with its own status text.
TEST_F(CanvasUi, ClickStampsADot) {
    ui.click_at(at(0.3f, 0.3f));
    EXPECT_EQ(app->status_message, "Added a dot on frame 1.");
    EXPECT_EQ(ink(0.3f, 0.3f), 255);
    EXPECT_EQ(shown_alpha(0.3f, 0.3f), 255);
    // A twentieth of the page width to the side is already clear, so the mark is a dot and not a
    // fill or a line.
    EXPECT_EQ(ink(0.35f, 0.3f), 0);
}

TEST_F(CanvasUi, JapaneseStatusTexts) {
    app->language = Language::Japanese;
    ui.click_at(at(0.3f, 0.3f));
    EXPECT_EQ(app->status_message, "フレーム 1 に点を打ちました。");
    drag(row(0.5f, 0.2f, 0.4f));
    EXPECT_EQ(app->status_message, "フレーム 1 にストロークを確定しました。");
}

// ImGui gives a press to the window on top, and the whole drag then belongs to that window, even
// where the pointer leaves it. Each tool is tried because each begins its work from the pointer in
// its own way.
TEST_F(CanvasUi, PressOnTheHelpWindowOverTheCanvasDrawsNothing) {
    app->show_help = true;
    ui.frames(2);
    // Moves the window by its id between frames; the frames after it let the new position take
    // effect before the pointer is aimed at it.
    ImGui::SetWindowPos(HELP_WINDOW_ID, at(0.3f, 0.3f));
    ui.frames(2);
    const Tool tools[] = {Tool::Pen, Tool::Eraser, Tool::Fill, Tool::LassoFill};
    for (Tool tool : tools) {
        SCOPED_TRACE(tool_name(tool));
        app->current_tool = tool;
        // Some ink for the eraser to take away.
        for (std::uint32_t y = 600; y < 700; ++y)
            for (std::uint32_t x = 400; x < 700; ++x) app->frames[0].black.at(x, y) = 200;
        // Taken anew for each tool, after the ink is put back, so each pass compares against its
        // own starting state.
        const std::vector<std::uint8_t> before = app->frames[0].black.pixels.to_vector();
        // A marker text: a tool that acted would replace it with its own message, so the check
        // also catches an action that happened to leave the pixels as they were.
        app->status_message = "unchanged";
        // The press lands on the Help window, which lies over the canvas; the drag runs across the canvas.
        std::vector<ImVec2> path{at(0.35f, 0.35f)};
        // Runs from (0.35, 0.35) to (0.65, 0.95). With the two points added after the loop the
        // path closes into a triangle, so a lasso that wrongly took the press would have a real
        // area to fill.
        for (int i = 1; i <= 30; ++i) path.push_back(at(0.35f + 0.01f * i, 0.35f + 0.02f * i));
        path.push_back(at(0.5f, 0.9f));
        path.push_back(at(0.35f, 0.35f));
        drag(path);
        ui.click_at(at(0.35f, 0.35f)); // and a click on it
        EXPECT_TRUE(app->frames[0].black.pixels == before) << "the drawing is untouched";
        EXPECT_EQ(app->status_message, "unchanged");
        EXPECT_FALSE(app->current_stroke);
        EXPECT_FALSE(app->lasso_points);
        EXPECT_FALSE(app->erase_active);
        EXPECT_TRUE(app->show_help);
    }
}

TEST_F(CanvasUi, SliderDragAcrossTheCanvasDrawsNothing) {
    float value = 0.5f;
    const ImVec2 slider_pos(canvas.min.x - 200.0f, canvas.min.y + 100.0f);
    // Adds a window of the test's own to each frame, drawn after the application's update. It
    // refers to the test's local variables, so no frame may be drawn once the test body has
    // returned.
    ui.after_update = [&] {
        ImGui::SetNextWindowPos(slider_pos);
        ImGui::SetNextWindowSize(ImVec2(180, 60));
        ImGui::Begin("slider window", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetNextItemWidth(160);
        ui::slider_float("value slider##value", &value, 0.0f, 1.0f);
        ImGui::End();
    };
    ui.frames(2);
    ASSERT_TRUE(ui.find("value slider"));
    ImVec2 start = ui.centre_of("value slider");
    std::vector<ImVec2> path{start};
    // Forty steps of (10, 3) carry the pointer 400 points right and 120 down, from the slider left
    // of the page to well inside it.
    for (int i = 1; i <= 40; ++i) path.push_back(ImVec2(start.x + 10.0f * i, start.y + 3.0f * i));
    // Without this the drag might never reach the page, and the empty layer would prove nothing.
    ASSERT_TRUE(canvas.contains(path.back()));
    drag(path);
    // The pointer ends far to the right of the slider, so the value stops at its upper limit of 1.
    EXPECT_EQ(value, 1.0f) << "the slider took the drag";
    EXPECT_TRUE(layer_empty());
    EXPECT_NE(app->status_message, "Committed stroke to frame 1.");
}

// The lock has to work in two cases: a stroke already under way when the interval starts, and new
// presses made during it.
TEST_F(CanvasUi, IntervalLocksDrawingAndDropsTheStrokeInProgress) {
    std::vector<ImVec2> path = row(0.5f, 0.2f, 0.4f);
    ui.mouse_down(path.front());
    for (const ImVec2& p : path) ui.mouse_move(p);
    ASSERT_TRUE(app->current_stroke);
    testing::run_interval(app->timer, app->now(), 3s);
    // The stroke is dropped by the first update that sees the interval, while the button is still
    // down, so the release afterwards finds nothing to commit.
    ui.mouse_move(at(0.45f, 0.5f));
    EXPECT_FALSE(app->current_stroke) << "dropped, not written";
    ui.mouse_up(at(0.45f, 0.5f));
    // A new drag and a plain click are both tried, since a stroke and a dot are written by
    // different routes.
    drag(row(0.6f, 0.2f, 0.4f));
    ui.click_at(at(0.7f, 0.7f));
    EXPECT_TRUE(layer_empty());
}

TEST_F(CanvasUi, ShiftDragWithThePenErasesAndGivesThePenBack) {
    for (std::uint32_t y = 0; y < CANVAS_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < CANVAS_WIDTH; ++x) app->frames[0].black.at(x, y) = 255;
    // The pixels were set directly, past the tools that normally report a change, so the texture
    // has to be marked by hand. The frame after this uploads the full ink, without which the alpha
    // checks at the end would start from a blank texture.
    app->frame_textures[0].dirty = true;
    ui.frame();
    FrameInput shift;
    shift.shift = true;
    drag(row(0.5f, 0.2f, 0.6f), shift);
    EXPECT_EQ(app->status_message, "Erased on frame 1.");
    // The eraser was only borrowed: the selected tool is the pen again and nothing is left in
    // temporary_tool to give back.
    EXPECT_EQ(app->current_tool, Tool::Pen);
    EXPECT_FALSE(app->temporary_tool);
    EXPECT_FALSE(app->erase_active);
    EXPECT_EQ(ink(0.4f, 0.5f), 0);
    EXPECT_EQ(ink(0.6f, 0.5f), 0);
    EXPECT_EQ(ink(0.4f, 0.7f), 255);
    EXPECT_EQ(shown_alpha(0.4f, 0.5f), 0);
    EXPECT_EQ(shown_alpha(0.4f, 0.7f), 255);
}

// Frames are sent one by one here because drag() gives the same keys to each of its frames, and
// this test has to let go of Shift halfway.
TEST_F(CanvasUi, ReleasingShiftMidDragSwitchesBackToThePen) {
    FrameInput shift;
    shift.shift = true;
    std::vector<ImVec2> path = row(0.5f, 0.2f, 0.7f);
    ui.set_mouse(path[0], true);
    ui.frame(shift);
    std::size_t i = 1;
    for (; i < path.size() / 2; ++i) {
        ui.set_mouse(path[i], true);
        ui.frame(shift);
    }
    EXPECT_TRUE(app->erase_active);
    // This frame ends the erasing, with its status text, although the button has not been
    // released. The pen starts from the frames after it.
    ui.set_mouse(path[i], true);
    ui.frame(); // Shift released, button still held
    EXPECT_FALSE(app->erase_active);
    EXPECT_EQ(app->status_message, "Erased on frame 1.");
    // The ++i at the start skips the point that the Shift-free frame has already sent.
    for (++i; i < path.size(); ++i) ui.mouse_move(path[i]);
    EXPECT_TRUE(app->current_stroke) << "the pen took over";
    ui.mouse_up(path.back());
    // The layer began blank, so ink here could only come from the pen having drawn during the
    // Shift half. The path runs from 0.2 to 0.7 and the switch comes near 0.45, which puts 0.3
    // before it and 0.6 after it.
    EXPECT_EQ(ink(0.3f, 0.5f), 0) << "the first half was erased, not drawn";
    EXPECT_EQ(ink(0.6f, 0.5f), 255) << "the rest of the drag draws with the pen";
}

TEST_F(CanvasUi, EraserToolIgnoresShift) {
    // One line of ink along the height the drag follows is enough for the eraser to have something
    // to remove.
    for (std::uint32_t x = 0; x < CANVAS_WIDTH; ++x) app->frames[0].black.at(x, 720) = 255;
    app->current_tool = Tool::Eraser;
    std::vector<ImVec2> path = row(0.5f, 0.2f, 0.6f);
    FrameInput shift;
    shift.shift = true;
    ui.set_mouse(path[0], true);
    ui.frame(shift);
    // Shift covers points 0 to 9 and is then let go. With the pen selected that would end the
    // erasing; with the eraser selected nothing was borrowed, so the drag goes on.
    for (std::size_t i = 1; i < 10; ++i) {
        ui.set_mouse(path[i], true);
        ui.frame(shift);
    }
    for (std::size_t i = 10; i < path.size(); ++i) ui.mouse_move(path[i]);
    EXPECT_TRUE(app->erase_active) << "releasing Shift doesn't end a plain eraser drag";
    EXPECT_FALSE(app->temporary_tool);
    ui.mouse_up(path.back());
    EXPECT_EQ(app->status_message, "Erased on frame 1.");
    EXPECT_EQ(app->frames[0].black.at(px(0.5f, CANVAS_X_SCALE), 720), 0);
}

// E has two meanings: tapped it selects the eraser, held during a drag it erases for that drag.
// The press only sets eraser_key_pending, and the choice falls at the release or at the first
// drag, whichever comes first.
TEST_F(CanvasUi, HeldEraserKeyDragIsATemporaryEraser) {
    for (std::uint32_t x = 0; x < CANVAS_WIDTH; ++x) app->frames[0].black.at(x, 720) = 255;
    ui.key_down(Key::E);
    EXPECT_TRUE(app->eraser_key_pending);
    // The drag must carry the held key itself, since its frames take their keys from this
    // argument. It clears the pending flag, which is why the release that follows leaves the pen
    // selected.
    drag(row(0.5f, 0.2f, 0.6f), held(Key::E));
    EXPECT_FALSE(app->eraser_key_pending);
    ui.key_up(Key::E);
    EXPECT_EQ(app->current_tool, Tool::Pen) << "the release of E used for a drag selects nothing";
    EXPECT_EQ(app->frames[0].black.at(px(0.4f, CANVAS_X_SCALE), 720), 0);
}

TEST_F(CanvasUi, EraserKeyHeldThroughTwoDragsErasesInBoth) {
    for (std::uint32_t x = 0; x < CANVAS_WIDTH; ++x) {
        // One line of ink for each drag, at a quarter and at three quarters of the height, so each
        // drag can be judged alone.
        app->frames[0].black.at(x, 360) = 255;
        app->frames[0].black.at(x, 1080) = 255;
    }
    // E goes down once and stays down without repeats (as when the keyboard sends none).
    ui.key_down(Key::E);
    drag(row(0.25f, 0.2f, 0.6f), held(Key::E));
    drag(row(0.75f, 0.2f, 0.6f), held(Key::E));
    EXPECT_EQ(app->frames[0].black.at(px(0.4f, CANVAS_X_SCALE), 360), 0) << "the first drag erased";
    EXPECT_EQ(app->frames[0].black.at(px(0.4f, CANVAS_X_SCALE), 1080), 0) << "the second drag erased too";
    EXPECT_EQ(app->current_tool, Tool::Pen);
    // Repeats of a key that has already served a drag must not set the pending flag again, or the
    // release after them would select the eraser.
    for (int i = 0; i < 3; ++i) ui.key_down(Key::E, /*repeat=*/true);
    ui.key_up(Key::E);
    EXPECT_EQ(app->current_tool, Tool::Pen) << "the release after the drags selects nothing";
    drag(row(0.5f, 0.2f, 0.6f));
    EXPECT_EQ(ink(0.4f, 0.5f), 255) << "with E up the pen draws";
    ui.key(Key::E);
    EXPECT_EQ(app->current_tool, Tool::Eraser) << "a press and release without a drag still selects the eraser";
}

// A fill reaches the screen one frame later than a stroke: the pen's rectangle is in the texture
// when the release frame ends, whereas a fill leaves the texture marked dirty for the next
// refresh.
TEST_F(CanvasUi, FillClickFillsAndIsShownWithoutWaitingForInput) {
    app->current_tool = Tool::Fill;
    ui.mouse_move(at(0.5f, 0.5f));
    ui.mouse_down(at(0.5f, 0.5f));
    // Placed between press and release so that a request made by the press cannot satisfy the
    // check.
    ui.fakes.repaint.requests.clear();
    ui.mouse_up(at(0.5f, 0.5f));
    EXPECT_EQ(app->status_message, "Filled frame 1.");
    EXPECT_EQ(ink(0.1f, 0.1f), 255);
    EXPECT_EQ(ink(0.9f, 0.95f), 255);
    EXPECT_TRUE(app->frame_textures[0].dirty) << "rebuilt whole by the next refresh";
    // (The changed tool also asks for the auto-save's wake; only the immediate repaint matters here.)
    EXPECT_NE(std::find(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end(), 0ms),
              ui.fakes.repaint.requests.end())
        << "a repaint is requested so the next refresh comes without an input event";
    // Stands for the frame that the requested repaint would bring; no input is added to it.
    ui.frame();
    EXPECT_FALSE(app->frame_textures[0].dirty);
    EXPECT_EQ(shown_alpha(0.1f, 0.1f), 255);
}

TEST_F(CanvasUi, FillClickOnInkChangesNothingButSaysFilled) {
    app->current_tool = Tool::Fill;
    // A small patch of faint ink, 11 by 11 pixels, right under the click. Value 24 already counts
    // as ink, so the fill finds nothing to spread into, yet the status still reports a fill.
    for (std::uint32_t y = 715; y <= 725; ++y)
        for (std::uint32_t x = 535; x <= 545; ++x) app->frames[0].black.at(x, y) = 24;
    ui.click_at(at(0.5f, 0.5f));
    EXPECT_EQ(app->status_message, "Filled frame 1.");
    EXPECT_EQ(ink(0.1f, 0.1f), 0);
}

TEST_F(CanvasUi, LassoFillsItsTriangleAndDropsTwoPoints) {
    app->current_tool = Tool::LassoFill;
    std::vector<ImVec2> triangle;
    // The corners are (0.2, 0.2), (0.6, 0.2) and (0.4, 0.6). The way back to the first corner is
    // not drawn; the fill closes it.
    for (int i = 0; i <= 20; ++i) triangle.push_back(at(0.2f + 0.02f * i, 0.2f));
    for (int i = 1; i <= 20; ++i) triangle.push_back(at(0.6f - 0.01f * i, 0.2f + 0.02f * i));
    drag(triangle);
    EXPECT_EQ(app->status_message, "Lasso-filled frame 1.");
    EXPECT_FALSE(app->lasso_points);
    EXPECT_EQ(ink(0.4f, 0.3f), 255);
    // Just above the top edge at 0.2, so the fill is seen to stop at the outline.
    EXPECT_EQ(ink(0.4f, 0.19f), 0);
    EXPECT_EQ(shown_alpha(0.4f, 0.3f), 255);

    app->status_message = "unchanged";
    // Two points enclose no area, so the lasso is thrown away without touching the status.
    drag({at(0.7f, 0.7f), at(0.7f, 0.75f)}); // one point at the press, one dragged sample
    EXPECT_EQ(app->status_message, "unchanged");
    EXPECT_FALSE(app->lasso_points);
}

TEST_F(CanvasUi, CtrlDragChangesTheBrushSize) {
    const ImVec2 start = at(0.3f, 0.5f);
    FrameInput ctrl;
    ctrl.ctrl = true;
    // The toolkit reports the drag 10 points to the right of the press; the size follows the pointer from
    // the press itself, so 80 points make 10 points of size.
    drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x + 80, start.y)}, ctrl);
    // Eight points of travel make one point of size: 80 / 8 = 10, added to the starting size of
    // 2.5.
    EXPECT_FLOAT_EQ(app->brush_size, 12.5f);
    EXPECT_EQ(app->status_message, "Brush size: 12.5px");
    EXPECT_EQ(app->resize_mode, 2);
    EXPECT_TRUE(layer_empty());

    drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x + 210, start.y)}, ctrl);
    // 12.5 + 210 / 8 would be 38.75; the brush stops at its upper limit of 18.
    EXPECT_FLOAT_EQ(app->brush_size, 18.0f);
    EXPECT_EQ(app->status_message, "Brush size: 18.0px");

    // Without Alt the brush is sized whatever the tool.
    app->current_tool = Tool::Eraser;
    drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x - 80, start.y)}, ctrl);
    // 18 - 80 / 8 = 8. The drag starts from the limited size, not from the 38.75 the pointer had
    // asked for.
    EXPECT_FLOAT_EQ(app->brush_size, 8.0f);
    EXPECT_FLOAT_EQ(app->eraser_size, 18.0f);
    EXPECT_EQ(app->status_message, "Brush size: 8.0px");
}

// Alt changes which size is edited: with it the size of the selected tool, without it the brush.
TEST_F(CanvasUi, CtrlAltDragResizesTheActingTool) {
    const ImVec2 start = at(0.3f, 0.5f);
    FrameInput ctrl_alt;
    ctrl_alt.ctrl = true;
    ctrl_alt.alt = true;
    app->current_tool = Tool::Eraser;
    drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x - 400, start.y)}, ctrl_alt);
    // 18 - 400 / 8 would be -32, so the eraser stops at its lower limit of 6.
    EXPECT_FLOAT_EQ(app->eraser_size, 6.0f);
    EXPECT_FLOAT_EQ(app->brush_size, 2.5f);
    EXPECT_EQ(app->status_message, "Eraser size: 6.0px");

    app->current_tool = Tool::Pen;
    ctrl_alt.shift = true; // Ctrl is looked at before the temporary eraser
    drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x + 20, start.y)}, ctrl_alt);
    // 2.5 + 20 / 8 = 5. The Shift that is also held neither erases nor turns the resize towards
    // the eraser.
    EXPECT_FLOAT_EQ(app->brush_size, 5.0f);
    EXPECT_EQ(app->status_message, "Brush size: 5.0px");
    EXPECT_TRUE(layer_empty());
}

// The scrub keeps an anchor and moves one frame when the pointer is at least 8 points from it; the
// anchor then jumps to the pointer. Travel beyond the 8 points is not saved up for further steps.
TEST_F(CanvasUi, SpaceDragScrubsOneFramePerStep) {
    for (int i = 0; i < 3; ++i) add_frame(*app);
    // add_frame() moves on to the frame it adds, so the test goes back to the first one.
    app->current_frame = 0;
    ui.frame();
    const ImVec2 start = at(0.3f, 0.5f);
    const FrameInput space = held(Key::Space);
    ui.set_mouse(start, true);
    ui.frame(space);
    ui.set_mouse(ImVec2(start.x + 10, start.y), true);
    ui.frame(space); // the drag begins: the anchor
    EXPECT_TRUE(app->scrub_active);
    EXPECT_EQ(app->current_frame, 0u);
    // The anchor is at 10, so this is 30 points away: one step, and the anchor moves to 40.
    ui.set_mouse(ImVec2(start.x + 40, start.y), true);
    ui.frame(space);
    EXPECT_EQ(app->current_frame, 1u) << "one step however far the pointer went";
    // 7 points from the anchor at 40 are too few; 48, the next position, is exactly 8 away and
    // steps.
    ui.set_mouse(ImVec2(start.x + 47, start.y), true);
    ui.frame(space);
    EXPECT_EQ(app->current_frame, 1u);
    ui.set_mouse(ImVec2(start.x + 48, start.y), true);
    ui.frame(space);
    EXPECT_EQ(app->current_frame, 2u);
    // The move to 60 is 12 points from the anchor at 48 and reaches frame 3, the last. The moves
    // from 70 to 120 change no frame, so they do not move the anchor either.
    for (int x = 60; x <= 120; x += 10) {
        ui.set_mouse(ImVec2(start.x + x, start.y), true);
        ui.frame(space);
    }
    EXPECT_EQ(app->current_frame, 3u) << "stops at the last frame";
    // 53 is 7 points back from 60 and 52 is 8 back. Had the anchor followed the pointer to 120,
    // already the first of these would have stepped.
    ui.set_mouse(ImVec2(start.x + 53, start.y), true);
    ui.frame(space);
    EXPECT_EQ(app->current_frame, 3u) << "steps are measured from the last step, at 60";
    ui.set_mouse(ImVec2(start.x + 52, start.y), true);
    ui.frame(space);
    EXPECT_EQ(app->current_frame, 2u) << "and go back";
    ui.frame(); // Space released, the button still held
    EXPECT_FALSE(app->scrub_active);
    ui.mouse_move(ImVec2(start.x + 52, start.y));
    EXPECT_TRUE(app->current_stroke) << "from the next frame, as with Shift, the rest of the drag is the pen's";
    ui.mouse_up(ImVec2(start.x + 52, start.y));
    EXPECT_EQ(app->current_frame, 2u);
    for (std::size_t f : {0, 1, 3}) EXPECT_TRUE(layer_empty(f)) << f;
    EXPECT_FALSE(layer_empty(2));
}

// With five frames and three references, a frame past the end of the list pairs with the last
// reference: position = min(frame, 2).
TEST_F(CanvasUi, ScrubPairsTheReferenceWithTheFrame) {
    for (int i = 0; i < 4; ++i) add_frame(*app);
    app->current_frame = 0;
    ReferenceSessionTestHook::set_paths(app->session, {"a.jpg", "b.jpg", "c.jpg"});
    ReferenceSessionTestHook::set_order(app->session, {0, 1, 2});
    ReferenceSessionTestHook::set_position(app->session, 0);
    ui.frame();
    const ImVec2 start = at(0.3f, 0.5f);
    const FrameInput space = held(Key::Space);
    ui.set_mouse(start, true);
    ui.frame(space);
    float x = start.x + 10;
    ui.set_mouse(ImVec2(x, start.y), true);
    ui.frame(space);
    ASSERT_TRUE(app->scrub_active);
    // Frames 1 .. 4 pair with positions 1, 2, 2, 2; position 2 is selected once, then it is current.
    const std::uint64_t positions[] = {1, 2, 2, 2};
    for (std::uint64_t expected : positions) {
        // Used as a detector: selecting a reference resets the zoom to 1, so a zoom still at 3
        // after the step shows that no selection took place.
        app->reference_zoom = 3.0f;
        // 10 points each time is above the 8 a step needs, so each pass of the loop moves exactly
        // one frame.
        x += 10;
        ui.set_mouse(ImVec2(x, start.y), true);
        ui.frame(space);
        SCOPED_TRACE(::testing::Message() << "frame " << app->current_frame);
        EXPECT_EQ(app->session.reference_position(), expected);
        // Frames 1 and 2 each bring a new position. Frames 3 and 4 stay on position 2, and
        // selecting it again would throw away the user's zoom.
        const bool selected_now = app->current_frame <= 2;
        EXPECT_EQ(app->reference_zoom, selected_now ? 1.0f : 3.0f);
    }
    EXPECT_EQ(app->current_frame, 4u);
    ui.set_mouse(ImVec2(x, start.y), false);
    ui.frame(space);
}

TEST_F(CanvasUi, LongStrokeStreamsAllButItsNewestPoints) {
    // 200 kept points: rows of 4-point steps, each row going back below the one before.
    std::vector<ImVec2> path;
    float y = 0.2f;
    bool forward = true;
    while (path.size() < 200) {
        // Every second row is mirrored with 1 - x, so it starts near where the last one ended. The
        // pointer then never makes a leap long enough for the sample to be ignored.
        for (float x = 0.1f; x <= 0.9f && path.size() < 200; x += 4.0f / canvas.width())
            path.push_back(at(forward ? x : 1.0f - x, y));
        forward = !forward;
        y += 0.03f;
    }
    ui.mouse_move(path.front());
    ui.mouse_down(path.front());
    for (const ImVec2& p : path) ui.mouse_move(p);
    ASSERT_TRUE(app->current_stroke);
    // Of the 200 points the newest 96 stay in the stroke; the segments before them are written to
    // the layer while the button is still down.
    EXPECT_EQ(app->current_stroke->size(), 96u);
    EXPECT_EQ(ink(0.3f, 0.2f), 255) << "the oldest segments are already in the bitmap";
    // Copies, because the release clears current_stroke and references into it would no longer be
    // valid.
    const StrokePoint oldest_kept = app->current_stroke->front();
    const StrokePoint newest = app->current_stroke->back();
    auto layer_at = [&](const StrokePoint& p) {
        return app->frames[0].black.at(px(p.x, CANVAS_X_SCALE), px(p.y, CANVAS_Y_SCALE));
    };
    EXPECT_EQ(layer_at(newest), 0) << "the newest points are only previewed";
    EXPECT_EQ(shown_alpha(0.3f, 0.2f), 255);
    ui.mouse_up(path.back());
    EXPECT_EQ(layer_at(oldest_kept), 255);
    EXPECT_EQ(layer_at(newest), 255);
    EXPECT_EQ(app->status_message, "Committed stroke to frame 1.");
}

// The distance is measured from the last point kept, not from the last pointer position, so one
// stray sample does not make the good ones after it look far away.
TEST_F(CanvasUi, FarSamplesAreIgnored) {
    const ImVec2 start = at(0.3f, 0.5f);
    ui.mouse_move(start);
    ui.mouse_down(start);
    ui.mouse_move(ImVec2(start.x + 10, start.y));
    ASSERT_TRUE(app->current_stroke);
    const std::size_t kept = app->current_stroke->size();
    ui.mouse_move(ImVec2(start.x + 100, start.y)); // 90 points from the last point
    EXPECT_EQ(app->current_stroke->size(), kept);
    // The last kept point is still the one at 10, so this sample is 5 away, although the pointer
    // has just travelled 85 back.
    ui.mouse_move(ImVec2(start.x + 15, start.y)); // 5 points from it
    EXPECT_EQ(app->current_stroke->size(), kept + 1);
    ui.mouse_up(ImVec2(start.x + 15, start.y));
    // 60 lies between the last kept point and the ignored sample at 100, where a line to that
    // sample would have left ink.
    EXPECT_EQ(ink((start.x + 60 - canvas.min.x) / canvas.width(), 0.5f), 0) << "no line to the far sample";
}

TEST_F(CanvasUi, JumpLimitFollowsLightweightMode) {
    struct Case {
        bool lightweight;
        float away;
        bool used;
    };
    // Pairs on either side of each limit: it lies between 78 and 82 points normally, and between
    // 68 and 72 in lightweight mode.
    const Case cases[] = {{false, 82, false}, {false, 78, true}, {true, 72, false}, {true, 68, true}};
    float fy = 0.2f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.away << (c.lightweight ? " lightweight" : ""));
        app->lightweight_mode = c.lightweight;
        const ImVec2 start = at(0.2f, fy);
        fy += 0.1f;
        ui.mouse_move(start);
        ui.mouse_down(start);
        ui.mouse_move(ImVec2(start.x + 10, start.y));
        ASSERT_TRUE(app->current_stroke);
        const std::size_t kept = app->current_stroke->size();
        // The distance counts from the point at 10, the last one kept, hence the 10 added to
        // c.away.
        ui.mouse_move(ImVec2(start.x + 10 + c.away, start.y));
        EXPECT_EQ(app->current_stroke->size(), c.used ? kept + 1 : kept);
        ui.mouse_up(ImVec2(start.x + 10 + c.away, start.y));
    }
}

TEST_F(CanvasUi, PenSizeFollowsPressureSmoothly) {
    // The pen state is guarded by a mutex, so it is changed under the lock, as a whole.
    auto pressure = [&](float p) {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = PenState{true, p};
    };
    app->pen_pressure_enabled = true;
    app->brush_size = 10.0f;
    const ImVec2 start = at(0.3f, 0.5f);
    pressure(1.0f);
    ui.mouse_move(start);
    ui.mouse_down(start);
    ASSERT_TRUE(app->current_stroke);
    // A point stores its size as a fraction of the page width; multiplying by the width gives
    // points again. Full pressure doubles the brush of 10, and the first point takes that at once,
    // with nothing to smooth from.
    EXPECT_NEAR(app->current_stroke->back().size * canvas.width(), 20.0f, 1e-3f);
    // From full pressure to none (2 points): each kept sample moves 0.35 of the way.
    pressure(0.0f);
    ui.mouse_move(ImVec2(start.x + 10, start.y));
    ASSERT_EQ(app->current_stroke->size(), 2u);
    // 20 + 0.35 * (2 - 20) = 13.7, and the next sample gives 13.7 + 0.35 * (2 - 13.7) = 9.605. The
    // size nears 2 without jumping to it.
    EXPECT_NEAR(app->current_stroke->back().size * canvas.width(), 13.7f, 1e-3f);
    ui.mouse_move(ImVec2(start.x + 20, start.y));
    ASSERT_EQ(app->current_stroke->size(), 3u);
    EXPECT_NEAR(app->current_stroke->back().size * canvas.width(), 9.605f, 1e-3f);
    ui.mouse_up(ImVec2(start.x + 20, start.y));
}

TEST_F(CanvasUi, JapaneseStatusTextsOfEveryAction) {
    app->language = Language::Japanese;
    const ImVec2 start = at(0.3f, 0.5f);
    FrameInput ctrl;
    ctrl.ctrl = true;
    FrameInput ctrl_alt = ctrl;
    ctrl_alt.alt = true;
    // Each act runs only after the loop has selected its tool. All cases share one application, so
    // a size changed by one carries over to the next.
    struct Case {
        Tool tool;
        std::function<void()> act;
        const char* status;
    };
    const Case cases[] = {
        {Tool::Fill, [&] { ui.click_at(at(0.5f, 0.5f)); }, "フレーム 1 を塗りつぶしました。"},
        {Tool::Eraser, [&] { drag(row(0.5f, 0.2f, 0.4f)); }, "フレーム 1 を消しゴムで編集しました。"},
        {Tool::LassoFill,
         [&] { drag({at(0.2f, 0.2f), at(0.3f, 0.2f), at(0.4f, 0.2f), at(0.3f, 0.3f)}); },
         "フレーム 1 を投縄塗りしました。"},
        {Tool::Pen, [&] { drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x + 80, start.y)}, ctrl); },
         "ブラシサイズ: 12.5px"},
        {Tool::Eraser,
         [&] { drag({start, ImVec2(start.x + 10, start.y), ImVec2(start.x + 8, start.y)}, ctrl_alt); },
         "消しサイズ: 19.0px"},
    };
    // The sizes in the last two texts follow from 8 points of travel per point of size: 2.5 + 80 /
    // 8 = 12.5 for the brush and 18 + 8 / 8 = 19 for the eraser, whose drag turns back from 10 to
    // 8 before the release.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        app->current_tool = c.tool;
        app->status_message.clear();
        c.act();
        EXPECT_EQ(app->status_message, c.status);
    }
}

TEST_F(CanvasUi, PenPressureScalesThePenOnlyWhenSwitchedOn) {
    {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = PenState{true, 0.5f};
    }
    app->pen_pressure_enabled = false;
    // A pressure is present, but with the switch off the pen ignores it.
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 2.5f);
    app->current_tool = Tool::Eraser;
    // The switch concerns the pen alone: the eraser follows the pressure even while it is off. The
    // factors seen in these tests are 0.2 at pressure 0, 1.1 at 0.5 and 2 at 1.
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 18.0f * 1.1f);
    app->current_tool = Tool::Pen;
    app->pen_pressure_enabled = true;
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 2.5f * 1.1f);
    app->current_tool = Tool::Fill;
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 2.5f) << "fill and lasso never scale";
    app->current_tool = Tool::Pen;
    // A value in temporary_tool means that the eraser is borrowed, and the value is the tool to
    // give back. Hence the eraser's size applies here although both fields say Pen.
    app->temporary_tool = Tool::Pen;
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 18.0f * 1.1f) << "the temporary eraser is the eraser";
    app->temporary_tool.reset();
    {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = PenState{true, 0.0f};
    }
    app->brush_size = 1.0f;
    // 1 * 0.2 would be 0.2, so the lower limit of 0.5 takes over.
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 0.5f) << "scaled sizes stay within 0.5..96";
    {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = PenState{false, 0.0f};
    }
    // The first field of PenState tells whether there is a pressure at all. When it is false the 0
    // beside it is ignored, not taken for the lightest touch.
    EXPECT_FLOAT_EQ(effective_tool_size(*app), 1.0f) << "no pressure: the setting itself";

    // A dot with pressure 1 is drawn with 2 x the brush.
    {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = PenState{true, 1.0f};
    }
    app->brush_size = 10.0f;
    ui.click_at(at(0.5f, 0.5f));
    // The dot is 20 points across. Dividing by the page width makes that a fraction, the size
    // scale turns it into bitmap pixels, and half of it is the radius.
    const float radius_px = 20.0f / canvas.width() * CANVAS_SIZE_SCALE / 2.0f;
    // Looks 4 pixels inside the rim and 3 outside it, leaving out the pixels at the rim itself,
    // where rounding and soft edges decide the value.
    EXPECT_EQ(ink(0.5f + (radius_px - 4.0f) / CANVAS_X_SCALE, 0.5f), 255);
    EXPECT_EQ(ink(0.5f + (radius_px + 3.0f) / CANVAS_X_SCALE, 0.5f), 0);
}

TEST_F(CanvasUi, FrameStripClickDropsTheStrokeUnwritten) {
    add_frame(*app);
    ui.frame();
    ASSERT_TRUE(ui.find("1"));
    const ImVec2 button = ui.centre_of("1");
    ui.mouse_move(button);
    // Planted by hand after the pointer has reached the button, so the first frame to meet this
    // stroke is the one with the press on the strip.
    app->current_stroke = std::vector<StrokePoint>{{0.5f, 0.5f, 0.01f, false}, {0.6f, 0.5f, 0.01f, false}};
    app->status_message = "unchanged";
    ui.mouse_down(button);
    ui.mouse_up(button);
    EXPECT_EQ(app->current_frame, 0u);
    EXPECT_FALSE(app->current_stroke);
    EXPECT_EQ(app->status_message, "unchanged");
    // Neither the frame that was left nor the one now shown may receive the stroke.
    EXPECT_TRUE(layer_empty(0));
    EXPECT_TRUE(layer_empty(1));
}

} // namespace
} // namespace tindrel

namespace tindrel {
namespace {

TEST_F(CanvasUi, ClosedRingHoldsAFill) {
    // A circle of 37 samples ending where it began: its last segment closes it, so a fill inside stops at it.
    std::vector<ImVec2> path;
    // Steps of 10 degrees from 0 to 360, so sample 36 falls on sample 0. Stopping at 35 would
    // leave a gap for the fill to run out through.
    for (int i = 0; i <= 36; ++i) {
        float a = static_cast<float>(i) * 10.0f * 3.14159265f / 180.0f;
        path.push_back(at(0.5f + 0.12f * std::cos(a), 0.3f + 0.09f * std::sin(a)));
    }
    drag(path);
    EXPECT_GT(ink(0.62f, 0.3f), 0) << "the ring is closed where it began";
    // Z selects the fill tool, so the click that follows fills instead of adding a dot.
    ui.key(Key::Z);
    ui.click_at(at(0.5f, 0.3f));
    EXPECT_EQ(ink(0.5f, 0.3f), 255);
    EXPECT_EQ(ink(0.2f, 0.8f), 0) << "the fill stayed inside the ring";
}

// A quick flick: the press has a frame of its own, then every motion of the flick arrives in one frame.
// Each position must reach the stroke in order, so a bent path keeps its corner.
TEST_F(CanvasUi, FlickDeliveredInOneBatchIsDrawnWhole) {
    const ImVec2 press = at(0.2f, 0.2f);
    std::vector<ImVec2> bent;
    // 64 points right and then 64 down, in steps of 8, each far below the distance at which a
    // sample is ignored.
    for (int i = 1; i <= 8; ++i) bent.push_back(ImVec2(press.x + 8.0f * i, press.y)); // right
    const ImVec2 corner = bent.back();
    for (int i = 1; i <= 8; ++i) bent.push_back(ImVec2(corner.x, corner.y + 8.0f * i)); // then down
    ui.mouse_move(press);
    ui.mouse_down(press);
    ui.mouse_burst(bent);
    ASSERT_TRUE(app->current_stroke);
    // Fewer than the 17 positions sent would still do, since the stroke may leave some out; taking
    // only the frame's last position would give 2 at most.
    EXPECT_GE(app->current_stroke->size(), 10u) << "every sample of the batch was looked at";
    ui.mouse_up(bent.back());
    auto frac = [&](ImVec2 p) { return ImVec2((p.x - canvas.min.x) / canvas.width(), (p.y - canvas.min.y) / canvas.height()); };
    const ImVec2 c = frac(corner);
    const ImVec2 start = frac(press);
    const ImVec2 end = frac(bent.back());
    EXPECT_EQ(ink(start.x, start.y), 255) << "the stroke starts at the press";
    EXPECT_EQ(ink(c.x, c.y), 255) << "the corner of the flick is drawn";
    EXPECT_EQ(ink((start.x + c.x) / 2, c.y), 255);
    EXPECT_EQ(ink(c.x, (c.y + end.y) / 2), 255);
    EXPECT_EQ(ink(end.x, end.y), 255);
    // The middle of the straight line from start to end lies 32 points from both legs, far more
    // than the width of the brush.
    EXPECT_EQ(ink((start.x + end.x) / 2, (start.y + end.y) / 2), 0) << "no shortcut across the corner";
}

TEST_F(CanvasUi, LassoTakesEverySampleOfABatch) {
    app->current_tool = Tool::LassoFill;
    const ImVec2 a = at(0.3f, 0.3f);
    ui.mouse_move(a);
    ui.mouse_down(a);
    // A triangle drawn in one batch; the frame's last position alone would leave two points.
    std::vector<ImVec2> path;
    for (int i = 1; i <= 10; ++i) path.push_back(ImVec2(a.x + 6.0f * i, a.y));
    for (int i = 1; i <= 10; ++i) path.push_back(ImVec2(a.x + 60.0f, a.y + 6.0f * i));
    ui.mouse_burst(path);
    ui.mouse_up(path.back());
    EXPECT_EQ(app->status_message, "Lasso-filled frame 1.");
    // The corners relative to the press are (0, 0), (60, 0) and (60, 60). The point (45, 10) is
    // clearly inside, away from the sloping side that the fill closes by itself.
    const ImVec2 inside((a.x + 45.0f - canvas.min.x) / canvas.width(), (a.y + 10.0f - canvas.min.y) / canvas.height());
    EXPECT_EQ(ink(inside.x, inside.y), 255);
}

// A drag that begins on the empty panel beside the page starts its stroke where it enters the page.
TEST_F(CanvasUi, DragFromThePanelBackgroundStartsWhereItEntersThePage) {
    const float y = at(0.5f, 0.5f).y;
    // 12 points left of the page, so the press itself must not start a stroke or leave a dot.
    const ImVec2 outside(canvas.min.x - 12.0f, y);
    ui.mouse_move(outside);
    ui.mouse_down(outside);
    ui.mouse_move(ImVec2(canvas.min.x - 4.0f, y));
    // The motion that crosses the edge arrives in one batch with positions on both sides of it.
    ui.mouse_burst({ImVec2(canvas.min.x - 1.0f, y), ImVec2(canvas.min.x + 3.0f, y), ImVec2(canvas.min.x + 9.0f, y)});
    // Goes on from the 9 of the batch in small steps, so no sample is dropped for being too far
    // from the one before.
    for (float x = 15.0f; x <= 120.0f; x += 5.0f) ui.mouse_move(ImVec2(canvas.min.x + x, y));
    ui.mouse_up(ImVec2(canvas.min.x + 120.0f, y));
    EXPECT_EQ(app->status_message, "Committed stroke to frame 1.");
    auto fx = [&](float x) { return x / canvas.width(); };
    EXPECT_EQ(ink(fx(3.0f), 0.5f), 255) << "the stroke starts at the entry point";
    EXPECT_EQ(ink(fx(60.0f), 0.5f), 255);
    EXPECT_EQ(ink(fx(120.0f), 0.5f), 255);
}

// In a narrow window the page is wider than its column: past the column it shows in the gap before
// the tool column and then runs on under the tool column, which covers it. A press on the page where it
// shows draws; on the tool column it goes to the column's widget, or to nothing, never to the hidden page.
TEST(CanvasNarrowWindow, PressesCountOnThePartOfThePagePastItsColumn) {
    // Needs a window size of its own, so it builds its own harness instead of using the fixture
    // and repeats the steps of the fixture's SetUp.
    UiHarness ui(true, ImVec2(700, 650));
    ui.fakes.textures.next_id = 100;
    AppState& app = ui.start();
    app.show_help = false;
    ui.frames(3);
    const UiProbe::Item* item = ui.find("canvas");
    ASSERT_TRUE(item);
    const CanvasRect canvas{item->min, item->max};
    // The page starts at its column's left edge; the column is 234 points wide at this window width, and
    // the tool column begins 12 points after it.
    const float column_right = canvas.min.x + 234.0f;
    const float tools_left = column_right + 12.0f;
    // A condition of the whole test: if the layout changes so that the page no longer reaches
    // under the tools, this stops here instead of passing without testing the overlap.
    ASSERT_GT(canvas.max.x, tools_left + 20.0f) << "the page runs under the tool column at this width";
    auto ink_at = [&](ImVec2 p) {
        auto px = [](float f, float scale) { return static_cast<std::uint32_t>(std::lround(f * scale)); };
        return app.frames[0].black.at(px((p.x - canvas.min.x) / canvas.width(), CANVAS_X_SCALE),
                                      px((p.y - canvas.min.y) / canvas.height(), CANVAS_Y_SCALE));
    };
    auto blank = [&] {
        const auto& pixels = app.frames[0].black.pixels;
        return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 0; });
    };
    // A copy, because the clicks below draw new frames and the harness's last probe changes with
    // them. over_page points into this copy and must stay valid.
    const UiProbe probe = ui.last_probe_;
    // On the page, past the left edge of the tool column by a small margin, and still inside the
    // window, which is 700 points wide.
    auto under_tools = [&](ImVec2 p) { return p.x > tools_left + 2.0f && canvas.contains(p) && p.x <= 700.0f; };
    // The page is itself a probe item and is left out; otherwise each point on it would count as
    // lying on a widget. The 2 points around each item keep clicks off the edges.
    auto on_widget = [&](ImVec2 p) {
        return std::any_of(probe.items.begin(), probe.items.end(), [&](const UiProbe::Item& w) {
            return w.label != "canvas" && p.x >= w.min.x - 2.0f && p.x <= w.max.x + 2.0f && p.y >= w.min.y - 2.0f &&
                   p.y <= w.max.y + 2.0f;
        });
    };

    // A widget of the tool column over the page takes the press, and the page under it stays blank.
    const UiProbe::Item* over_page = nullptr;
    for (const UiProbe::Item& w : probe.items)
        if (w.in_window("##settings_area") && under_tools(w.centre())) {
            over_page = &w;
            break;
        }
    ASSERT_TRUE(over_page) << "a settings row lies over the page at this width";
    const std::string pressed = over_page->label;
    ui.click_at(over_page->centre());
    EXPECT_TRUE(blank()) << "\"" << pressed << "\" was pressed, not the page";
    // The column's bare background over the page takes no ink either.
    const float under_x = (tools_left + canvas.max.x) * 0.5f;
    // Walks down in steps of 4 points to the first spot that is over the hidden page but on no
    // widget, clicks once there and stops.
    for (float y = canvas.min.y + 10.0f; y < canvas.max.y - 10.0f; y += 4.0f) {
        const ImVec2 p(under_x, y);
        if (!under_tools(p) || on_widget(p)) continue;
        ui.click_at(p);
        EXPECT_TRUE(blank()) << "a press on the tool column at y " << y << " drew on the hidden page";
        break;
    }

    // In the gap between the columns the page shows, and a press there draws.
    const float gap_x = (column_right + tools_left) * 0.5f;
    const ImVec2 dot(gap_x, canvas.min.y + canvas.height() * 0.3f);
    ui.click_at(dot);
    EXPECT_EQ(app.status_message, "Added a dot on frame 1.");
    EXPECT_EQ(ink_at(dot), 255);

    // A stroke begun there keeps drawing as it passes over the tool column.
    const ImVec2 start(gap_x, canvas.min.y + canvas.height() * 0.5f);
    ui.mouse_move(start);
    ui.mouse_down(start);
    // The tool column begins 6 points to the right of the start, so all but the first of these
    // moves lie over it. Where the press fell decides who owns the drag, not where the pointer is
    // now.
    for (float d = 4.0f; d <= 40.0f; d += 4.0f) ui.mouse_move(ImVec2(start.x + d, start.y));
    ui.mouse_up(ImVec2(start.x + 40.0f, start.y));
    EXPECT_EQ(app.status_message, "Committed stroke to frame 1.");
    EXPECT_EQ(ink_at(ImVec2(start.x + 4.0f, start.y)), 255);
    // 30 points on is under the tool column: the page takes ink there although the column hides
    // it.
    EXPECT_EQ(ink_at(ImVec2(start.x + 30.0f, start.y)), 255);

    ui.key(Key::Z);
    const ImVec2 fill_at(gap_x, canvas.min.y + canvas.height() * 0.8f);
    // The fill must start on a blank pixel, because on ink it would report success and change
    // nothing. This height is clear of the dot at 0.3 and the stroke at 0.5.
    ASSERT_EQ(ink_at(fill_at), 0);
    ui.click_at(fill_at);
    EXPECT_EQ(app.status_message, "Filled frame 1.");
    EXPECT_EQ(ink_at(fill_at), 255);
}

} // namespace
} // namespace tindrel
