#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "drawing/canvas_input.h"
#include "drawing/frame.h"
#include "drawing/reference_quad.h"
#include "platform/clock.h"
#include "settings/enums.h"

namespace tindrel {

struct AppState;

// The largest 3:4 canvas that fits the space available, never smaller than 180 x 240.
ImVec2 canvas_size_for(ImVec2 available);

// Where the reference overlay lies: the image fitted into the canvas (a box of at least 320 x 240),
// centred on it. width and height are the texture's pixels.
CanvasRect reference_overlay_rect(const CanvasRect& canvas, std::uint32_t width, std::uint32_t height,
                                  std::uint8_t quarter_turns);

// Opacity of the overlay's tint for the overlay setting.
std::uint8_t reference_overlay_tint_alpha(float overlay_alpha);

// Whether the reference is laid over the canvas in this frame.
bool reference_overlay_visible(const AppState& app);

// Tints of the onion skin at distance 1..3 before and after the current frame.
ImU32 onion_tint(bool before, int distance);

// The ring and preview colour of an ink.
ImU32 ink_colour(InkColor ink);

// One sample of the smoothed stroke preview, in screen points.
struct PreviewSample {
    ImVec2 pos;
    float size = 0.0f;
    bool break_ = false;
};

// The Catmull-Rom samples through the points of the preview (already cut to the last k points).
std::vector<PreviewSample> smooth_preview_samples(const std::vector<StrokePoint>& points, const CanvasRect& canvas);

// Paints the page, overlay, onion skin, current frame, labels, previews and rings.
void paint_canvas(AppState& app, ImDrawList* painter, const CanvasRect& canvas);

// The middle column of the main body: sizes the canvas, runs its input, paints it and, when the
// reference column is hidden, lays the caption and the interval countdown over it.
void canvas_column(AppState& app, bool overlay_layout, const std::string& caption_text);

} // namespace tindrel
