#pragma once
// Kernels on one layer buffer: stamps, strokes, flood fill, lasso spans. Plain values in and out; the
// operations on the application's frames are in drawing/frames.h.
#include <cstdint>
#include <vector>

#include "drawing/frame.h"

namespace tindrel {

using BrushStamp = GreyImage;
// Index d holds the d x d disc mask (0 and 1 are both a single full pixel).
using BrushStampSet = std::vector<BrushStamp>;

// The largest dab diameter with a mask of its own; larger dabs use this one.
constexpr std::uint32_t LARGEST_BRUSH_DIAMETER = 96;
// A flood fill spreads over pixels holding at most this much ink.
constexpr std::uint8_t FLOOD_FILL_MAX_VALUE = 23;

BitmapFrame new_bitmap_frame(std::uint64_t number);

BrushStampSet build_brush_stamps(std::uint32_t largest_diameter);
// The process-wide stamp set, built on first use.
const BrushStampSet& brush_stamps();
void stamp_dab(BitmapLayer& layer, float cx, float cy, float diameter, bool ink, const BrushStampSet& stamps);
void stamp_single_dab(BitmapLayer& layer, const StrokePoint& point);
void stamp_stroke(BitmapLayer& layer, const std::vector<StrokePoint>& points);
void lasso_fill(BitmapLayer& layer, const std::vector<StrokePoint>& points);
void flood_fill(BitmapLayer& layer, std::uint32_t seed_x, std::uint32_t seed_y);

// One dab of a stroke: centre and diameter in pixels.
struct StrokeDab {
    float cx = 0.0f;
    float cy = 0.0f;
    float diameter = 0.0f;
    bool operator==(const StrokeDab&) const = default;
};
// The dabs `stamp_stroke` stamps for these points, in stamping order.
std::vector<StrokeDab> stroke_dabs(const std::vector<StrokePoint>& points);

DirtyRect dab_rect(const StrokePoint& point);
DirtyRect union_rect(const DirtyRect& a, const DirtyRect& b);
DirtyRect stroke_rect(const std::vector<StrokePoint>& points);

} // namespace tindrel
