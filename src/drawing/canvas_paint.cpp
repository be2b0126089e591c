/*
 * Lays out the drawing canvas inside an ImGui column, runs its input and paints it from the app
 * state. canvas_column reserves the area, passes the resulting rectangle to the input handler
 * first and to paint_canvas second, so painting sees the state that input has just changed.
 * paint_canvas then adds its layers to one draw list from the page upwards, and the order of those
 * calls decides what covers what. Stroke and lasso points are kept relative to the canvas and
 * become screen positions only here, through the rectangle of the current frame.
 */
#include "drawing/canvas_paint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/numeric.h"
#include "platform/text.h"
#include "reference/loading.h"
#include "shell/app_state.h"
#include "shell/fonts.h"
#include "shell/theme.h"
#include "shell/tr.h"
#include "shell/ui_probe.h"

namespace tindrel {

namespace {

constexpr float PAGE_ROUNDING = 8.0f;
constexpr float LABEL_TEXT_SIZE = 15.0f;
// These limits count recorded stroke points, not the samples made from them, and bound the
// preview's work per frame however long the stroke grows.
constexpr std::size_t PREVIEW_POINTS = 96;
constexpr std::size_t PREVIEW_POINTS_LIGHTWEIGHT = 48;

void centred_text(ImDrawList* painter, ImVec2 centre, float size, ImU32 colour, const std::string& text) {
    ImFont* font = interface_font(size, text);
    // FLT_MAX with a wrap width of 0 measures the text as one uncut, unwrapped run, so half of
    // this extent is the true offset from the centre.
    ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    painter->AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), colour, text.c_str());
}

// A circle outline whose stroke is centred on the radius (the painter's own circles run half a point
// inside the radius they are given).
void ring(ImDrawList* painter, ImVec2 centre, float radius, ImU32 colour, float thickness) {
    // A segment count of 0 lets ImGui choose the number of sides from the radius.
    painter->AddCircle(centre, radius + 0.5f, colour, 0, thickness);
}

// A straight line between exactly these two points (the painter's own lines are moved half a point
// right and down, which would set the preview off the lasso's polyline and the pointer).
void segment(ImDrawList* painter, ImVec2 a, ImVec2 b, ImU32 colour, float thickness) {
    painter->PathLineTo(a);
    painter->PathLineTo(b);
    // Stroking also empties the painter's path, so the next segment starts afresh and is not
    // joined to this one.
    painter->PathStroke(colour, ImDrawFlags_None, thickness);
}

// The box is not fitted to the text: half holds its half width and half height, and the caller has
// to choose them large enough for the longest label.
void label_box(ImDrawList* painter, ImVec2 centre, ImVec2 half, float rounding, ImU32 fill, const std::string& text) {
    painter->AddRectFilled(ImVec2(centre.x - half.x, centre.y - half.y), ImVec2(centre.x + half.x, centre.y + half.y),
                           fill, rounding);
    centred_text(painter, centre, LABEL_TEXT_SIZE, IM_COL32(255, 255, 255, 255), text);
}

void paint_reference_overlay(AppState& app, ImDrawList* painter, const CanvasRect& canvas) {
    if (!reference_overlay_visible(app)) return;
    // Both dereferences rely on the visibility test above, which returns false unless there is a
    // texture and its handle is valid.
    const TextureHandle& texture = *app.shown_reference.reference_texture();
    CanvasRect rect = reference_overlay_rect(canvas, texture.width(), texture.height(), app.reference_rotation_quadrants);
    ImU32 tint = IM_COL32(255, 255, 255, reference_overlay_tint_alpha(app.canvas_reference_overlay_alpha));
    paint_reference_quad(painter, texture.imgui_id(), rect.min, rect.max, app.reference_flip_x,
                         app.reference_rotation_quadrants, tint);
}

