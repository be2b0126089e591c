#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/enums.h"

namespace tindrel {

// The persisted settings record; field order is the file's key order.
struct AppSettings {
    Language language = Language::English;
    ThemeMode theme_mode = ThemeMode::Auto;
    bool lightweight_mode = false;
    bool help_seen = false;
    Tool current_tool = Tool::Pen;
    InkColor active_ink_color = InkColor::Black;
    bool red_layer_enabled = false;
    bool blue_layer_enabled = false;
    float brush_size = 2.5f;
    float eraser_size = 18.0f;
    bool canvas_reference_overlay_enabled = false;
    float canvas_reference_overlay_alpha = 0.22f;
    bool onion_skin_enabled = false;
    bool stroke_smoothing_enabled = true;
    bool pen_pressure_enabled = true;
    float playback_fps = 12.0f;
    std::uint32_t pose_duration_secs = 30;
    std::uint32_t interval_duration_secs = 3;
    std::string reference_folder;
    std::vector<std::string> recent_reference_folders;
    std::uint32_t reference_cache_max_dim = 1024;
    ReferenceOrderMode reference_order_mode = ReferenceOrderMode::Random;
    std::uint64_t reference_limit = 10;
    bool reference_unlimited = false;
    std::vector<std::string> favorite_reference_paths;
    std::vector<std::string> excluded_reference_paths;
    bool reference_flip_x = false;
    std::uint8_t reference_rotation_quadrants = 0;
    std::uint32_t export_jpg_scale_percent = 100;
    std::uint32_t export_gif_scale_percent = 50;
    ExportFormat export_format = ExportFormat::JpgSequence;
    std::uint32_t export_gif_fps = 12;
    ExportSheetMode export_sheet_mode = ExportSheetMode::AutoWide;
    std::uint32_t export_sheet_width_px = 1600;
    ExportSheetResizeBasis export_sheet_resize_basis = ExportSheetResizeBasis::Width;
};

// The one table of the persisted fields, in file order: X(name) for each. The settings file's reader and
// writer, and the copy between AppState and AppSettings, its comparison and the auto-save all expand it,
// so a field added here is read, written, applied and compared everywhere. AppState holds a field of the
// same name for each.
// clang-format off
#define TINDREL_SETTINGS_FIELDS(X) \
    X(language) \
    X(theme_mode) \
    X(lightweight_mode) \
    X(help_seen) \
    X(current_tool) \
    X(active_ink_color) \
    X(red_layer_enabled) \
    X(blue_layer_enabled) \
    X(brush_size) \
    X(eraser_size) \
    X(canvas_reference_overlay_enabled) \
    X(canvas_reference_overlay_alpha) \
    X(onion_skin_enabled) \
    X(stroke_smoothing_enabled) \
    X(pen_pressure_enabled) \
    X(playback_fps) \
    X(pose_duration_secs) \
    X(interval_duration_secs) \
    X(reference_folder) \
    X(recent_reference_folders) \
    X(reference_cache_max_dim) \
    X(reference_order_mode) \
    X(reference_limit) \
    X(reference_unlimited) \
    X(favorite_reference_paths) \
    X(excluded_reference_paths) \
    X(reference_flip_x) \
    X(reference_rotation_quadrants) \
    X(export_jpg_scale_percent) \
    X(export_gif_scale_percent) \
    X(export_format) \
    X(export_gif_fps) \
    X(export_sheet_mode) \
    X(export_sheet_width_px) \
    X(export_sheet_resize_basis)
// clang-format on

#define TINDREL_COUNT_SETTINGS_FIELD(name) +1
inline constexpr std::size_t SETTINGS_FIELD_COUNT = 0 TINDREL_SETTINGS_FIELDS(TINDREL_COUNT_SETTINGS_FIELD);
#undef TINDREL_COUNT_SETTINGS_FIELD

} // namespace tindrel
