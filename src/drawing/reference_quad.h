#pragma once
// What the canvas and the reference view paint alike: the reference as one turned and mirrored quad, and
// the seconds their countdowns show. Defined with the canvas painting.
#include <array>
#include <cstdint>

#include <imgui.h>

#include "platform/clock.h"

namespace tindrel {

// UVs of the top-left, top-right, bottom-right and bottom-left corners of a texture turned clockwise by
// quarter turns (only the lowest two bits count), then mirrored left to right when asked.
std::array<ImVec2, 4> reference_quad_uvs(std::uint8_t quarter_turns, bool mirror);

// One textured quad of the whole texture over the rectangle, turned and mirrored.
void paint_reference_quad(ImDrawList* painter, ImTextureID texture, ImVec2 min, ImVec2 max, bool mirror,
                          std::uint8_t quarter_turns, ImU32 tint);

// Seconds from now until the deadline as the countdowns show them (0 once it has passed).
float seconds_until(Instant deadline, Instant now);

} // namespace tindrel