// Neighbouring frames are drawn from nearest to farthest, first the earlier ones and then the
// later ones, so where they overlap a farther frame lies over a nearer one on its side.
void paint_onion_skin(AppState& app, ImDrawList* painter, const CanvasRect& canvas) {
    if (!app.onion_skin_enabled) return;
    int n = 3;
    // While a stroke or an erase is under way in lightweight mode, only the direct neighbours are
    // drawn, which cuts up to six full-canvas images to two.
    if (app.lightweight_mode && (app.current_stroke || app.erase_active)) n = 1;
    auto paint = [&](std::uint64_t index, bool before, int distance) {
        // The frames and their texture slots are separate lists, so the index has to lie within
        // both. This is also what ends the later side at the last frame.
        if (index >= app.frames.size() || index >= app.frame_textures.size()) return;
        const std::optional<TextureHandle>& texture = app.frame_textures[index].texture;
        if (!texture) return;
        painter->AddImage(texture->imgui_id(), canvas.min, canvas.max, ImVec2(0, 0), ImVec2(1, 1),
                          onion_tint(before, distance));
    };
    // The indices are unsigned, so this test must come before the subtraction: on frame 1 a
    // distance of 2 would wrap round to a huge index.
    for (int i = 1; i <= n; ++i)
        if (app.current_frame >= static_cast<std::uint64_t>(i)) paint(app.current_frame - i, true, i);
    for (int i = 1; i <= n; ++i) paint(app.current_frame + i, false, i);
}

// Pixels without ink are transparent in the texture, so the page, reference and onion skin painted
// earlier show through. With no texture built yet, nothing is drawn and those layers stand alone.
void paint_current_frame(AppState& app, ImDrawList* painter, const CanvasRect& canvas) {
    if (app.current_frame >= app.frame_textures.size()) return;
    const std::optional<TextureHandle>& texture = app.frame_textures[app.current_frame].texture;
    if (!texture) return;
    painter->AddImage(texture->imgui_id(), canvas.min, canvas.max, ImVec2(0, 0), ImVec2(1, 1),
                      IM_COL32(255, 255, 255, 255));
}

void paint_size_drag(AppState& app, ImDrawList* painter, ImVec2 pointer) {
    // Mode 1 alone is not enough for the eraser: when eraser_acts is false, the brush size and ink
    // colour are shown instead.
    const bool eraser = app.resize_mode == 1 && eraser_acts(app);
    float size = eraser ? app.eraser_size : app.brush_size;
    ImU32 ring_colour = eraser ? IM_COL32(220, 60, 60, 255) : ink_colour(app.active_ink_color);
    std::string label = eraser ? fill_placeholder(tr(app.language, "Eraser {}px", "消し {}px"), one_decimal(size))
                               : fill_placeholder(tr(app.language, "Brush {}px", "ブラシ {}px"), one_decimal(size));
    // The size is a diameter in screen points, hence the half.
    ring(painter, pointer, size / 2.0f, ring_colour, 2.0f);
    label_box(painter, ImVec2(pointer.x, pointer.y - 34.0f), ImVec2(72.0f, 14.0f), 14.0f, IM_COL32(20, 20, 20, 220),
              label);
}

void paint_stroke_preview(AppState& app, ImDrawList* painter, const CanvasRect& canvas) {
    // Two points are the least that make a segment. This also keeps k at 2 or more below.
    if (!app.current_stroke || app.current_stroke->size() < 2) return;
    const std::vector<StrokePoint>& stroke = *app.current_stroke;
    const std::size_t limit = app.lightweight_mode ? PREVIEW_POINTS_LIGHTWEIGHT : PREVIEW_POINTS;
    // Only the newest k points are previewed. With 200 points and a limit of 96, drawing starts at
    // index 104 and covers at most 95 segments.
    const std::size_t k = std::min(stroke.size(), limit);
    const ImU32 colour = ink_colour(app.active_ink_color);
    const float w = canvas.width();
    const float h = canvas.height();
    // Lightweight mode takes this straight-line path even with smoothing on, so the curve below
    // only ever runs with the larger limit.
    if (!app.stroke_smoothing_enabled || app.lightweight_mode) {
        for (std::size_t i = stroke.size() - k; i + 1 < stroke.size(); ++i) {
            const StrokePoint& a = stroke[i];
            const StrokePoint& b = stroke[i + 1];
            // The flag belongs to the segment that ends at b, so the gap is made by skipping that
            // one segment; the next one starts at b as usual.
            if (b.break_) continue;
            // Point sizes are fractions of the canvas width, and a segment takes the mean of its
            // two ends. On a canvas 450 wide, sizes 0.01 and 0.02 give 0.015 * 450 = 6.75. The
            // floor of 0.5 keeps very fine strokes visible.
            segment(painter, ImVec2(canvas.min.x + a.x * w, canvas.min.y + a.y * h),
                    ImVec2(canvas.min.x + b.x * w, canvas.min.y + b.y * h), colour,
                    std::max((a.size + b.size) / 2.0f * w, 0.5f));
        }
        return;
    }
    std::vector<StrokePoint> tail(stroke.end() - static_cast<std::ptrdiff_t>(k), stroke.end());
    std::vector<PreviewSample> samples = smooth_preview_samples(tail, canvas);
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const PreviewSample& a = samples[i];
        const PreviewSample& b = samples[i + 1];
        if (b.break_) continue;
        // Samples already carry screen positions and sizes, so neither is scaled again here.
        segment(painter, a.pos, b.pos, colour, std::max((a.size + b.size) / 2.0f, 0.5f));
    }
}

