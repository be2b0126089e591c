#include "drawing/canvas_input.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drawing/frame_textures.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "platform/numeric.h"
#include "platform/text.h"
#include "reference/library.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace {

// Thinning and streaming limits; lightweight mode keeps fewer points for slower machines.
struct StrokeLimits {
    float min_distance_sq;
    float min_size_change;
    float jump_limit_sq;
    std::size_t stream_limit;
};

StrokeLimits stroke_limits(const AppState& app) {
    if (app.lightweight_mode) return {16.0f, 0.18f, 4900.0f, 48};
    return {9.0f, 0.14f, 6400.0f, 96};
}

constexpr float SIZE_SMOOTHING = 0.35f;
constexpr float LASSO_MIN_DISTANCE_SQ = 9.0f;
constexpr float LASSO_POINT_SIZE = 1.0f;
constexpr float SCRUB_STEP = 8.0f;
constexpr float SIZE_DRAG_FACTOR = 0.125f;
constexpr DirtyRect WHOLE_CANVAS{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT};

// A canvas extent used as a divisor: at least 1, and 1 when it is not a number.
float extent(float v) { return v > 1.0f ? v : 1.0f; }

std::string frame_number(const AppState& app) { return std::to_string(app.current_frame + 1); }

void extend_dirty_rect(AppState& app, const DirtyRect& r) {
    app.dirty_rect = app.dirty_rect_valid ? union_rect(app.dirty_rect, r) : r;
    app.dirty_rect_valid = true;
}

void begin_dirty_rect(AppState& app, const StrokePoint& p) {
    app.dirty_rect = dab_rect(p);
    app.dirty_rect_valid = true;
}

std::string size_drag_status(const AppState& app, bool eraser) {
    if (eraser)
        return fill_placeholder(tr(app.language, "Eraser size: {}px", "消しサイズ: {}px"), one_decimal(app.eraser_size));
    return fill_placeholder(tr(app.language, "Brush size: {}px", "ブラシサイズ: {}px"), one_decimal(app.brush_size));
}

} // namespace

PenPressure read_pen_pressure(const PenHandle& pen) {
    if (!pen) return {};
    try {
        std::lock_guard<std::mutex> lock(pen->mutex);
        if (pen->state.has_pressure) return {true, pen->state.pressure};
    } catch (...) {
        // A lock that can't be taken reads as no pressure; drawing goes on without it.
    }
    return {};
}

std::optional<ImVec2> read_pointer_state() {
    ImVec2 pos = ImGui::GetIO().MousePos;
    if (!ImGui::IsMousePosValid(&pos)) return std::nullopt;
    return pos;
}

StrokePoint pointer_to_stroke_point(ImVec2 pointer, float size, const CanvasRect& canvas) {
    float w = extent(canvas.width());
    float h = extent(canvas.height());
    StrokePoint p;
    p.x = std::clamp((pointer.x - canvas.min.x) / w, 0.0f, 1.0f);
    p.y = std::clamp((pointer.y - canvas.min.y) / h, 0.0f, 1.0f);
    p.size = size / w;
    p.break_ = false;
    return p;
}

bool eraser_acts(const AppState& app) { return app.temporary_tool.has_value() || app.current_tool == Tool::Eraser; }

float effective_tool_size(const AppState& app) {
    auto scaled = [](float size, float p) {
        p = p > 0.0f ? std::min(p, 1.0f) : 0.0f;
        return std::clamp(size * (0.2f + 1.8f * p), 0.5f, 96.0f);
    };
    if (!app.temporary_tool) {
        if (app.current_tool == Tool::Fill || app.current_tool == Tool::LassoFill) return app.brush_size;
        if (app.current_tool == Tool::Pen) {
            if (!app.pen_pressure_enabled) return app.brush_size;
            PenPressure pen = read_pen_pressure(app.pen_state);
            return pen.present ? scaled(app.brush_size, pen.pressure) : app.brush_size;
        }
    }
    // The eraser follows the pen's pressure whether or not pressure is switched on for the pen.
    PenPressure pen = read_pen_pressure(app.pen_state);
    return pen.present ? scaled(app.eraser_size, pen.pressure) : app.eraser_size;
}

float screen_distance_squared(const StrokePoint& a, const StrokePoint& b, const CanvasRect& canvas) {
    float dx = (a.x - b.x) * extent(canvas.width());
    float dy = (a.y - b.y) * extent(canvas.height());
    return dx * dx + dy * dy;
}

