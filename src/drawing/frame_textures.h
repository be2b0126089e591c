#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "drawing/frame.h"

namespace tindrel {

struct AppState;

// The coloured pixel shown for the ink values of the black, red and blue layer at one canvas pixel:
// the strongest ink gives the opacity, the inks share the colour in proportion to their values.
// Unmultiplied RGBA; no ink at all is fully transparent.
std::array<std::uint8_t, 4> texture_pixel(std::uint8_t black, std::uint8_t red, std::uint8_t blue);

// Writes the texture pixels of the rectangle of a frame into out (rect.w * rect.h * 4 bytes, rows packed).
// The rectangle must lie inside the canvas. A missing colour layer counts as no ink.
void compose_frame_pixels(const BitmapFrame& frame, const DirtyRect& rect, std::uint8_t* out);

// "bitmap-frame-{}" with the frame's index.
std::string frame_texture_name(std::uint64_t index);

// Frames within this distance of the current one keep their textures.
std::uint64_t frame_texture_window(const AppState& app);

// How long one refresh goes on building textures after its first. Building the 49 textures of the playback
// window at once held the window for most of a second; the rest is built in the frames that follow.
constexpr std::chrono::milliseconds FRAME_TEXTURE_BUILD_BUDGET{6};

// Keeps textures for the frames near the current one and drops the others. Textures are built in order of
// need (the current frame, the frames after it, the frames before it): at least one per call, and more
// while the call has taken less than FRAME_TEXTURE_BUILD_BUDGET. When some are left for later, a repaint
// is asked for at once, and the update's refresh trigger calls again in that frame.
void refresh_frame_textures(AppState& app);

// Makes the textures the coming pose end asks for ahead of it, one per call, so that its frame fills
// spares of the texture store instead of making textures of fresh memory: one of the canvas size for the
// frame it adds, and one of the next reference's size once that reference is held. Runs while the session
// goes on past the current pose, in frames without input and not while the pose-end veil repaints every
// 16 ms; it asks for no frame of its own (the timer's caption draws every 50 ms), and once the spares are
// there it does nothing.
void ready_textures_for_pose_end(AppState& app);

// Uploads a rectangle of the current frame after a drawing write (the whole frame when it has no texture
// yet) and asks for a repaint at once.
void update_frame_texture_region(AppState& app, DirtyRect rect);

// The renderer lost every texture: the slots give up theirs, and the next refresh builds them again from
// the frames.
void frame_textures_lost(AppState& app);

// Marks a frame's texture for a whole rebuild at the next refresh. When it is the frame on screen, a
// repaint is requested at once, so the change is shown without waiting for the next input event.
void mark_frame_texture_dirty(AppState& app, std::uint64_t index);

} // namespace tindrel
