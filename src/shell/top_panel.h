#pragma once
#include <string>

#include "drawing/canvas_input.h"
#include "settings/enums.h"

namespace tindrel {

struct AppState;

// The toolbar's actions. Each is the one entry point of its action: the button calls it, and so does
// any key or menu that offers the same thing.

// Forgets the reference folder and everything shown from it, resets zoom and pan and stops the timer.
// Frames, flip, rotation, the recent list and a Small build in progress stay as they are.
void new_session(AppState& app);
void toggle_reference_flip(AppState& app);
void rotate_reference_left(AppState& app);
void rotate_reference_right(AppState& app);
void reset_reference_rotation(AppState& app);
// Zoom back to 1 and pan back to the centre; flip and rotation stay.
void reset_reference_view(AppState& app);
// Opens the Help window (marking it seen) or closes it.
void toggle_help_window(AppState& app);
void toggle_tips_window(AppState& app);
// Opens a folder of the Recent menu and takes up at once what the opening produced.
void open_recent_folder(AppState& app, const std::string& entry);

// The Recent menu's label for an entry: its last path component (slash and backslash both separate,
// trailing separators don't count), or the whole text when it has none (a drive root, a path ending
// in "..").
std::string recent_folder_label(const std::string& entry);

// The meter's fill: the pressure clamped to 0..1 (NaN reads as 0).
float meter_fraction(float pressure);
// The pressure meter's bar text: the fill fraction (clamped to 0..1) as a whole percentage, cut.
std::string meter_bar_text(float pressure);
// The text after the meter: the pressure as a whole percentage, ties to the even neighbour.
std::string pressure_percent(float pressure);
// The text after the meter: "Pressure: 57%", or "Pressure: fixed size" when the pen reports none.
std::string pressure_reading(Language language, const PenPressure& pen);

} // namespace tindrel
