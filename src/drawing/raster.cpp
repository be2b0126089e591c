#include "drawing/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/numeric.h"

namespace tindrel {

namespace {

std::int64_t clamp_i64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::clamp(v, lo, hi); }

std::uint8_t round_to_byte(float v) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(saturate_cast<std::uint32_t>(std::round(v)), 255));
}

// Ink left after erasing with mask value m: target × (1 − m/255), in 32-bit floats.
std::uint8_t erased_value(std::uint8_t target, std::uint8_t m) {
    float keep = static_cast<float>(m) / -255.0f + 1.0f;
    return round_to_byte(keep * static_cast<float>(target));
}

// Calls dab(cx, cy, diameter) for every dab of the stroke, in order.
template <class Dab>
void for_each_stroke_dab(const std::vector<StrokePoint>& points, Dab&& dab) {
    if (points.size() < 2) return;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const StrokePoint& a = points[k];
        const StrokePoint& b = points[k + 1];
        if (b.break_) continue;
        float ax = a.x * CANVAS_X_SCALE;
        float ay = a.y * CANVAS_Y_SCALE;
        float bx = b.x * CANVAS_X_SCALE;
        float by = b.y * CANVAS_Y_SCALE;
        float dist = std::hypot(bx - ax, by - ay);
        // fmax/fmin rather than std::max/min so a NaN size still gives a usable diameter and spacing.
        float diameter = std::fmax((a.size + b.size) / 2.0f * CANVAS_SIZE_SCALE, 0.5f);
        float spacing = std::fmin(2.0f, std::fmax(0.5f, 0.2f * diameter));
        std::uint64_t steps = std::max<std::uint64_t>(saturate_cast<std::uint32_t>(std::ceil(std::fmax(dist, 1.0f) / spacing)), 1);
        float n = static_cast<float>(steps);
        for (std::uint64_t r = 0; r <= steps; ++r) {
            float t = static_cast<float>(r) / n;
            dab(ax + (bx - ax) * t, ay + (by - ay) * t, diameter);
        }
    }
}

// Sets every pixel of the 4-connected region of fillable pixels around the seed to 255. Works span by
// span: each stack entry is a span of the row it came from, to be looked at in the next row in one
// direction; the runs of fillable pixels found under it are filled whole, passed on in the same
// direction, and where a run sticks out past its parent span the overhang is handed back the other way.
// Filled pixels are no longer fillable, so the region comes out exactly as a pixel-by-pixel fill would
// make it, without scanning a row twice for the same span.
void fill_region(BitmapLayer& layer, std::uint32_t seed_x, std::uint32_t seed_y) {
    const std::int64_t width = layer.width;
    const std::int64_t height = layer.height;
    std::uint8_t* pixels = layer.pixels.data();
    auto fillable = [](std::uint8_t v) { return v <= FLOOD_FILL_MAX_VALUE; };

    struct Span {
        std::int64_t y, left, right, dy; // look at row y under columns left..right, coming from row y − dy
    };
    std::vector<Span> stack;
    auto push = [&](std::int64_t y, std::int64_t left, std::int64_t right, std::int64_t dy) {
        if (y >= 0 && y < height) stack.push_back(Span{y, left, right, dy});
    };

    {
        std::uint8_t* row = pixels + seed_y * width;
        std::int64_t left = seed_x;
        while (left > 0 && fillable(row[left - 1])) --left;
        std::int64_t right = seed_x;
        while (right + 1 < width && fillable(row[right + 1])) ++right;
        std::memset(row + left, 255, static_cast<std::size_t>(right - left + 1));
        push(std::int64_t{seed_y} + 1, left, right, 1);
        push(std::int64_t{seed_y} - 1, left, right, -1);
    }
    while (!stack.empty()) {
        const Span span = stack.back();
        stack.pop_back();
        std::uint8_t* row = pixels + span.y * width;
        std::int64_t x = span.left;
        while (x <= span.right) {
            while (x <= span.right && !fillable(row[x])) ++x;
            if (x > span.right) break;
            std::int64_t left = x;
            // Only a run that starts at the span's left end can reach further left.
            if (x == span.left)
                while (left > 0 && fillable(row[left - 1])) --left;
            std::int64_t right = x;
            while (right + 1 < width && fillable(row[right + 1])) ++right;
            std::memset(row + left, 255, static_cast<std::size_t>(right - left + 1));
            push(span.y + span.dy, left, right, span.dy);
            if (left < span.left) push(span.y - span.dy, left, span.left - 1, -span.dy);
            if (right > span.right) push(span.y - span.dy, span.right + 1, right, -span.dy);
            x = right + 2; // right + 1 is ink or past the row
        }
    }
}

