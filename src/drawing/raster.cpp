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

void enable_red_layer(AppState&) {}
void enable_blue_layer(AppState&) {}
BitmapLayer& active_ink_layer(AppState& app) { return app.frames[app.current_frame].black; }
void erase_dab(AppState&, const StrokePoint&) {}
BrushStampSet build_brush_stamps(std::uint32_t) { return {}; }
const BrushStampSet& brush_stamps() {
    static BrushStampSet empty;
    return empty;
}
void stamp_dab(BitmapLayer&, float, float, float, bool, const BrushStampSet&) {}
void stamp_single_dab(BitmapLayer&, const StrokePoint&) {}
void stamp_stroke(BitmapLayer&, const std::vector<StrokePoint>&) {}
void lasso_fill(BitmapLayer&, const std::vector<StrokePoint>&) {}
void flood_fill(BitmapLayer&, std::uint32_t, std::uint32_t) {}
DirtyRect dab_rect(const StrokePoint&) { return {0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}; }
DirtyRect union_rect(const DirtyRect&, const DirtyRect&) { return {0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}; }
DirtyRect stroke_rect(const std::vector<StrokePoint>&) { return {0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}; }

} // namespace tindrel
