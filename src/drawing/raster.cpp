// Stand-in until the raster operations land.
#include "drawing/raster.h"

#include <string>

#include "shell/app_state.h"

namespace tindrel {

BitmapFrame new_bitmap_frame(std::uint64_t number) {
    BitmapFrame frame;
    frame.name = std::to_string(number);
    frame.black = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    return frame;
}

void add_frame(AppState& app) {
    app.frames.push_back(new_bitmap_frame(app.frames.size() + 1));
    app.frame_textures.push_back(FrameTextureSlot{});
    app.current_frame = app.frames.size() - 1;
}

} // namespace tindrel