constexpr float LASSO_PREVIEW_MIN_GAP = 1.0f;

void paint_lasso_preview(AppState& app, ImDrawList* painter, const CanvasRect& canvas) {
    if (!app.lasso_points || app.lasso_points->size() < 2) return;
    // A lasso held for half a minute has thousands of points, most within a pixel of the one before.
    // Points closer than a pixel to the last one drawn add nothing to a 2-point line, but each costs the
    // painter a joint: leaving them out keeps the preview's cost with the lasso's length on screen rather
    // than the time it was held. The first and last points are always drawn, so the closing line is exact.
    const std::vector<StrokePoint>& lasso = *app.lasso_points;
    std::vector<ImVec2> points;
    // The cap limits only the first allocation; a longer outline still grows the vector.
    points.reserve(std::min<std::size_t>(lasso.size(), 1024));
    for (std::size_t i = 0; i < lasso.size(); ++i) {
        const ImVec2 q(canvas.min.x + lasso[i].x * canvas.width(), canvas.min.y + lasso[i].y * canvas.height());
        if (!points.empty()) {
            const float dx = q.x - points.back().x, dy = q.y - points.back().y;
            // The gap is measured from the last point kept, not from the previous recorded one, so
            // slow movement still adds up. Points at x = 0, 0.4, 0.8 and 1.2 on a level line keep
            // 0 and 1.2. Comparing squares avoids a square root.
            if (dx * dx + dy * dy < LASSO_PREVIEW_MIN_GAP * LASSO_PREVIEW_MIN_GAP) {
                // The last point takes the place of a close one before it (never of the first).
                if (i + 1 == lasso.size()) {
                    // With only the first point kept so far, the last is added instead of
                    // replacing it. The list therefore ends with at least two points, even if the
                    // whole lasso lies within one pixel.
                    if (points.size() > 1) points.back() = q;
                    else points.push_back(q);
                }
                continue;
            }
        }
        points.push_back(q);
    }
    painter->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(40, 40, 40, 255), ImDrawFlags_None,
                         2.0f);
    // The closing edge is thinner and fainter than the outline, which sets it apart from the part
    // actually drawn.
    segment(painter, points.back(), points.front(), IM_COL32(40, 40, 40, 140), 1.0f);
}

} // namespace

ImVec2 canvas_size_for(ImVec2 available) {
    float w = std::max(available.x, 320.0f);
    // The 8 points taken off leave a gap below the canvas; canvas_column has already moved the
    // cursor down by its own 8 above it.
    float h = std::max(available.y - 8.0f, 240.0f);
    // The width limits the canvas only if the full 3:4 height fits. For 800 x 608 available, h is
    // 600 and w / 0.75 is about 1067, so the height limits it and the result is 450 x 600. The
    // minimums can make the canvas larger than a very small column.
    if (h >= w / 0.75f) return ImVec2(w, w / 0.75f);
    return ImVec2(0.75f * h, h);
}

// Gives the texture coordinates for the corners top-left, top-right, bottom-right and bottom-left.
// Each quarter turn is clockwise: after one, the top-left corner shows (0, 1), the image's
// bottom-left.
std::array<ImVec2, 4> reference_quad_uvs(std::uint8_t quarter_turns, bool mirror) {
    static const std::array<std::array<ImVec2, 4>, 4> table{{
        {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)},
        {ImVec2(0, 1), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1)},
        {ImVec2(1, 1), ImVec2(0, 1), ImVec2(0, 0), ImVec2(1, 0)},
        {ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), ImVec2(0, 0)},
    }};
    // The mask keeps the index inside the table, so 5 turns count as 1.
    std::array<ImVec2, 4> uv = table[quarter_turns & 3];
    // Mirroring changes the image's own horizontal coordinate, so it acts before the turn. After
    // one quarter turn it therefore appears on screen as a top-to-bottom flip.
    if (mirror)
        for (ImVec2& c : uv) c.x = 1.0f - c.x;
    return uv;
}

