#include "export/compose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "image/codecs.h"

namespace tindrel {

namespace {

// 1 - v / 255 for every byte, in single precision exactly as the formula computes it inline.
const std::array<float, 256>& remaining_light() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = 1.0f - static_cast<float>(v) / 255.0f;
        return t;
    }();
    return table;
}

std::uint8_t to_byte(float v) {
    float r = std::round(v);
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return static_cast<std::uint8_t>(r);
}

// White for no ink, black ink darkens every channel, red ink takes green and blue away, blue ink takes
// red and green away; red and blue together give black.
struct Mix {
    std::uint8_t r, g, b;
};
inline Mix mix(std::uint8_t k, std::uint8_t red, std::uint8_t blue) {
    const auto& light = remaining_light();
    float w = light[k] * 255.0f;
    float c = w * light[red];
    float keep_blue = light[blue];
    return Mix{to_byte(w * keep_blue), to_byte(c * keep_blue), to_byte(c)};
}

// round(W(k) x (1 - v / 255)) for every black value k and colour value v: the red channel from black and
// blue ink, the blue channel from black and red ink. The same single-precision products as mix(), so the
// table gives exactly its bytes. 64 KiB, built once.
const std::array<std::uint8_t, 256 * 256>& shaded() {
    static const std::array<std::uint8_t, 256 * 256> table = [] {
        std::array<std::uint8_t, 256 * 256> t{};
        const auto& light = remaining_light();
        for (int k = 0; k < 256; ++k)
            for (int v = 0; v < 256; ++v)
                t[static_cast<std::size_t>(k * 256 + v)] = to_byte(light[static_cast<std::size_t>(k)] * 255.0f *
                                                                   light[static_cast<std::size_t>(v)]);
        return t;
    }();
    return table;
}

const std::uint8_t* layer_row(const std::optional<BitmapLayer>& layer, const BitmapLayer& black, std::uint32_t y) {
    // A colour layer of another size than the black one can't be lined up with it; it counts as no ink.
    if (!layer || layer->width != black.width || layer->height != black.height) return nullptr;
    return layer->pixels.data() + static_cast<std::size_t>(y) * layer->width;
}

template <int Channels>
void compose_row(const BitmapFrame& frame, std::uint32_t y, std::uint8_t* out) {
    const BitmapLayer& black = frame.black;
    const std::uint32_t w = black.width;
    const std::uint8_t* k = black.pixels.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* red = layer_row(frame.red, black, y);
    const std::uint8_t* blue = layer_row(frame.blue, black, y);
    const auto& table = shaded();
    for (std::uint32_t x = 0; x < w; ++x, out += Channels) {
        const std::uint8_t r = red ? red[x] : 0;
        const std::uint8_t u = blue ? blue[x] : 0;
        const std::size_t row = std::size_t{k[x]} * 256;
        const std::uint8_t rc = table[row + u];
        const std::uint8_t bc = table[row + r];
        // Green carries both colour inks; with one of them absent it equals the other channel exactly.
        const std::uint8_t gc = u == 0 ? bc : r == 0 ? rc : mix(k[x], r, u).g;
        out[0] = rc;
        out[1] = gc;
        out[2] = bc;
        if constexpr (Channels == 4) out[3] = 255;
    }
}

} // namespace

void compose_row_rgb(const BitmapFrame& frame, std::uint32_t y, std::uint8_t* out) { compose_row<3>(frame, y, out); }
void compose_row_rgba(const BitmapFrame& frame, std::uint32_t y, std::uint8_t* out) { compose_row<4>(frame, y, out); }

namespace {

// The size after the percentage alone: integer division, at least one pixel.
ComposedSize percent_size(std::uint32_t width, std::uint32_t height, std::uint32_t percent) {
    if (percent >= 100) return ComposedSize{width, height};
    std::uint64_t q = percent == 0 ? 1 : percent;
    return ComposedSize{static_cast<std::uint32_t>(std::max<std::uint64_t>(std::uint64_t{width} * q / 100, 1)),
                        static_cast<std::uint32_t>(std::max<std::uint64_t>(std::uint64_t{height} * q / 100, 1))};
}

} // namespace

ComposedSize composed_size(std::uint32_t width, std::uint32_t height, std::uint32_t percent) {
    ComposedSize scaled = percent_size(width, height, percent);
    ImageSize capped = fit_within(scaled.width, scaled.height, kMaxComposedSide);
    return ComposedSize{capped.width, capped.height};
}

RgbaImage compose_frame_image(const BitmapFrame& frame, std::uint32_t percent) {
    const BitmapLayer& black = frame.black;
    RgbaImage image{black.width, black.height, {}};
    image.pixels.resize(static_cast<std::size_t>(black.width) * black.height * 4);
    for (std::uint32_t y = 0; y < black.height; ++y)
        compose_row_rgba(frame, y, image.pixels.data() + static_cast<std::size_t>(y) * black.width * 4);

    // Scale, then cap, as two resizes; the cap only matters for frames far larger than a canvas.
    ComposedSize scaled = percent_size(black.width, black.height, percent);
    if (scaled.width != image.width || scaled.height != image.height)
        image = resize_rgba(image, scaled.width, scaled.height);
    ComposedSize capped = composed_size(black.width, black.height, percent);
    if (capped.width != image.width || capped.height != image.height)
        image = resize_rgba(image, capped.width, capped.height);
    return image;
}

std::vector<RgbaImage> prepare_export_frames(const std::vector<BitmapFrame>& frames) {
    std::vector<RgbaImage> images;
    images.reserve(frames.size());
    for (const BitmapFrame& frame : frames) images.push_back(compose_frame_image(frame, 100));
    return images;
}

} // namespace tindrel
