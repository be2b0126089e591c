/*
 * Holds the rules for the current tool, ink and colour mode in AppState. The mode and the usable
 * ink are worked out from the layer flags on each call, not stored. Picking an ink runs through
 * choose_tool, so it clears the same temporary state as picking a tool.
 */
#include "drawing/tools.h"

#include "drawing/frames.h"
#include "shell/app_state.h"

namespace tindrel {

const char* tool_name(Tool tool) {
    switch (tool) {
    case Tool::Pen:
        return "Pen";
    case Tool::Eraser:
        return "Eraser";
    case Tool::Fill:
        return "Fill";
    case Tool::LassoFill:
        return "Lasso Fill";
    }
    // Reached only by a value outside the four tools above.
    return "Pen";
}

ColorMode color_mode(const AppState& app) {
    if (app.blue_layer_enabled) return ColorMode::ThreeColors;
    if (app.red_layer_enabled) return ColorMode::TwoColors;
    return ColorMode::BlackOnly;
}

void choose_color_mode(AppState& app, ColorMode mode) {
    switch (mode) {
    case ColorMode::BlackOnly:
        disable_color_layers(app, true, true);
        app.active_ink_color = InkColor::Black;
        break;
    case ColorMode::TwoColors:
        enable_red_layer(app);
        disable_color_layers(app, false, true);
        // Red keeps its layer in this mode, so only an active blue has to fall back to black.
        if (app.active_ink_color == InkColor::Blue) app.active_ink_color = InkColor::Black;
        break;
    case ColorMode::ThreeColors:
        enable_red_layer(app);
        enable_blue_layer(app);
        break;
    }
}

// Leaves active_ink_color untouched, so an active red counts again once its layer is on.
InkColor effective_ink(const AppState& app) {
    if (app.active_ink_color == InkColor::Red && !app.red_layer_enabled) return InkColor::Black;
    if (app.active_ink_color == InkColor::Blue && !app.blue_layer_enabled) return InkColor::Black;
    return app.active_ink_color;
}

void choose_tool(AppState& app, Tool tool) {
    app.current_tool = tool;
    app.temporary_tool.reset();
    app.eraser_key_pending = false;
    app.eraser_key_used = false;
    app.lasso_points.reset();
    app.status_message = std::string("Tool: ") + tool_name(tool);
}

void choose_ink(AppState& app, InkColor ink) {
    app.active_ink_color = ink;
    choose_tool(app, Tool::Pen);
}

} // namespace tindrel
