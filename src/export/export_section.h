#pragma once

namespace tindrel {

struct AppState;

// The export action for app.export_format: asks where to write, then writes in the background while the
// window keeps painting; the status text shows the progress and then the outcome.
void run_export(AppState& app);

// Composes the sprite sheet with the sheet settings in the background; when done it becomes the
// "sheet-preview" texture and the preview window opens.
void update_sheet_preview(AppState& app);

// Takes up the progress and outcome of a running export or preview. Once per frame, from the update.
void poll_export_job(AppState& app);

// The export rows at the bottom of the settings panel.
void export_section(AppState& app);

} // namespace tindrel