bool hardenable(std::uint8_t v) { return v >= 13 && v <= 254; }

// Raises every pixel of 13..254 that touches full ink (255) in its 3 x 3 neighbourhood to 255, judged
// on the layer as it was before the pass. Instead of copying the whole layer, the pass keeps the
// original of the rows it has already changed; rows without a candidate are only scanned.
void harden_edges(BitmapLayer& layer) {
    const std::size_t width = layer.width;
    const std::uint32_t height = layer.height;
    if (width == 0 || height == 0) return;
    std::uint8_t* pixels = layer.pixels.data();

    std::vector<std::uint8_t> saved[2] = {std::vector<std::uint8_t>(width), std::vector<std::uint8_t>(width)};
    std::vector<std::uint8_t> touches(width);
    int next_saved = 0;
    const std::uint8_t* previous = nullptr; // the original of row y - 1

    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + y * width;
        unsigned any = 0;
        for (std::size_t x = 0; x < width; ++x) any |= static_cast<unsigned>(hardenable(row[x]));
        if (!any) {
            previous = row;
            continue;
        }
        std::uint8_t* original = saved[next_saved].data();
        next_saved ^= 1;
        std::memcpy(original, row, width);
        const std::uint8_t* below = y + 1 < height ? row + width : nullptr;

        for (std::size_t x = 0; x < width; ++x) {
            unsigned t = original[x] == 255;
            if (previous) t |= previous[x] == 255;
            if (below) t |= below[x] == 255;
            touches[x] = static_cast<std::uint8_t>(t);
        }
        // Branch-free so that noisy rows cost no more than clean ones.
        auto raise = [&](std::size_t x, unsigned near) {
            std::uint8_t v = original[x];
            row[x] = (hardenable(v) & (near != 0)) ? 255 : v;
        };
        raise(0, touches[0] | (width > 1 ? touches[1] : 0));
        for (std::size_t x = 1; x + 1 < width; ++x) raise(x, touches[x - 1] | touches[x] | touches[x + 1]);
        if (width > 1) raise(width - 1, touches[width - 2] | touches[width - 1]);
        previous = original;
    }
}

// The pixel extent a set of dabs can touch, before rounding and clamping.
struct PixelBounds {
    float left, top, right, bottom;
};

PixelBounds dab_bounds(const StrokePoint& p) {
    float cx = p.x * CANVAS_X_SCALE;
    float cy = p.y * CANVAS_Y_SCALE;
    float r = p.size * CANVAS_SIZE_SCALE * 0.5f + 2.0f;
    return PixelBounds{cx - r, cy - r, cx + r, cy + r};
}

DirtyRect rect_from_bounds(const PixelBounds& b) {
    constexpr std::int64_t max_x = CANVAS_WIDTH - 1;
    constexpr std::int64_t max_y = CANVAS_HEIGHT - 1;
    std::int64_t x0 = clamp_i64(saturate_cast<std::int64_t>(std::floor(b.left)), 0, max_x);
    std::int64_t y0 = clamp_i64(saturate_cast<std::int64_t>(std::floor(b.top)), 0, max_y);
    std::int64_t x1 = clamp_i64(saturate_cast<std::int64_t>(std::ceil(b.right)), 0, max_x);
    std::int64_t y1 = clamp_i64(saturate_cast<std::int64_t>(std::ceil(b.bottom)), 0, max_y);
    return DirtyRect{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                     static_cast<std::uint32_t>(std::max<std::int64_t>(x1 - x0, 0) + 1),
                     static_cast<std::uint32_t>(std::max<std::int64_t>(y1 - y0, 0) + 1)};
}

} // namespace

BitmapFrame new_bitmap_frame(std::uint64_t number) {
    BitmapFrame frame;
    frame.name = std::to_string(number);
    frame.black = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    return frame;
}

