#pragma once
#include "settings/enums.h"

namespace tindrel {

struct AppState;

// How many ink colours the drawing uses: black alone, black and red, or black, red and blue.
enum class ColorMode { BlackOnly, TwoColors, ThreeColors };

// The mode the colour flags stand for: three colours whenever blue is on, two when only red is.
ColorMode color_mode(const AppState& app);
// Switches the colour mode: turning a colour off drops that layer of every frame with its ink, turning one
// on gives every frame an empty layer of it; the textures of every frame are rebuilt.
void choose_color_mode(AppState& app, ColorMode mode);

// The ink that drawing actually uses: red or blue count as black while their layer is off.
InkColor effective_ink(const AppState& app);

// Makes a tool current the way the tool buttons and the tool keys do: any temporary eraser, armed eraser
// key and lasso in progress go, and the status names the tool.
void choose_tool(AppState& app, Tool tool);
// The English name the status shows for a tool ("Lasso Fill").
const char* tool_name(Tool tool);

// Picks an ink and the pen with it.
void choose_ink(AppState& app, InkColor ink);

} // namespace tindrel
