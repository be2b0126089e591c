#include "drawing/frame_textures.h"

#include <algorithm>
#include <vector>

#include "shell/app_state.h"

namespace tindrel {

namespace {

// n / s for n <= 255 * 255 and 1 <= s <= 3 * 255 as a multiplication: with m = ceil(2^40 / s) the
// product n * m / 2^40 exceeds n / s by less than 1 / s, so its floor is exactly the whole-number
// quotient. Composing a full frame divides twice per inked pixel; this keeps that cheap.
constexpr int RECIPROCAL_SHIFT = 40;
constexpr std::size_t MAX_INK_SUM = 3 * 255;

struct Reciprocals {
    std::uint64_t m[MAX_INK_SUM + 1]{};
    constexpr Reciprocals() {
        for (std::size_t s = 1; s <= MAX_INK_SUM; ++s)
            m[s] = ((std::uint64_t{1} << RECIPROCAL_SHIFT) + s - 1) / s;
    }
};
constexpr Reciprocals RECIPROCALS{};

inline std::uint8_t share_of(std::uint32_t ink, std::uint32_t sum) {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(ink) * 255u * RECIPROCALS.m[sum]) >> RECIPROCAL_SHIFT);
}

inline void write_pixel(std::uint8_t* out, std::uint32_t b, std::uint32_t r, std::uint32_t u) {
    std::uint32_t a = std::max(b, std::max(r, u));
    if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    std::uint32_t s = b + r + u;
    out[0] = share_of(r, s);
    out[1] = 0;
    out[2] = share_of(u, s);
    out[3] = static_cast<std::uint8_t>(a);
}

const BitmapLayer* present(const std::optional<BitmapLayer>& layer) {
    return layer && !layer->pixels.empty() ? &*layer : nullptr;
}

DirtyRect clamp_to_canvas(DirtyRect rect) {
    rect.x = std::min(rect.x, CANVAS_WIDTH - 1);
    rect.y = std::min(rect.y, CANVAS_HEIGHT - 1);
    rect.w = std::min(CANVAS_WIDTH - rect.x, std::max<std::uint32_t>(rect.w, 1));
    rect.h = std::min(CANVAS_HEIGHT - rect.y, std::max<std::uint32_t>(rect.h, 1));
    return rect;
}

constexpr DirtyRect WHOLE_CANVAS{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT};

} // namespace

std::array<std::uint8_t, 4> texture_pixel(std::uint8_t black, std::uint8_t red, std::uint8_t blue) {
    std::array<std::uint8_t, 4> px{};
    write_pixel(px.data(), black, red, blue);
    return px;
}

void compose_frame_pixels(const BitmapFrame& frame, const DirtyRect& rect, std::uint8_t* out) {
    const BitmapLayer* red = present(frame.red);
    const BitmapLayer* blue = present(frame.blue);
    const std::size_t stride = frame.black.width;
    for (std::uint32_t row = 0; row < rect.h; ++row) {
        std::size_t start = static_cast<std::size_t>(rect.y + row) * stride + rect.x;
        const std::uint8_t* b = frame.black.pixels.data() + start;
        std::uint8_t* o = out + static_cast<std::size_t>(row) * rect.w * 4;
        if (!red && !blue) {
            // Black ink alone is black with its coverage as opacity: the common case, kept branch-free.
            for (std::uint32_t i = 0; i < rect.w; ++i) {
                o[4 * i + 0] = 0;
                o[4 * i + 1] = 0;
                o[4 * i + 2] = 0;
                o[4 * i + 3] = b[i];
            }
            continue;
        }
        const std::uint8_t* r = red ? red->pixels.data() + start : nullptr;
        const std::uint8_t* u = blue ? blue->pixels.data() + start : nullptr;
        for (std::uint32_t i = 0; i < rect.w; ++i)
            write_pixel(o + 4 * i, b[i], r ? r[i] : 0u, u ? u[i] : 0u);
    }
}

std::string frame_texture_name(std::uint64_t index) { return "bitmap-frame-" + std::to_string(index); }

std::uint64_t frame_texture_window(const AppState& app) { return app.playing ? 24 : 3; }

void refresh_frame_textures(AppState& app) {
    if (app.frames.empty()) return;
    const std::uint64_t w = frame_texture_window(app);
    const std::uint64_t lo = app.current_frame >= w ? app.current_frame - w : 0;
    const std::uint64_t hi = std::min<std::uint64_t>(app.frames.size() - 1, app.current_frame + w);
    std::vector<std::uint8_t> pixels;
    const std::size_t count = std::min(app.frames.size(), app.frame_textures.size());
    for (std::uint64_t i = 0; i < count; ++i) {
        FrameTextureSlot& slot = app.frame_textures[i];
        if (i < lo || i > hi) {
            slot.texture.reset();
            continue;
        }
        if (slot.texture && !slot.dirty) continue;
        pixels.resize(static_cast<std::size_t>(CANVAS_WIDTH) * CANVAS_HEIGHT * 4);
        compose_frame_pixels(app.frames[i], WHOLE_CANVAS, pixels.data());
        if (slot.texture) {
            app.services.textures->update(*slot.texture, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, pixels.data());
        } else {
            TextureHandle handle = app.services.textures->create(frame_texture_name(i), CANVAS_WIDTH, CANVAS_HEIGHT,
                                                                 pixels.data(), TextureFilter::Linear);
            if (handle) slot.texture = std::move(handle);
        }
        slot.dirty = false;
    }
}

void update_frame_texture_region(AppState& app, DirtyRect rect) {
    rect = clamp_to_canvas(rect);
    if (app.current_frame < app.frame_textures.size() && app.frame_textures[app.current_frame].texture) {
        FrameTextureSlot& slot = app.frame_textures[app.current_frame];
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rect.w) * rect.h * 4);
        compose_frame_pixels(app.frames[app.current_frame], rect, pixels.data());
        app.services.textures->update(*slot.texture, rect.x, rect.y, rect.w, rect.h, pixels.data());
        slot.dirty = false;
    } else {
        refresh_frame_textures(app);
    }
    app.request_repaint(Millis(0));
}

void mark_frame_texture_dirty(AppState& app, std::uint64_t index) {
    if (index >= app.frame_textures.size()) return;
    app.frame_textures[index].dirty = true;
    if (index == app.current_frame) app.request_repaint(Millis(0));
}

} // namespace tindrel
