#pragma once
#include <array>

#include <imgui.h>

#include "settings/enums.h"

namespace tindrel {

// The windows' ids: their titles change with the language, the ids don't, so a window keeps its place
// and size across a switch.
constexpr const char* HELP_WINDOW_ID = "###help_window";
constexpr const char* TIPS_WINDOW_ID = "###tips_window";
constexpr const char* SHEET_PREVIEW_WINDOW_ID = "###sheet_preview_window";

// The hints that the Help and the Shortcuts & Tips windows list, in the language given.
std::array<const char*, 17> help_lines(Language language);

// The size at which the sprite-sheet preview shows a texture of tex_width x tex_height pixels in a
// region offering `available` points: the whole sheet, as large as fits, but never smaller than
// 320 x 240 points of region (a narrower window lets the image run past its edge).
ImVec2 sheet_preview_image_size(ImVec2 available, float tex_width, float tex_height);

} // namespace tindrel
