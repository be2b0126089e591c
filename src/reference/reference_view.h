#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <imgui.h>

namespace tindrel {

struct AppState;

// The left column of the main body: the thumbnail strip beside the reference view, in a region of this
// width. The view shows the caption as its badge.
void reference_column(std::string caption_text, AppState& app, float width);

// One 40 x 40 cell per order position, top to bottom; a click makes that position current.
void reference_thumbnail_strip(AppState& app);

// The current reference fitted, zoomed, panned, turned and mirrored, with its name, the caption, the
// busy layer with the build's progress, the "Loaded" badge, the interval countdown and the hint strip.
// A click opens the folder picker.
void reference_view(AppState& app, std::string caption_text);

// The 64-pixel thumbnail of a listed image, from the map or decoded now (through the reference cache);
// nothing when it can't be loaded (remembered until the map is emptied: a new folder or order).
std::optional<ImTextureID> reference_thumbnail(AppState& app, const std::filesystem::path& source);

// The key of a thumbnail in the map: "thumb:<file it is decoded from>|64".
std::string reference_thumbnail_key(const std::filesystem::path& source);

// The size of the reference in a view of this size: fitted into a box of at least 320 x 240 (turned
// when the quarter turns are odd), then zoomed.
ImVec2 reference_fit_size(ImVec2 view, std::uint32_t width, std::uint32_t height, std::uint8_t quarter_turns,
                          float zoom);

// One wheel step of the zoom: up multiplies by 1.08, down by 0.92, within 0.25..6.
float zoom_step(float zoom, float wheel);

} // namespace tindrel