bool should_add_stroke_point(const StrokePoint& last, const StrokePoint& point, const CanvasRect& canvas,
                             float distance_threshold, float size_threshold) {
    return screen_distance_squared(last, point, canvas) > distance_threshold ||
           std::fabs(last.size - point.size) > size_threshold;
}

void stream_long_stroke(AppState& app) {
    if (!app.current_stroke) return;
    const std::size_t limit = stroke_limits(app).stream_limit;
    std::vector<StrokePoint>& stroke = *app.current_stroke;
    if (stroke.size() <= limit) return;
    const std::size_t drop = stroke.size() - limit;
    for (std::size_t k = 0; k < drop; ++k) {
        const StrokePoint p0 = stroke[k];
        StrokePoint& p1 = stroke[k + 1];
        const bool was_break = p1.break_;
        p1.break_ = false;
        if (was_break) continue;
        const std::vector<StrokePoint> segment{p0, p1};
        stamp_stroke(active_ink_layer(app), segment);
        update_frame_texture_region(app, stroke_rect(segment));
    }
    stroke.erase(stroke.begin(), stroke.begin() + static_cast<std::ptrdiff_t>(drop));
}

void set_frame_status(AppState& app, std::string text) {
    mark_frame_texture_dirty(app, app.current_frame);
    app.status_message = std::move(text);
}

void commit_current_stroke(AppState& app, const char* one_point_english, const char* one_point_japanese) {
    std::optional<std::vector<StrokePoint>> taken = std::move(app.current_stroke);
    app.current_stroke.reset();
    if (!taken || taken->empty()) return;
    const std::vector<StrokePoint>& points = *taken;
    if (points.size() >= 2) {
        DirtyRect rect = app.dirty_rect_valid ? app.dirty_rect : stroke_rect(points);
        app.dirty_rect_valid = false;
        stamp_stroke(active_ink_layer(app), points);
        set_frame_status(app, fill_placeholder(tr(app.language, "Committed stroke to frame {}.",
                                                  "フレーム {} にストロークを確定しました。"),
                                               frame_number(app)));
        update_frame_texture_region(app, rect);
    } else {
        DirtyRect rect = app.dirty_rect_valid ? app.dirty_rect : dab_rect(points[0]);
        app.dirty_rect_valid = false;
        stamp_single_dab(active_ink_layer(app), points[0]);
        set_frame_status(app, fill_placeholder(tr(app.language, one_point_english, one_point_japanese), frame_number(app)));
        update_frame_texture_region(app, rect);
    }
}

void commit_lasso(AppState& app) {
    std::optional<std::vector<StrokePoint>> taken = std::move(app.lasso_points);
    app.lasso_points.reset();
    if (!taken || taken->size() < 3) return;
    DirtyRect rect = app.dirty_rect_valid ? app.dirty_rect : WHOLE_CANVAS;
    app.dirty_rect_valid = false;
    lasso_fill(active_ink_layer(app), *taken);
    set_frame_status(app, fill_placeholder(tr(app.language, "Lasso-filled frame {}.", "フレーム {} を投縄塗りしました。"),
                                           frame_number(app)));
    update_frame_texture_region(app, rect);
}

namespace {

// A fixed panel: the top, bottom and central panels are the only windows that can't be moved; a press on
// their empty background is held by the toolkit as a press on the window itself.
bool is_panel_background_press(const ImGuiContext& g) {
    const ImGuiWindow* window = g.ActiveIdWindow;
    if (g.ActiveId == 0 || !window || g.ActiveId != window->MoveId) return false;
    const ImGuiWindowFlags root = window->RootWindow->Flags;
    return (root & ImGuiWindowFlags_NoMove) &&
           !(root & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal | ImGuiWindowFlags_Tooltip));
}

} // namespace

