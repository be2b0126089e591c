#pragma once
#include <string>

namespace tindrel {

struct AppState;

// The reference column is left out and the canvas carries the caption: the overlay is on and references
// are listed.
bool overlay_layout(const AppState& app);

// The one-line caption of the croquis session: busy text, phase and seconds with the count, or the end.
std::string caption_text(const AppState& app);

constexpr float COLUMN_GAP = 12.0f;
constexpr float TOOL_COLUMN_WIDTH = 270.0f;

struct ColumnWidths {
    float reference = 0.0f; // 0 when the reference column is left out
    float canvas = 0.0f;
};

// Widths of the reference and canvas columns for the width available in the central panel.
ColumnWidths column_widths(float available_width, bool overlay_layout);

// The row of the reference, canvas and tool columns, each a child region of the available height.
void main_body_row(AppState& app, std::string caption_text, bool show_reference_column, float reference_width,
                   float canvas_width, float available_height, float gap, bool overlay_layout,
                   std::string canvas_caption_text);

} // namespace tindrel
