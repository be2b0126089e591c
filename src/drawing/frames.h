#pragma once
#include <cstdint>

#include "drawing/frame.h"

namespace tindrel {

struct AppState;

// What the user does to frames. The key, the button and the menu all call these, so each action has
// one behaviour wherever it is started.

// The reference that goes with the current frame: frame i shows reference i, and frames past the last
// reference keep the last one. Nothing happens without references or when the pair already shows.
void pair_reference_with_frame(AppState& app);

// Appends a frame with the enabled ink layers, makes it current and pairs its reference.
void add_frame(AppState& app);
// Makes the frame at index current and drops the stroke in progress unwritten; nothing else. The frame
// strip moves this way.
void show_frame(AppState& app, std::uint64_t index);
// Steps to the frame at index: shows it, forgets the rectangle awaiting upload and pairs its reference.
void move_to_frame(AppState& app, std::uint64_t index);
// One frame back or forward, as the Prev and Next buttons and the A/D and arrow keys do; nothing at
// the first or last frame (Next never adds one).
void previous_frame(AppState& app);
void next_frame(AppState& app);
// Empties the current frame's layers.
void clear_current_frame(AppState& app);
// Shows or hides the neighbouring frames under the current one.
void toggle_onion_skin(AppState& app);

// Switch a colour on: every frame's layer of it starts empty (absent until inked), and every texture is
// rebuilt. Nothing happens when the colour is on already.
void enable_red_layer(AppState& app);
void enable_blue_layer(AppState& app);
// Switches the named colours off: every frame loses those layers with their ink at once, and every
// texture is rebuilt.
void disable_color_layers(AppState& app, bool red, bool blue);
// The current frame's layer for the active ink, created when missing.
BitmapLayer& active_ink_layer(AppState& app);
// Erases one dab from every layer of the current frame.
void erase_dab(AppState& app, const StrokePoint& point);

} // namespace tindrel
