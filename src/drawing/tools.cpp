#include "drawing/tools.h"

#include "drawing/raster.h"
#include "shell/app_state.h"
#include "shell/shell.h"

namespace tindrel {

namespace {

void drop_layers(AppState& app, bool red, bool blue) {
    for (BitmapFrame& frame : app.frames) {
        if (red) frame.red.reset();
        if (blue) frame.blue.reset();
    }
    for (FrameTextureSlot& slot : app.frame_textures) slot.dirty = true;
    app.request_repaint(Millis(0));
}

} // namespace

ColorMode color_mode(const AppState& app) {
    if (app.blue_layer_enabled) return ColorMode::ThreeColors;
    if (app.red_layer_enabled) return ColorMode::TwoColors;
    return ColorMode::BlackOnly;
}

void choose_color_mode(AppState& app, ColorMode mode) {
    switch (mode) {
    case ColorMode::BlackOnly:
        app.red_layer_enabled = false;
        app.blue_layer_enabled = false;
        app.active_ink_color = InkColor::Black;
        drop_layers(app, true, true);
        break;
    case ColorMode::TwoColors:
        enable_red_layer(app);
        app.blue_layer_enabled = false;
        if (app.active_ink_color == InkColor::Blue) app.active_ink_color = InkColor::Black;
        drop_layers(app, false, true);
        break;
    case ColorMode::ThreeColors:
        enable_red_layer(app);
        enable_blue_layer(app);
        break;
    }
}

InkColor effective_ink(const AppState& app) {
    if (app.active_ink_color == InkColor::Red && !app.red_layer_enabled) return InkColor::Black;
    if (app.active_ink_color == InkColor::Blue && !app.blue_layer_enabled) return InkColor::Black;
    return app.active_ink_color;
}

void choose_tool(AppState& app, Tool tool) {
    app.current_tool = tool;
    app.temporary_tool.reset();
    app.eraser_key_pending = false;
    app.lasso_points.reset();
    app.status_message = std::string("Tool: ") + tool_name(tool);
}

void choose_ink(AppState& app, InkColor ink) {
    app.active_ink_color = ink;
    choose_tool(app, Tool::Pen);
}

} // namespace tindrel
