#include "drawing/frame_textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define COMPOSE_WITH_SSE2 1
#else
#define COMPOSE_WITH_SSE2 0
#endif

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

#if COMPOSE_WITH_SSE2
// Four pixels' colour shares: ink * 255 / sum as floats. The products and sums are exact in a float, the
// division is correctly rounded, and a quotient that is not whole lies at least 1 / 765 below the next
// whole number, far more than the rounding can move it; so truncation gives the exact whole-number
// quotient. A sum of 0 is taken as 1, which gives 0 for the transparent pixel.
inline __m128i shares4(__m128i ink, __m128 sum) {
    __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(ink), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_div_ps(scaled, sum));
}

// Sixteen pixels of the three inks.
inline void compose16(__m128i b, __m128i r, __m128i u, std::uint8_t* o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_max_epu8(b, _mm_max_epu8(r, u));
    __m128i red8;
    __m128i blue8;
    // Black ink alone (the common case, and every pixel of a frame without colour layers) is black with
    // its coverage as opacity: no division needed.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(r, u), zero)) == 0xFFFF) {
        red8 = zero;
        blue8 = zero;
    } else {
        __m128i red16[2];
        __m128i blue16[2];
        const __m128i b16[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
        const __m128i r16[2] = {_mm_unpacklo_epi8(r, zero), _mm_unpackhi_epi8(r, zero)};
        const __m128i u16[2] = {_mm_unpacklo_epi8(u, zero), _mm_unpackhi_epi8(u, zero)};
        for (int h = 0; h < 2; ++h) {
            const __m128i sum16 = _mm_add_epi16(_mm_add_epi16(b16[h], r16[h]), u16[h]);
            __m128i red32[2];
            __m128i blue32[2];
            for (int q = 0; q < 2; ++q) {
                const __m128i sum32 = q ? _mm_unpackhi_epi16(sum16, zero) : _mm_unpacklo_epi16(sum16, zero);
                const __m128 sum = _mm_max_ps(_mm_cvtepi32_ps(sum32), _mm_set1_ps(1.0f));
                red32[q] = shares4(q ? _mm_unpackhi_epi16(r16[h], zero) : _mm_unpacklo_epi16(r16[h], zero), sum);
                blue32[q] = shares4(q ? _mm_unpackhi_epi16(u16[h], zero) : _mm_unpacklo_epi16(u16[h], zero), sum);
            }
            red16[h] = _mm_packs_epi32(red32[0], red32[1]);
            blue16[h] = _mm_packs_epi32(blue32[0], blue32[1]);
        }
        red8 = _mm_packus_epi16(red16[0], red16[1]);
        blue8 = _mm_packus_epi16(blue16[0], blue16[1]);
    }
    // Interleave R, 0, B, A.
    const __m128i rg_lo = _mm_unpacklo_epi8(red8, zero);
    const __m128i rg_hi = _mm_unpackhi_epi8(red8, zero);
    const __m128i ba_lo = _mm_unpacklo_epi8(blue8, a);
    const __m128i ba_hi = _mm_unpackhi_epi8(blue8, a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 0), _mm_unpacklo_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_unpacklo_epi16(rg_hi, ba_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48), _mm_unpackhi_epi16(rg_hi, ba_hi));
}
#endif

// Any mix of inks; a missing layer (null) counts as no ink.
void compose_row(const std::uint8_t* b, const std::uint8_t* r, const std::uint8_t* u, std::uint8_t* o,
                 std::uint32_t n) {
    std::uint32_t i = 0;
#if COMPOSE_WITH_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i rv = r ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i)) : zero;
        const __m128i uv = u ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i)) : zero;
        compose16(bv, rv, uv, o + 4 * i);
    }
#endif
    for (; i < n; ++i) write_pixel(o + 4 * i, b[i], r ? r[i] : 0u, u ? u[i] : 0u);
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

bool layer_has_ink(const BitmapLayer* layer) {
    if (!layer || layer->pixels.untouched()) return false;
    // Eight bytes at a time: a blank layer is read to its end, an inked one usually stops early.
    const std::uint8_t* p = layer->pixels.data();
    const std::size_t n = layer->pixels.size();
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i + k, 8);
            any |= word;
        }
        if (any) return true;
    }
    for (; i < n; ++i)
        if (p[i]) return true;
    return false;
}

// A frame without any ink (every new frame) shows the blank page, composed once and shared, so adding
// a frame costs the upload alone.
const std::uint8_t* blank_page_if_blank(const BitmapFrame& frame) {
    if (layer_has_ink(&frame.black) || layer_has_ink(present(frame.red)) || layer_has_ink(present(frame.blue)))
        return nullptr;
    if (frame.black.width != CANVAS_WIDTH || frame.black.pixels.size() != std::size_t{CANVAS_WIDTH} * CANVAS_HEIGHT)
        return nullptr;
    static const std::vector<std::uint8_t> page = [] {
        std::vector<std::uint8_t> pixels(std::size_t{CANVAS_WIDTH} * CANVAS_HEIGHT * 4);
        const std::vector<std::uint8_t> no_ink(CANVAS_WIDTH, 0);
        compose_row(no_ink.data(), nullptr, nullptr, pixels.data(), CANVAS_WIDTH);
        for (std::uint32_t row = 1; row < CANVAS_HEIGHT; ++row)
            std::memcpy(pixels.data() + std::size_t{row} * CANVAS_WIDTH * 4, pixels.data(), std::size_t{CANVAS_WIDTH} * 4);
        return pixels;
    }();
    return page.data();
}