BrushStampSet build_brush_stamps(std::uint32_t largest_diameter) {
    BrushStampSet stamps;
    stamps.reserve(static_cast<std::size_t>(largest_diameter) + 1);
    stamps.push_back(BrushStamp{1, 1, {255}});
    for (std::uint32_t d = 1; d <= largest_diameter; ++d) {
        float e = static_cast<float>(d) * 0.5f;
        float outer = e + 0.5f;
        float inner = std::max(e - 0.5f, 0.0f);
        if (std::isnan(outer) || inner + 0.001f > outer) outer = inner + 0.001f;
        BrushStamp stamp = BrushStamp::zeros(d, d);
        for (std::uint32_t y = 0; y < d; ++y) {
            for (std::uint32_t x = 0; x < d; ++x) {
                float h = std::hypot(static_cast<float>(x) + 0.5f - e, static_cast<float>(y) + 0.5f - e);
                float coverage;
                if (h <= inner) coverage = 255.0f;
                else if (h >= outer) coverage = 0.0f;
                else coverage = (1.0f - (h - inner) / (outer - inner)) * 255.0f;
                stamp.at(x, y) = round_to_byte(coverage);
            }
        }
        stamps.push_back(std::move(stamp));
    }
    return stamps;
}

const BrushStampSet& brush_stamps() {
    // A function-local static is initialised exactly once, even when threads race to it.
    static const BrushStampSet stamps = build_brush_stamps(LARGEST_BRUSH_DIAMETER);
    return stamps;
}

void stamp_dab(BitmapLayer& layer, float cx, float cy, float diameter, bool ink, const BrushStampSet& stamps) {
    if (stamps.empty()) return;
    const std::uint64_t last = stamps.size() - 1;
    const std::uint64_t index = std::clamp<std::uint64_t>(saturate_cast<std::uint64_t>(std::round(diameter)),
                                                          std::min<std::uint64_t>(1, last), last);
    const BrushStamp& stamp = stamps[index];
    const std::int64_t w = stamp.width;
    const std::int64_t h = stamp.height;
    const std::int64_t x0 = static_cast<std::int64_t>(saturate_cast<std::int32_t>(std::round(cx))) - w / 2;
    const std::int64_t y0 = static_cast<std::int64_t>(saturate_cast<std::int32_t>(std::round(cy))) - h / 2;

    // Only the part of the mask that lands inside the layer is visited.
    const std::int64_t i_begin = std::max<std::int64_t>(0, -x0);
    const std::int64_t i_end = std::min<std::int64_t>(w, static_cast<std::int64_t>(layer.width) - x0);
    const std::int64_t j_begin = std::max<std::int64_t>(0, -y0);
    const std::int64_t j_end = std::min<std::int64_t>(h, static_cast<std::int64_t>(layer.height) - y0);
    if (i_begin >= i_end || j_begin >= j_end) return;

    for (std::int64_t j = j_begin; j < j_end; ++j) {
        const std::uint8_t* mask = stamp.pixels.data() + j * w;
        std::uint8_t* row = layer.pixels.data() + (y0 + j) * static_cast<std::int64_t>(layer.width) + x0;
        if (ink) {
            for (std::int64_t i = i_begin; i < i_end; ++i) row[i] = std::max(row[i], mask[i]);
        } else {
            for (std::int64_t i = i_begin; i < i_end; ++i)
                if (mask[i] != 0) row[i] = erased_value(row[i], mask[i]);
        }
    }
}

void stamp_single_dab(BitmapLayer& layer, const StrokePoint& point) {
    stamp_dab(layer, point.x * CANVAS_X_SCALE, point.y * CANVAS_Y_SCALE, point.size * CANVAS_SIZE_SCALE, true,
              brush_stamps());
}

void stamp_stroke(BitmapLayer& layer, const std::vector<StrokePoint>& points) {
    if (points.size() < 2) return;
    const BrushStampSet& stamps = brush_stamps();
    for_each_stroke_dab(points, [&](float cx, float cy, float diameter) {
        stamp_dab(layer, cx, cy, diameter, true, stamps);
    });
}

std::vector<StrokeDab> stroke_dabs(const std::vector<StrokePoint>& points) {
    std::vector<StrokeDab> dabs;
    for_each_stroke_dab(points, [&](float cx, float cy, float diameter) { dabs.push_back({cx, cy, diameter}); });
    return dabs;
}

