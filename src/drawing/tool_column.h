#pragma once

namespace tindrel {

struct AppState;

// The body that fills the tool column's scroll area (the settings panel; the shell hands it in).
using SettingsAreaBody = void (*)(AppState& app);

// The right column of the main body: tool buttons, colour mode, ink buttons, overlay controls, then the
// scrollable settings area.
void tool_column(AppState& app, SettingsAreaBody settings_area);

// Its rows, top to bottom.
void tool_buttons(AppState& app);
void color_mode_combo(AppState& app);
// The contents of the colour-mode popup.
void color_mode_items(AppState& app);
void ink_color_buttons(AppState& app);
void overlay_controls(AppState& app);

// The overlay's opacity as the percentage the column shows: "22%" for 0.22.
int overlay_alpha_percent(float alpha);

} // namespace tindrel