// The pictures handed to the texture store, composed on the UI thread alone. One buffer serves every
// upload: fresh memory for a whole frame costs a page fault per page on first touch, and zeroing it
// first would only be overwritten by the composition.
std::uint8_t* upload_buffer(std::size_t bytes) {
    static std::vector<std::uint8_t> buffer;
    if (buffer.size() < bytes) buffer.resize(bytes);
    return buffer.data();
}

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
        compose_row(b, red ? red->pixels.data() + start : nullptr, blue ? blue->pixels.data() + start : nullptr, o,
                    rect.w);
    }
}

std::string frame_texture_name(std::uint64_t index) { return "bitmap-frame-" + std::to_string(index); }

std::uint64_t frame_texture_window(const AppState& app) { return app.playing ? 24 : 3; }

void refresh_frame_textures(AppState& app) {
    if (app.frames.empty()) return;
    const std::uint64_t w = frame_texture_window(app);
    const std::uint64_t lo = app.current_frame >= w ? app.current_frame - w : 0;
    const std::uint64_t hi = std::min<std::uint64_t>(app.frames.size() - 1, app.current_frame + w);
    const std::uint64_t count = std::min(app.frames.size(), app.frame_textures.size());
    for (std::uint64_t i = 0; i < count; ++i)
        if (i < lo || i > hi) app.frame_textures[i].texture.reset();

    // In order of need: the frame on screen, the frames playback reaches next, then those behind.
    TextureStore& store = *app.services.textures;
    const Instant start = app.now();
    bool built = false;
    auto build = [&](std::uint64_t i) {
        if (i >= count) return true;
        FrameTextureSlot& slot = app.frame_textures[i];
        if (slot.texture && !slot.dirty) return true;
        if (built && app.now() - start >= FRAME_TEXTURE_BUILD_BUDGET) return false;
        // A texture that must be made, for a frame not on screen, is made alone in its refresh and
        // filled by the next one: making costs about as much as composing and uploading together.
        if (!slot.texture && i != app.current_frame && store.keeps_spares() &&
            !store.has_spare(CANVAS_WIDTH, CANVAS_HEIGHT)) {
            if (built) return false;
            if (store.make_spare(CANVAS_WIDTH, CANVAS_HEIGHT)) return false;
        }
        const std::uint8_t* picture = blank_page_if_blank(app.frames[i]);
        if (!picture) {
            std::uint8_t* pixels = upload_buffer(static_cast<std::size_t>(CANVAS_WIDTH) * CANVAS_HEIGHT * 4);
            compose_frame_pixels(app.frames[i], WHOLE_CANVAS, pixels);
            picture = pixels;
        }
        bool filled = false;
        if (slot.texture) {
            filled = store.update(*slot.texture, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, picture).ok();
        } else {
            TextureHandle handle =
                store.create(frame_texture_name(i), CANVAS_WIDTH, CANVAS_HEIGHT, picture, TextureFilter::Linear);
            filled = static_cast<bool>(handle);
            if (handle) slot.texture = std::move(handle);
        }
        // A refused fill leaves the texture's older picture of this frame, or no texture: the next
        // refresh tries again.
        slot.dirty = !filled;
        built = true;
        return true;
    };
    bool done = build(app.current_frame);
    for (std::uint64_t i = app.current_frame + 1; done && i <= hi; ++i) done = build(i);
    for (std::uint64_t i = app.current_frame; done && i > lo; --i) done = build(i - 1);
    // The rest is built in the frames that follow, which the update's refresh trigger runs again.
    if (!done) app.request_repaint(Millis(0));
}

void ready_textures_for_pose_end(AppState& app) {
    // The last pose's end adds no frame and shows no other reference.
    if (!app.timer.timer_running() || app.pose_end_flash_until || app.session.reference_position() + 1 >= app.session.reference_order().size())
        return;
    // A frame with input answers it (a stroke, a key) and goes on without the wait for a texture; the
    // timer's own frames come without input.
    const FrameInput* input = app.frame_input;
    if (app.current_stroke ||
        (input && (!input->keys.empty() || !input->pointer_samples.empty() || input->wheel_x != 0.0f ||
                   input->wheel_y != 0.0f)))
        return;
    TextureStore& store = *app.services.textures;
    if (!store.keeps_spares()) return;
    if (!store.has_spare(CANVAS_WIDTH, CANVAS_HEIGHT)) {
        (void)store.make_spare(CANVAS_WIDTH, CANVAS_HEIGHT);
        return;
    }
    const std::optional<LoadedReference>& next = app.shown_reference.prefetched_reference();
    if (next && next->width > 0 && next->height > 0 && !store.has_spare(next->width, next->height))
        (void)store.make_spare(next->width, next->height);
}

void update_frame_texture_region(AppState& app, DirtyRect rect) {
    rect = clamp_to_canvas(rect);
    if (app.current_frame < app.frame_textures.size() && app.frame_textures[app.current_frame].texture) {
        FrameTextureSlot& slot = app.frame_textures[app.current_frame];
        std::uint8_t* pixels = upload_buffer(static_cast<std::size_t>(rect.w) * rect.h * 4);
        compose_frame_pixels(app.frames[app.current_frame], rect, pixels);
        // A refused upload leaves the rectangle as it was: the whole frame is built again at the next
        // refresh instead.
        slot.dirty = !app.services.textures->update(*slot.texture, rect.x, rect.y, rect.w, rect.h, pixels).ok();
    } else {
        refresh_frame_textures(app);
    }
    app.request_repaint(Millis(0));
}

void frame_textures_lost(AppState& app) {
    for (FrameTextureSlot& slot : app.frame_textures) slot.texture.reset();
}

void mark_frame_texture_dirty(AppState& app, std::uint64_t index) {
    if (index >= app.frame_textures.size()) return;
    app.frame_textures[index].dirty = true;
    if (index == app.current_frame) app.request_repaint(Millis(0));
}

} // namespace tindrel