CanvasResponse read_canvas_response(const AppState& app, const CanvasRect& canvas, bool released_on_canvas) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiID id = ImGui::GetItemID();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID drag_key = ImGui::GetID("##canvas_dragging");
    const ImGuiID active_key = ImGui::GetID("##canvas_active");
    const ImGuiID press_x_key = ImGui::GetID("##canvas_press_x");
    const ImGuiID press_y_key = ImGui::GetID("##canvas_press_y");

    // The page as it shows: the canvas within the panel that holds it. Where it runs past its column the
    // column doesn't take the pointer, so the toolkit's hover test alone would miss it.
    const ImRect panel = window->RootWindow->Rect();
    auto on_visible_page = [&](ImVec2 p) { return canvas.contains(p) && panel.Contains(p); };
    // Only the page's own column or the bare panel around it is under the pointer: no window above the
    // panel, no other column lying over the page, and no other widget takes the pointer there.
    const bool page_free = on_visible_page(io.MousePos) && g.HoveredWindow &&
                           (g.HoveredWindow == window || g.HoveredWindow == window->ParentWindow) &&
                           (g.HoveredIdPreviousFrame == 0 || g.HoveredIdPreviousFrame == id) &&
                           (g.HoveredId == 0 || g.HoveredId == id);

    bool active = g.ActiveId == id;
    const bool was_active = storage->GetBool(active_key, false);
    if (active && !was_active) {
        storage->SetFloat(press_x_key, io.MouseClickedPos[0].x);
        storage->SetFloat(press_y_key, io.MouseClickedPos[0].y);
    }
    if (!active && io.MouseDown[0] && page_free) {
        const bool fresh_press = io.MouseClicked[0] && g.ActiveId == 0;
        if (fresh_press || is_panel_background_press(g)) {
            // The press starts where it met the page: the press itself, or the first position of this
            // frame on the page when it came from the background.
            ImVec2 at = io.MouseClickedPos[0];
            if (!fresh_press) {
                at = io.MousePos;
                if (app.frame_input)
                    for (const ImVec2& s : app.frame_input->pointer_samples)
                        if (on_visible_page(s)) {
                            at = s;
                            break;
                        }
            }
            ImGui::SetActiveID(id, window);
            g.ActiveIdMouseButton = ImGuiMouseButton_Left;
            ImGui::FocusWindow(window);
            storage->SetFloat(press_x_key, at.x);
            storage->SetFloat(press_y_key, at.y);
            active = true;
        }
    }
    storage->SetBool(active_key, active);

    const bool was_dragging = storage->GetBool(drag_key, false);
    const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    storage->SetBool(drag_key, dragging);
    // A release on the page ends a click, also on the part of the page that the column doesn't hover.
    const bool released = released_on_canvas || (was_active && !active && io.MouseReleased[0] && page_free);
    CanvasResponse response;
    response.pressed_on_canvas = active;
    response.clicked = released && !was_dragging;
    response.drag_started = dragging && !was_dragging;
    response.dragged = dragging;
    response.drag_stopped = was_dragging && !dragging;
    response.press_pos = ImVec2(storage->GetFloat(press_x_key, 0.0f), storage->GetFloat(press_y_key, 0.0f));
    return response;
}