void lasso_fill(BitmapLayer& layer, const std::vector<StrokePoint>& points) {
    if (points.size() < 3 || layer.width == 0 || layer.height == 0) return;
    struct Vertex {
        float x, y;
    };
    std::vector<Vertex> vertices;
    vertices.reserve(points.size());
    float y_min = std::numeric_limits<float>::infinity();
    float y_max = -std::numeric_limits<float>::infinity();
    for (const StrokePoint& p : points) {
        Vertex v{p.x * CANVAS_X_SCALE, p.y * CANVAS_Y_SCALE};
        vertices.push_back(v);
        y_min = std::fmin(y_min, v.y);
        y_max = std::fmax(y_max, v.y);
    }
    const std::int64_t max_x = static_cast<std::int64_t>(layer.width) - 1;
    const std::int64_t max_y = static_cast<std::int64_t>(layer.height) - 1;
    const std::int64_t first_row = clamp_i64(saturate_cast<std::int64_t>(std::floor(y_min)), 0, max_y);
    const std::int64_t last_row = clamp_i64(saturate_cast<std::int64_t>(std::ceil(y_max)), 0, max_y);

    std::vector<float> crossings;
    const std::size_t n = vertices.size();
    for (std::int64_t r = first_row; r <= last_row; ++r) {
        const float yc = static_cast<float>(r) + 0.5f;
        crossings.clear();
        for (std::size_t k = 0; k < n; ++k) {
            const Vertex& a = vertices[k];
            const Vertex& b = vertices[k + 1 == n ? 0 : k + 1];
            if ((yc >= a.y && yc < b.y) || (yc < a.y && yc >= b.y))
                crossings.push_back(a.x + (b.x - a.x) * ((yc - a.y) / (b.y - a.y)));
        }
        // NaN sorts last so the order stays strict-weak whatever the points hold.
        std::sort(crossings.begin(), crossings.end(), [](float l, float r) {
            return std::isnan(r) ? !std::isnan(l) : l < r;
        });
        std::uint8_t* row = layer.pixels.data() + r * static_cast<std::int64_t>(layer.width);
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            float xa = crossings[i];
            float xb = crossings[i + 1];
            if (std::isnan(xa) || std::isnan(xb)) continue;
            // A span that lies wholly beside the canvas paints nothing (clamping its ends first would
            // put ink in the border column).
            std::int64_t from = std::max<std::int64_t>(saturate_cast<std::int64_t>(std::ceil(xa)), 0);
            std::int64_t to = std::min<std::int64_t>(saturate_cast<std::int64_t>(std::floor(xb)), max_x);
            if (from <= to) std::memset(row + from, 255, static_cast<std::size_t>(to - from + 1));
        }
    }
}

void flood_fill(BitmapLayer& layer, std::uint32_t seed_x, std::uint32_t seed_y) {
    if (seed_x >= layer.width || seed_y >= layer.height) return;
    if (layer.at(seed_x, seed_y) > FLOOD_FILL_MAX_VALUE) return;
    fill_region(layer, seed_x, seed_y);
    harden_edges(layer);
}

DirtyRect dab_rect(const StrokePoint& point) {
    return rect_from_bounds(dab_bounds(point));
}

DirtyRect stroke_rect(const std::vector<StrokePoint>& points) {
    if (points.empty()) return DirtyRect{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT};
    PixelBounds bounds = dab_bounds(points.front());
    for (const StrokePoint& p : points) {
        PixelBounds b = dab_bounds(p);
        bounds.left = std::min(bounds.left, b.left);
        bounds.top = std::min(bounds.top, b.top);
        bounds.right = std::max(bounds.right, b.right);
        bounds.bottom = std::max(bounds.bottom, b.bottom);
    }
    return rect_from_bounds(bounds);
}

DirtyRect union_rect(const DirtyRect& a, const DirtyRect& b) {
    std::uint64_t x0 = std::min(a.x, b.x);
    std::uint64_t y0 = std::min(a.y, b.y);
    std::uint64_t right = std::max<std::uint64_t>(std::uint64_t{a.x} + a.w, std::uint64_t{b.x} + b.w);
    std::uint64_t bottom = std::max<std::uint64_t>(std::uint64_t{a.y} + a.h, std::uint64_t{b.y} + b.h);
    std::uint64_t w = right - x0;
    std::uint64_t h = bottom - y0;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    std::uint64_t x = std::min<std::uint64_t>(x0, CANVAS_WIDTH - 1);
    std::uint64_t y = std::min<std::uint64_t>(y0, CANVAS_HEIGHT - 1);
    w = std::min<std::uint64_t>(w, CANVAS_WIDTH - x);
    h = std::min<std::uint64_t>(h, CANVAS_HEIGHT - y);
    return DirtyRect{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(w),
                     static_cast<std::uint32_t>(h)};
}

} // namespace tindrel
