#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "drawing/layer_pixels.h"
#include "image/image.h"
#include "platform/texture_store.h"

namespace tindrel {

constexpr std::uint32_t CANVAS_WIDTH = 1080;
constexpr std::uint32_t CANVAS_HEIGHT = 1440;
constexpr float CANVAS_X_SCALE = 1079.0f;
constexpr float CANVAS_Y_SCALE = 1439.0f;
constexpr float CANVAS_SIZE_SCALE = 1080.0f;

// One ink layer of a frame: a grey image whose bytes copies share until one of them writes.
struct BitmapLayer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    LayerPixels pixels;

    static BitmapLayer zeros(std::uint32_t w, std::uint32_t h) {
        return BitmapLayer{w, h, LayerPixels(static_cast<std::size_t>(w) * h, 0)};
    }
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct BitmapFrame {
    std::string name;
    BitmapLayer black;
    std::optional<BitmapLayer> red;
    std::optional<BitmapLayer> blue;
};

struct StrokePoint {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    // The segment ending at this point is neither stamped nor previewed.
    bool break_ = false;
};

struct DirtyRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool operator==(const DirtyRect&) const = default;
};

struct FrameTextureSlot {
    std::optional<TextureHandle> texture;
    bool dirty = true;
};

} // namespace tindrel