void paint_reference_quad(ImDrawList* painter, ImTextureID texture, ImVec2 min, ImVec2 max, bool mirror,
                          std::uint8_t quarter_turns, ImU32 tint) {
    std::array<ImVec2, 4> uv = reference_quad_uvs(quarter_turns, mirror);
    // Vertices top-left, top-right, bottom-right, bottom-left; triangles 0-1-2 and 0-2-3.
    painter->AddImageQuad(texture, min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y), uv[0], uv[1], uv[2], uv[3],
                          tint);
}

CanvasRect reference_overlay_rect(const CanvasRect& canvas, std::uint32_t width, std::uint32_t height,
                                  std::uint8_t quarter_turns) {
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    // An odd number of quarter turns lays the image on its side, so its proportions are swapped
    // before fitting.
    if (quarter_turns & 1) std::swap(w, h);
    // A height of 0 is taken as 1 to avoid dividing by zero.
    const float a = w / (h == 0.0f ? 1.0f : h);
    const float box_w = std::max(canvas.width(), 320.0f);
    const float box_h = std::max(canvas.height(), 240.0f);
    // The width limits the size if the matching height fits the box. In a 450 x 600 canvas, a 1000
    // x 500 image has a = 2 and becomes 450 x 225; turned once, a = 0.5 would need a height of
    // 900, so it becomes 300 x 600.
    ImVec2 size = box_h >= box_w / a ? ImVec2(box_w, box_w / a) : ImVec2(a * box_h, box_h);
    ImVec2 centre((canvas.min.x + canvas.max.x) * 0.5f, (canvas.min.y + canvas.max.y) * 0.5f);
    return CanvasRect{ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f),
                      ImVec2(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f)};
}

std::uint8_t reference_overlay_tint_alpha(float overlay_alpha) {
    // The setting is held between 0.05 and 0.9, so an enabled overlay never vanishes entirely nor
    // hides the page completely. A setting of 0.5 gives 127.5, which rounds to 128.
    float alpha = std::clamp(overlay_alpha, 0.05f, 0.9f);
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(saturate_cast<std::uint32_t>(std::round(alpha * 255.0f)), 255));
}

bool reference_overlay_visible(const AppState& app) {
    // The first texture test asks whether there is one at all, the second whether its handle is
    // valid; the order matters because the second dereferences.
    if (!app.canvas_reference_overlay_enabled || !app.shown_reference.reference_texture() || !*app.shown_reference.reference_texture()) return false;
    if (app.timer.timer_running() && app.timer.timer_in_interval()) return false;
    if (app.session.build_running() || app.timer.waiting_for_reference()) return false;
    // A texture that is not the current reference is hidden only while another is pending and the
    // session has paths. Without a pending load, the texture at hand stays visible.
    return app.session.reference_paths().empty() || is_current_reference_shown(app) || !app.shown_reference.pending_reference_key();
}

ImU32 onion_tint(bool before, int distance) {
    switch (distance) {
    case 1:
        return before ? IM_COL32(50, 120, 255, 90) : IM_COL32(255, 90, 90, 90);
    case 2:
        return before ? IM_COL32(80, 170, 255, 60) : IM_COL32(255, 150, 80, 60);
    // Distance 3 and anything outside 1 and 2 share the faintest tint.
    default:
        return before ? IM_COL32(140, 210, 255, 40) : IM_COL32(255, 210, 120, 40);
    }
}

ImU32 ink_colour(InkColor ink) {
    switch (ink) {
    case InkColor::Red:
        return IM_COL32(220, 50, 47, 255);
    case InkColor::Blue:
        return IM_COL32(55, 110, 220, 255);
    case InkColor::Black:
        break;
    }
    // Black leaves the switch to arrive here, and so would a value outside the enum.
    return IM_COL32(0, 0, 0, 255);
}

