#pragma once
// Composition of drawing frames into the pictures that exports write: the inks over white.
#include <cstdint>
#include <vector>

#include "drawing/frame.h"
#include "image/image.h"

namespace tindrel {

// Composed images are never larger than this on their longer side.
inline constexpr std::uint32_t kMaxComposedSide = 2000;

// One row of a frame's picture over white, as RGB bytes (3 per pixel) or RGBA bytes (alpha 255), for
// the frame's own width. A missing colour layer counts as no ink.
void compose_row_rgb(const BitmapFrame& frame, std::uint32_t y, std::uint8_t* out);
void compose_row_rgba(const BitmapFrame& frame, std::uint32_t y, std::uint8_t* out);

// The size compose_frame_image gives a frame of width x height at percent.
struct ComposedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ComposedSize&) const = default;
};
ComposedSize composed_size(std::uint32_t width, std::uint32_t height, std::uint32_t percent);

// The frame over white at its own size, scaled down (triangle filter) when percent is below 100 and
// again when the longer side would be above 2000 pixels. Opaque RGBA.
RgbaImage compose_frame_image(const BitmapFrame& frame, std::uint32_t percent);

// compose_frame_image at 100 percent for every frame, in order.
std::vector<RgbaImage> prepare_export_frames(const std::vector<BitmapFrame>& frames);

} // namespace tindrel
