#pragma once
#include <optional>
#include <string>

#include <imgui.h>

#include "drawing/frame.h"
#include "platform/pen.h"

namespace tindrel {

struct AppState;

// The canvas rectangle in screen points.
struct CanvasRect {
    ImVec2 min;
    ImVec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    // Edges included.
    bool contains(ImVec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// What the canvas widget reported this frame.
struct CanvasResponse {
    // The press that is going on began on the canvas itself (not on a window, popup or widget over it,
    // and not on a slider whose drag crossed it).
    bool pressed_on_canvas = false;
    // A primary click: press and release on the canvas without a drag.
    bool clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    // Where the press that is going on began on the page: the press itself, or the point where a press
    // on the panels' empty background entered the page.
    ImVec2 press_pos{0.0f, 0.0f};
};

struct PenPressure {
    bool present = false;
    float pressure = 0.0f;
};

// Copies the pen's two values under its lock; a missing or unusable pen state reads as no pressure.
PenPressure read_pen_pressure(const PenHandle& pen);

// The pointer position, absent when the toolkit has none.
std::optional<ImVec2> read_pointer_state();

StrokePoint pointer_to_stroke_point(ImVec2 pointer, float size, const CanvasRect& canvas);

// True while the eraser acts: the temporary eraser, or the Eraser tool.
bool eraser_acts(const AppState& app);

// The dab diameter of the acting tool in screen points, with pen pressure applied where it applies.
float effective_tool_size(const AppState& app);

// Screen distance squared between two stroke points on this canvas.
float screen_distance_squared(const StrokePoint& a, const StrokePoint& b, const CanvasRect& canvas);

bool should_add_stroke_point(const StrokePoint& last, const StrokePoint& point, const CanvasRect& canvas,
                             float distance_threshold, float size_threshold);

// Writes and drops the oldest points of a stroke that has grown past its limit.
void stream_long_stroke(AppState& app);

// Marks the current frame's texture for a rebuild and replaces the status text.
void set_frame_status(AppState& app, std::string text);

// Writes the stroke in progress into the current frame. The one-point message (a "{}" pattern for the
// frame number) names what a single-point stroke became.
void commit_current_stroke(AppState& app, const char* one_point_english, const char* one_point_japanese);

// Fills the lasso in progress.
void commit_lasso(AppState& app);

// The canvas widget's report for this frame; called right after the canvas button (the last item) with
// what the button returned. Besides the toolkit's own press on the button it takes a press anywhere on
// the visible page (also where the page runs past its column in a narrow window) and a press on the
// panels' empty background once it moves onto the page; a press on another widget or window never.
CanvasResponse read_canvas_response(const AppState& app, const CanvasRect& canvas, bool released_on_canvas);

// The per-frame canvas input; called by the canvas column right after the canvas widget.
void handle_canvas_input(AppState& app, const CanvasRect& canvas, const CanvasResponse& response);

} // namespace tindrel