// Samples are computed relative to the canvas corner and moved to the screen in one pass at the
// end. Fewer than two points give an empty list, and exactly two give just those ends, since a
// curve through them would be straight anyway.
std::vector<PreviewSample> smooth_preview_samples(const std::vector<StrokePoint>& points, const CanvasRect& canvas) {
    std::vector<PreviewSample> samples;
    const std::size_t k = points.size();
    if (k < 2) return samples;
    const float cw = canvas.width();
    // Positions span one point less than the canvas, so a coordinate of 1 lands one point inside
    // the right or bottom edge. Sizes use the full width.
    const float sx = cw - 1.0f;
    const float sy = canvas.height() - 1.0f;
    auto pos = [&](std::size_t i) { return ImVec2(points[i].x * sx, points[i].y * sy); };
    auto scaled = [&](std::size_t i) { return PreviewSample{pos(i), points[i].size * cw, points[i].break_}; };
    if (k == 2) {
        samples.push_back(scaled(0));
        samples.push_back(scaled(1));
    } else {
        for (std::size_t j = 0; j + 1 < k; ++j) {
            // The curve needs a neighbour on either side of the segment p1 to p2. At the ends of
            // the list, the end point itself stands in for the missing one.
            const ImVec2 p0 = pos(j == 0 ? 0 : j - 1);
            const ImVec2 p1 = pos(j);
            const ImVec2 p2 = pos(j + 1);
            const ImVec2 p3 = pos(j + 2 == k ? j + 1 : j + 2);
            const float dist = std::hypot(p2.x - p1.x, p2.y - p1.y);
            // One step for about every 2.5 points of distance, but at least 4: a segment 20 long
            // gets m = 8, one 3 long gets 4. The upper cap bounds the loop for extreme distances.
            const std::uint32_t m = std::min<std::uint32_t>(saturate_cast<std::uint32_t>(std::max(std::ceil(dist / 2.5f), 4.0f)), 100000);
            const float size1 = points[j].size;
            const float size2 = points[j + 1].size;
            for (std::uint32_t l = j == 0 ? 0 : 1; l < m; ++l) {
                const float t = static_cast<float>(l) / static_cast<float>(m);
                const float t2 = t * t;
                const float t3 = t2 * t;
                auto curve = [&](float c0, float c1, float c2, float c3) {
                    // At t = 0 this yields c1 and at t = 1 it yields c2, so the curve passes
                    // through the recorded points; c0 and c3 only shape the bend between them.
                    return 0.5f * (2.0f * c1 + (c2 - c0) * t + (2.0f * c0 - 5.0f * c1 + 4.0f * c2 - c3) * t2 +
                                   (3.0f * c1 - c0 - 3.0f * c2 + c3) * t3);
                };
                PreviewSample s;
                s.pos = ImVec2(curve(p0.x, p1.x, p2.x, p3.x), curve(p0.y, p1.y, p2.y, p3.y));
                // Size changes linearly between the two points, so unlike the position it cannot
                // overshoot either end.
                s.size = (size1 + (size2 - size1) * t) * cw;
                s.break_ = l == 0 ? points[j + 1].break_ : false;
                samples.push_back(s);
            }
        }
        // The loops stop short of t = 1, so the final point is added here and the preview reaches
        // the newest position.
        samples.push_back(scaled(k - 1));
    }
    for (PreviewSample& s : samples) {
        s.pos.x += canvas.min.x;
        s.pos.y += canvas.min.y;
    }
    return samples;
}

