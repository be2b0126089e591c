#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "settings/enums.h"
#include "shell/fonts.h"
#include "shell/frame_input.h"
#include "shell/theme.h"

namespace tindrel {

struct AppState;
struct ShortcutRequests;

// The 256 x 256 RGBA window icon, painted in code.
std::vector<std::uint8_t> paint_window_icon();
constexpr std::uint32_t ICON_SIZE = 256;

// The language when no settings were loaded.
Language detect_language(Environment& environment);

// The font folder: WINDIR joined with "Fonts" ("C:\Windows" when WINDIR is unset).
std::filesystem::path windows_font_folder(Environment& environment);

// Registers the "jp_ui" font with the current ImGui context; keeps the defaults when none is usable.
// The set it returns (null when the defaults stay) names the file that became jp_ui and keeps the
// interface's fonts growing; it must live while the context draws with them.
std::unique_ptr<FontSet> setup_japanese_font(Environment& environment);

// True when data holds a face that the font rasteriser can open (index is the face of a collection).
bool is_usable_font(std::string_view data, int index);

struct ShortcutRequests {
    bool undo = false;
    bool redo = false;
    std::optional<Tool> tool;
    bool new_frame = false;
    bool toggle_play = false;
    bool toggle_onion = false;
    bool toggle_timer = false;
    bool clear_frame = false;
    bool previous_frame = false;
    bool next_frame = false;
};

void read_shortcut_keys(const FrameInput& input, ShortcutRequests& requests, InkColor& active_ink_color,
                        bool red_layer_enabled, bool blue_layer_enabled, bool& eraser_key_pending,
                        bool& eraser_key_used);
void apply_shortcut_requests(AppState& app, const ShortcutRequests& requests);

// The user asked to close the window, or the system to end the program. True when it may end now, its
// pending settings written. While an export is being written the window stays open showing its
// progress and ends once close_due() says so; asked again meanwhile, it asks whether to stop the export.
bool request_close(AppState& app);
// True once a close that waited for an export may go ahead (the settings written too).
bool close_due(AppState& app);
// The status while a close waits for the export.
void show_close_wait(AppState& app);

} // namespace tindrel
