#pragma once
// An application record with fake services and a few empty frames, for the frame operations that need no
// interface, and a layer filled with one value.
#include <cstring>

#include "drawing/raster.h"
#include "shell/app_state.h"
#include "support/harness.h"

namespace tindrel::testing {

struct AppFixture {
    FakeServices fakes;
    AppState app;
    explicit AppFixture(std::size_t frames = 1) {
        app.services = fakes.services();
        for (std::size_t i = 0; i < frames; ++i) {
            app.frames.push_back(new_bitmap_frame(i + 1));
            app.frame_textures.push_back(FrameTextureSlot{std::nullopt, false});
        }
    }
};

inline BitmapLayer full_layer(std::uint8_t value) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    std::memset(layer.pixels.data(), value, layer.pixels.size());
    return layer;
}

} // namespace tindrel::testing
