#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "drawing/frame.h"
#include "export/export_task.h"
#include "export/sheet_preview.h"
#include "platform/channel.h"
#include "platform/clock.h"
#include "platform/pen.h"
#include "platform/services.h"
#include "reference/croquis_timer.h"
#include "reference/reference_session.h"
#include "reference/reference_types.h"
#include "reference/shown_reference.h"
#include "settings/app_settings.h"
#include "settings/enums.h"
#include "settings/settings_file.h"
#include "shell/fonts.h"
#include "shell/frame_input.h"

namespace tindrel {

// The one application record. Everything the program knows lives here; widgets keep nothing.
struct AppState {
    // Builds the state before the first frame: font, settings, language, first frame, reopening of the
    // last reference folder. Needs a current ImGui context (the font is registered with it).
    static std::unique_ptr<AppState> create(const Services& services, PenHandle pen);

    // Once per displayed frame, between ImGui::NewFrame and ImGui::Render.
    void update(const FrameInput& input);
    // Between frames, after the renderer lost every texture (its device was reset): each texture the
    // program shows is made again from what it holds (frames, the shown reference's cache file, the
    // thumbnails' cache files, the preview's sheet). The toolkit's font texture is the renderer's own.
    void textures_lost();

    Services services;
    // The interface's fonts, while a Japanese face is in use; grown between frames.
    std::unique_ptr<FontSet> fonts;

    // --- Shell, windows and settings ---
    PenHandle pen_state;
    Language language = Language::English;
    ThemeMode theme_mode = ThemeMode::Auto;
    bool lightweight_mode = false;
    std::string status_message;
    AppSettings last_saved_settings;
    Instant last_settings_save{};
    // What start-up found of the settings file, whether this run may write it, why the last write failed.
    SettingsFileState settings_file;
    bool show_help = true;
    bool help_seen = false;
    bool show_tips = false;
    bool show_sheet_preview = false;
    std::optional<Instant> pose_end_flash_until;
    // The window was closed during an export: it closes once the export is written.
    bool close_after_export = false;

    // --- Drawing, playback and export ---
    std::vector<BitmapFrame> frames;
    std::vector<FrameTextureSlot> frame_textures;
    std::uint64_t current_frame = 0;
    std::uint64_t textures_prepared_for = 0;
    std::optional<std::vector<StrokePoint>> current_stroke;
    std::optional<std::vector<StrokePoint>> lasso_points;
    bool dirty_rect_valid = false;
    DirtyRect dirty_rect{};
    bool scrub_active = false;
    float scrub_anchor_x = 0.0f;
    float resize_anchor_x = 0.0f;
    float resize_start_size = 0.0f;
    std::uint8_t resize_mode = 2;
    float brush_size = 2.5f;
    float eraser_size = 18.0f;
    bool canvas_reference_overlay_enabled = false;
    float canvas_reference_overlay_alpha = 0.22f;
    bool onion_skin_enabled = false;
    bool stroke_smoothing_enabled = true;
    bool pen_pressure_enabled = true;
    bool red_layer_enabled = false;
    bool blue_layer_enabled = false;
    InkColor active_ink_color = InkColor::Black;
    Tool current_tool = Tool::Pen;
    std::optional<Tool> temporary_tool;
    bool erase_active = false;
    bool eraser_key_pending = false;
    // The E key held now has already served a temporary-eraser drag: it stays armed for further drags
    // while held, and its release selects nothing.
    bool eraser_key_used = false;
    bool playing = false;
    float playback_fps = 12.0f;
    Instant playback_last_step{};
    std::string export_base_name;
    ExportFormat export_format = ExportFormat::JpgSequence;
    std::uint32_t export_jpg_scale_percent = 100;
    std::uint32_t export_gif_scale_percent = 50;
    std::uint32_t export_gif_fps = 12;
    ExportSheetMode export_sheet_mode = ExportSheetMode::AutoWide;
    std::uint32_t export_sheet_width_px = 1600;
    ExportSheetResizeBasis export_sheet_resize_basis = ExportSheetResizeBasis::Width;
    // The sprite-sheet preview: its texture and the sheet it shows.
    SheetPreview sheet_preview;
    // The export or sheet preview running in the background, if any.
    std::unique_ptr<ExportTask> export_task;

    // --- Reference images and croquis timer ---
    // The opened folder, its list and order, the current position and the Small build.
    ReferenceSession session;
    std::vector<std::string> recent_reference_folders;
    std::vector<std::string> favorite_reference_paths;
    std::vector<std::string> excluded_reference_paths;
    std::uint64_t reference_limit = 10;
    bool reference_unlimited = false;
    ReferenceOrderMode reference_order_mode = ReferenceOrderMode::Random;
    std::uint32_t reference_cache_max_dim = 1024;
    bool reference_flip_x = false;
    std::uint8_t reference_rotation_quadrants = 0;
    float reference_zoom = 1.0f;
    ImVec2 reference_pan{0.0f, 0.0f};
    // The shown reference, its current load and the prefetch of the next one.
    ShownReference shown_reference;
    std::optional<Instant> loaded_badge_until;
    // Thumbnails by key; an empty handle marks a file that could not be decoded.
    std::map<std::string, TextureHandle> thumbnail_textures;
    std::uint32_t pose_duration_secs = 30;
    std::uint32_t interval_duration_secs = 3;
    // The croquis timer: running, phase, wait and deadline.
    CroquisTimer timer;

    // --- Layout kept between frames (the toolkit's panel sizes) ---
    float bottom_panel_height = 54.0f;
    float top_panel_height = 20.0f;

    // The input of the frame being updated; valid only inside update().
    const FrameInput* frame_input = nullptr;

    Instant now() const { return services.clock->now(); }
    void request_repaint(Millis delay) const { services.repaint->request_after(delay); }
    void request_redraw(Millis delay) const { services.repaint->request_redraw_after(delay); }
};

} // namespace tindrel