void handle_canvas_input(AppState& app, const CanvasRect& canvas, const CanvasResponse& response) {
    // 1. Drawing is locked during the interval; whatever was begun is dropped unwritten.
    if (app.timer.timer_running() && app.timer.timer_in_interval()) {
        app.current_stroke.reset();
        app.lasso_points.reset();
        app.dirty_rect_valid = false;
        app.erase_active = false;
        app.temporary_tool.reset();
        return;
    }

    // 2. Inputs of this frame.
    static const FrameInput no_keys;
    const FrameInput& keys = app.frame_input ? *app.frame_input : no_keys;
    const bool ctrl = keys.ctrl;
    const bool alt = keys.alt;
    const bool shift = keys.shift;
    const bool space = keys.is_held(Key::Space);
    const bool e_held = keys.is_held(Key::E);
    const bool button = ImGui::GetIO().MouseDown[0];
    const std::optional<ImVec2> pointer = read_pointer_state();
    const bool inside = pointer && canvas.contains(*pointer);
    const StrokeLimits limits = stroke_limits(app);
    // Every pointer position since the last frame, in order: a fast stroke whose samples arrive in one
    // batch keeps its shape. Without any, the toolkit's pointer is the one sample.
    std::vector<ImVec2> samples;
    if (!keys.pointer_samples.empty())
        samples = keys.pointer_samples;
    else if (pointer)
        samples.push_back(*pointer);
    std::optional<ImVec2> first_inside;
    for (const ImVec2& s : samples)
        if (canvas.contains(s)) {
            first_inside = s;
            break;
        }

    // 3. Press: begin what the tool does at the pointer. Only a press that began on the canvas counts, so
    // a press on a window, menu or slider lying over the canvas never marks the drawing.
    if (button && response.pressed_on_canvas && app.resize_mode == 2 && first_inside && !app.scrub_active && !ctrl &&
        !space) {
        StrokePoint p = pointer_to_stroke_point(*first_inside, effective_tool_size(app), canvas);
        if (eraser_acts(app)) {
            if (!app.erase_active) {
                app.erase_active = true;
                begin_dirty_rect(app, p);
                erase_dab(app, p);
                update_frame_texture_region(app, app.dirty_rect);
            }
        } else if (app.current_tool == Tool::Pen) {
            if (!app.current_stroke) {
                app.current_stroke = std::vector<StrokePoint>{p};
                begin_dirty_rect(app, p);
            }
        } else if (app.current_tool == Tool::LassoFill) {
            if (!app.lasso_points) {
                p = pointer_to_stroke_point(*first_inside, LASSO_POINT_SIZE, canvas);
                begin_dirty_rect(app, p);
                app.lasso_points = std::vector<StrokePoint>{p};
            }
        }
    }

    // 4. Fill click.
    if (response.clicked && !app.temporary_tool && app.current_tool == Tool::Fill && inside) {
        float nx = std::max((pointer->x - canvas.min.x) / extent(canvas.width()), 0.0f);
        float ny = std::max((pointer->y - canvas.min.y) / extent(canvas.height()), 0.0f);
        std::uint32_t seed_x = nx > 1.0f ? CANVAS_WIDTH - 1 : saturate_cast<std::uint32_t>(std::round(nx * CANVAS_X_SCALE));
        std::uint32_t seed_y = ny > 1.0f ? CANVAS_HEIGHT - 1 : saturate_cast<std::uint32_t>(std::round(ny * CANVAS_Y_SCALE));
        flood_fill(active_ink_layer(app), seed_x, seed_y);
        // The fill may change any pixel: the frame is rebuilt whole by the next refresh.
        set_frame_status(app, fill_placeholder(tr(app.language, "Filled frame {}.", "フレーム {} を塗りつぶしました。"),
                                               frame_number(app)));
        return;
    }

    // 5. Drag start.
    if (response.drag_started) {
        if (space) {
            if (pointer) {
                app.scrub_active = true;
                app.scrub_anchor_x = pointer->x;
            }
            return;
        }
        if (ctrl) {
            if (!pointer) return;
            // Measured from the press, not from where the drag threshold was passed, so the size follows
            // the whole movement of the hand.
            app.resize_anchor_x = response.press_pos.x;
            app.resize_start_size = alt && eraser_acts(app) ? app.eraser_size : app.brush_size;
            app.resize_mode = alt ? 1 : 0;
            return;
        }
        const bool e_armed = e_held && (app.eraser_key_pending || app.eraser_key_used);
        if ((e_armed || shift) && app.current_tool != Tool::Eraser) {
            app.temporary_tool = app.current_tool;
            app.eraser_key_pending = false;
            if (e_armed) app.eraser_key_used = true;
            app.current_stroke.reset();
            app.lasso_points.reset();
            app.erase_active = true;
        } else if (app.temporary_tool || app.current_tool == Tool::Eraser) {
            app.erase_active = true;
        } else if (app.current_tool == Tool::Pen) {
            if (!app.current_stroke) {
                if (inside) {
                    StrokePoint p = pointer_to_stroke_point(*pointer, effective_tool_size(app), canvas);
                    app.current_stroke = std::vector<StrokePoint>{p};
                    begin_dirty_rect(app, p);
                } else {
                    app.current_stroke = std::vector<StrokePoint>{};
                }
            }
        } else if (app.current_tool == Tool::LassoFill) {
            if (!app.lasso_points) {
                if (inside) {
                    StrokePoint p = pointer_to_stroke_point(*pointer, LASSO_POINT_SIZE, canvas);
                    app.lasso_points = std::vector<StrokePoint>{p};
                    begin_dirty_rect(app, p);
                } else {
                    app.lasso_points = std::vector<StrokePoint>{};
                }
            }
        }
    }

    // 6. Scrub: at most one frame step per displayed frame.
    if (app.scrub_active) {
        if (response.dragged && pointer) {
            float d = pointer->x - app.scrub_anchor_x;
            bool stepped = false;
            if (d >= SCRUB_STEP && app.current_frame + 1 < app.frames.size()) {
                ++app.current_frame;
                stepped = true;
            } else if (d <= -SCRUB_STEP && app.current_frame > 0) {
                --app.current_frame;
                stepped = true;
            }
            if (stepped) {
                pair_reference_with_frame(app);
                app.scrub_anchor_x = pointer->x;
            }
        }
        if (response.drag_stopped || !button || !space) app.scrub_active = false;
        return;
    }

    // 7. Size drag, measured from where it began.
    if (app.resize_mode == 0 || app.resize_mode == 1) {
        const bool eraser = app.resize_mode == 1 && eraser_acts(app);
        if (response.dragged && pointer) {
            float s = app.resize_start_size + (pointer->x - app.resize_anchor_x) * SIZE_DRAG_FACTOR;
            if (eraser)
                app.eraser_size = std::clamp(s, 6.0f, 64.0f);
            else
                app.brush_size = std::clamp(s, 1.0f, 18.0f);
        }
        if (!response.drag_stopped && button) return;
        app.resize_mode = 2;
        app.status_message = size_drag_status(app, eraser);
        return;
    }

    // 8. Eraser drag: one dab per frame where the pointer is.
    if (app.erase_active) {
        if (response.dragged && inside) {
            StrokePoint p = pointer_to_stroke_point(*pointer, effective_tool_size(app), canvas);
            DirtyRect r = dab_rect(p);
            extend_dirty_rect(app, r);
            erase_dab(app, p);
            update_frame_texture_region(app, r);
        }
        if (!response.drag_stopped && button && (e_held || shift || app.current_tool == Tool::Eraser)) return;
        app.erase_active = false;
        DirtyRect rect = app.dirty_rect_valid ? app.dirty_rect : WHOLE_CANVAS;
        app.dirty_rect_valid = false;
        set_frame_status(app, fill_placeholder(tr(app.language, "Erased on frame {}.",
                                                  "フレーム {} を消しゴムで編集しました。"),
                                               frame_number(app)));
        if (app.temporary_tool) {
            app.current_tool = *app.temporary_tool;
            app.temporary_tool.reset();
        }
        update_frame_texture_region(app, rect);
        return;
    }

    // 9. Pen and lasso samples, each position of the frame in the order it came.
    if (response.dragged && !app.temporary_tool) {
        if (app.current_tool == Tool::LassoFill) {
            for (const ImVec2& sample : samples) {
                if (!canvas.contains(sample)) continue;
                StrokePoint p = pointer_to_stroke_point(sample, LASSO_POINT_SIZE, canvas);
                extend_dirty_rect(app, dab_rect(p));
                if (app.lasso_points) {
                    std::vector<StrokePoint>& lasso = *app.lasso_points;
                    if (lasso.empty() || screen_distance_squared(lasso.back(), p, canvas) > LASSO_MIN_DISTANCE_SQ)
                        lasso.push_back(p);
                }
            }
        } else if (app.current_tool == Tool::Pen && first_inside) {
            if (app.current_stroke) {
                const float size = effective_tool_size(app);
                for (const ImVec2& sample : samples) {
                    if (!canvas.contains(sample)) continue;
                    StrokePoint p = pointer_to_stroke_point(sample, size, canvas);
                    DirtyRect r = dab_rect(p);
                    std::vector<StrokePoint>& stroke = *app.current_stroke;
                    if (!stroke.empty()) {
                        const StrokePoint& last = stroke.back();
                        p.size = last.size + (p.size - last.size) * SIZE_SMOOTHING;
                        // A sample far from the last point is a glitch of the pointer, not a stroke.
                        if (screen_distance_squared(last, p, canvas) >= limits.jump_limit_sq) continue;
                    }
                    extend_dirty_rect(app, r);
                    if (stroke.empty() || should_add_stroke_point(stroke.back(), p, canvas, limits.min_distance_sq,
                                                                  limits.min_size_change))
                        stroke.push_back(p);
                }
            }
            stream_long_stroke(app);
        }
    }

    // 10. Commit when the drag or press is over.
    if (!response.drag_stopped && button) return;
    commit_current_stroke(app, "Added a dot on frame {}.", "フレーム {} に点を打ちました。");
    commit_lasso(app);
}

} // namespace tindrel