float seconds_until(Instant deadline, Instant now) {
    // A deadline already reached gives 0, so a countdown never shows a negative time.
    if (deadline <= now) return 0.0f;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
    // Whole seconds and the remainder are converted separately and then added: 2.5 s becomes 2 +
    // 500000000 / 1e9.
    auto nanos = left - whole;
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

// The environment service must be set, as it is dereferenced at once. The theme affects only the
// border; the page is white in both modes.
void paint_canvas(AppState& app, ImDrawList* painter, const CanvasRect& canvas) {
    const bool dark = resolve_dark_mode(app.theme_mode, *app.services.environment);
    painter->AddRectFilled(canvas.min, canvas.max, IM_COL32(255, 255, 255, 255), PAGE_ROUNDING);
    // The border lies just outside the page. The painter strokes a rectangle half a point inside the
    // corners it is given, so a 1-point line running 0.5 outside the page (with its corners around the
    // page's) needs the page grown by a whole point.
    painter->AddRect(ImVec2(canvas.min.x - 1.0f, canvas.min.y - 1.0f), ImVec2(canvas.max.x + 1.0f, canvas.max.y + 1.0f),
                     dark ? IM_COL32(90, 90, 90, 255) : IM_COL32(160, 160, 160, 255), PAGE_ROUNDING + 0.5f, 0, 1.0f);

    paint_reference_overlay(app, painter, canvas);
    paint_onion_skin(app, painter, canvas);
    paint_current_frame(app, painter, canvas);

    const std::optional<ImVec2> pointer = read_pointer_state();
    // True only if there is a pointer, which is what allows the later uses of inside to
    // dereference it without another check.
    const bool inside = pointer && canvas.contains(*pointer);
    // Unlike the size and eraser rings, the scrub label does not need the pointer to be over the
    // canvas, so it follows a drag that leaves the page.
    if (app.scrub_active && pointer) {
        std::string label = "Frame " + std::to_string(app.current_frame + 1) + "/" + std::to_string(app.frames.size());
        label_box(painter, ImVec2(pointer->x, pointer->y - 28.0f), ImVec2(55.0f, 12.0f), 12.0f,
                  IM_COL32(20, 20, 20, 210), label);
    }
    if ((app.resize_mode == 0 || app.resize_mode == 1) && inside) paint_size_drag(app, painter, *pointer);

    paint_stroke_preview(app, painter, canvas);
    paint_lasso_preview(app, painter, canvas);

    if (app.erase_active && inside)
        ring(painter, *pointer, effective_tool_size(app) / 2.0f, IM_COL32(220, 40, 40, 255), 1.5f);
}

void canvas_column(AppState& app, bool overlay_layout, const std::string& caption_text) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8.0f);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImVec2 size = canvas_size_for(available);
    if (available.x > size.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available.x - size.x) * 0.5f);

    // ImGui does not accept an item of zero size; the minimums in canvas_size_for rule that out.
    const bool released_on_canvas = ImGui::InvisibleButton("##canvas", size, ImGuiButtonFlags_MouseButtonLeft);
    probe_last_item("canvas");
    // ImGui reports the rectangle of the last item submitted, so this has to be read before
    // another item is added.
    const CanvasRect canvas{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};

    handle_canvas_input(app, canvas, read_canvas_response(app, canvas, released_on_canvas));

    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Let the border outside the page show even when the page fills the column.
    ImVec2 clip_min = painter->GetClipRectMin();
    ImVec2 clip_max = painter->GetClipRectMax();
    // The final false replaces the current clip rectangle instead of intersecting with it, which
    // is the only way to widen it. It must be matched by the pop at the end.
    painter->PushClipRect(ImVec2(std::min(clip_min.x, canvas.min.x - 2.0f), std::min(clip_min.y, canvas.min.y - 2.0f)),
                          ImVec2(std::max(clip_max.x, canvas.max.x + 2.0f), std::max(clip_max.y, canvas.max.y + 2.0f)),
                          false);
    paint_canvas(app, painter, canvas);

    if (overlay_layout) {
        const float cx = (canvas.min.x + canvas.max.x) * 0.5f;
        const ImVec2 centre(cx, canvas.min.y + 28.0f);
        painter->AddRectFilled(ImVec2(centre.x - 140.0f, centre.y - 20.0f), ImVec2(centre.x + 140.0f, centre.y + 20.0f),
                               IM_COL32(18, 18, 18, 180), 14.0f);
        centred_text(painter, centre, 24.0f, IM_COL32(255, 255, 255, 255), caption_text);
        if (app.timer.timer_running() && app.timer.timer_in_interval()) {
            // The veil comes after the caption, so it dims the part lying over the page too, while
            // the countdown drawn next stays bright.
            painter->AddRectFilled(canvas.min, canvas.max, IM_COL32(0, 0, 0, 180), PAGE_ROUNDING);
            // A finished session shows 0.0 without consulting the deadline.
            float left = app.timer.session_finished() ? 0.0f : seconds_until(app.timer.timer_deadline(), app.now());
            centred_text(painter, ImVec2(cx, (canvas.min.y + canvas.max.y) * 0.5f), 64.0f, IM_COL32(255, 255, 255, 255),
                         one_decimal(left));
        }
    }
    painter->PopClipRect();
}

} // namespace tindrel
