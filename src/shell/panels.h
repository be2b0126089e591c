#pragma once

namespace tindrel {

struct AppState;

// Body of the top panel: toolbar and menu bar.
void top_panel_body(AppState& app);
// Body of the bottom panel: one selectable button per frame.
void frame_strip(AppState& app);
// Body of the central panel: caption, then the reference, canvas and tool columns.
void central_panel_body(AppState& app);
// The Help, Shortcuts & Tips and Sprite Sheet Preview windows.
void show_windows(AppState& app);

} // namespace tindrel
