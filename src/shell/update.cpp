#include <algorithm>

#include <imgui.h>

#include "drawing/frame_textures.h"
#include "drawing/playback.h"
#include "export/export_section.h"
#include "reference/croquis_session.h"
#include "reference/loading.h"
#include "settings/settings_file.h"
#include "shell/app_state.h"
#include "shell/fonts.h"
#include "shell/panels.h"
#include "shell/shell.h"
#include "shell/ui_probe.h"

namespace tindrel {

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

void draw_separator(float y) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 size = ImGui::GetIO().DisplaySize;
    ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    ImGui::PushClipRect(ImVec2(0, 0), size, false);
    draw->AddLine(ImVec2(0, y), ImVec2(size.x, y), colour, 1.0f);
    ImGui::PopClipRect();
}

void refresh_trigger(AppState& app) {
    std::uint64_t w = app.playing ? 24 : 3;
    std::uint64_t lo = app.current_frame >= w ? app.current_frame - w : 0;
    std::uint64_t hi = std::min<std::uint64_t>(app.current_frame + w, app.frames.size() - 1);
    bool needed = app.current_frame != app.textures_prepared_for;
    for (std::uint64_t i = lo; !needed && i <= hi; ++i) {
        const FrameTextureSlot& slot = app.frame_textures[i];
        needed = !slot.texture || slot.dirty;
    }
    if (needed) {
        refresh_frame_textures(app);
        app.textures_prepared_for = app.current_frame;
    }
}

void top_panel(AppState& app) {
    const float width = std::max(ImGui::GetIO().DisplaySize.x, 1.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 20.0f), ImVec2(width, FLT_MAX));
    ImGui::Begin("##top_panel", nullptr, PANEL_FLAGS | ImGuiWindowFlags_AlwaysAutoResize);
    top_panel_body(app);
    app.top_panel_height = std::max(20.0f, ImGui::GetWindowHeight());
    draw_separator(app.top_panel_height - 0.5f);
    ImGui::End();
}

// The height the bottom panel is drawn at: the user's height, squashed while the window is too short for
// it. The user's height itself stays, so it comes back when the window grows again.
float bottom_panel_drawn_height(const AppState& app) {
    const float max_height = std::max(20.0f, ImGui::GetIO().DisplaySize.y - app.top_panel_height - 40.0f);
    return std::clamp(app.bottom_panel_height, 20.0f, max_height);
}

// Texts from outside the program that widgets draw in the interface font: names and paths in any script.
// Noted every frame, also while hidden, so a menu or status line that shows them has their glyphs.
void note_outside_texts(const AppState& app) {
    note_interface_text(app.status_message);
    note_interface_text(app.session.reference_folder_text());
    for (const std::string& folder : app.recent_reference_folders) note_interface_text(folder);
    if (app.session.small_progress_name()) note_interface_text(*app.session.small_progress_name());
}

void status_line(AppState& app, float width) {
    ImVec2 text = ImGui::CalcTextSize(app.status_message.c_str());
    const bool fits = text.x <= width;
    float x = ImGui::GetWindowContentRegionMax().x - std::min(text.x, width);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x));
    // A status too long for its width (an error naming a long path, say) wraps rather than losing its
    // end, where the reason stands; what the panel's height still cuts, the tooltip shows.
    ImGui::PushTextWrapPos(fits ? -1.0f : 0.0f);
    ImGui::TextDisabled("%s", app.status_message.c_str());
    ImGui::PopTextWrapPos();
    if (!fits && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
        ImGui::TextUnformatted(app.status_message.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

void bottom_panel(AppState& app) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float width = std::max(display.x, 1.0f);
    app.bottom_panel_height = std::max(app.bottom_panel_height, 20.0f);
    const float height = bottom_panel_drawn_height(app);
    const float top = display.y - height;
    ImGui::SetNextWindowPos(ImVec2(0, top));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("##bottom_panel", nullptr, PANEL_FLAGS);

    // The user resizes the panel by dragging its top edge. The grip lies inside the panel's own window,
    // so the window under the pointer is the panel on every row of it.
    constexpr float GRIP = 6.0f;
    const ImVec2 keep = ImGui::GetCursorPos();
    ImGui::SetCursorScreenPos(ImVec2(0, top));
    ImGui::PushClipRect(ImVec2(0, top), ImVec2(width, top + GRIP), false);
    ImGui::InvisibleButton("##bottom_panel_resize", ImVec2(width, GRIP));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const float dy = ImGui::GetIO().MouseDelta.y;
    if (ImGui::IsItemActive() && dy != 0.0f) app.bottom_panel_height = std::max(20.0f, height - dy);
    ImGui::PopClipRect();
    ImGui::SetCursorPos(keep);

    float status_width = std::min(ImGui::GetContentRegionAvail().x * 0.45f,
                                  ImGui::CalcTextSize(app.status_message.c_str()).x + 8.0f);
    float strip_width = std::max(1.0f, ImGui::GetContentRegionAvail().x - status_width - 8.0f);
    ImGui::BeginChild("##frame_strip", ImVec2(strip_width, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    frame_strip(app);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##status_line", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollbar);
    status_line(app, status_width);
    ImGui::EndChild();
    draw_separator(top + 0.5f);
    ImGui::End();
}

void central_panel(AppState& app) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float top = app.top_panel_height;
    const float height = std::max(1.0f, display.y - top - bottom_panel_drawn_height(app));
    ImGui::SetNextWindowPos(ImVec2(0, top));
    ImGui::SetNextWindowSize(ImVec2(std::max(display.x, 1.0f), height));
    ImGui::Begin("##central_panel", nullptr, PANEL_FLAGS | ImGuiWindowFlags_NoScrollbar |
                                                 ImGuiWindowFlags_NoScrollWithMouse);
    central_panel_body(app);
    ImGui::End();
}

void pose_end_veil(AppState& app) {
    if (!app.pose_end_flash_until) return;
    if (app.now() < *app.pose_end_flash_until) {
        // Drawn without a texture: the font atlas's white pixel gives the same colour, but a software
        // renderer would sample it at every pixel of the window, in the frame that ends the pose and in
        // each one while the veil lasts. It still blends: the renderer blends untextured draws
        // (blend_untextured_draws).
        ImDrawList* draw = ImGui::GetForegroundDrawList();
        draw->PushTextureID(nullptr);
        draw->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, IM_COL32(255, 255, 255, 72));
        draw->PopTextureID();
        app.request_redraw(Millis(16));
    } else {
        app.pose_end_flash_until.reset();
    }
}

} // namespace

void AppState::update(const FrameInput& input) {
    frame_input = &input;

    if (resolve_dark_mode(theme_mode, *services.environment))
        ImGui::StyleColorsDark();
    else
        ImGui::StyleColorsLight();
    ImGui::GetStyle().WindowRounding = 0.0f;

    if (!ImGui::GetIO().WantTextInput) {
        ShortcutRequests requests;
        read_shortcut_keys(input, requests, active_ink_color, red_layer_enabled, blue_layer_enabled,
                           eraser_key_pending, eraser_key_used);
        apply_shortcut_requests(*this, requests);
    }

    playback_step(*this);
    if (timer.timer_running()) tick_croquis_timer(*this);
    refresh_trigger(*this);
    ready_textures_for_pose_end(*this);
    poll_background_jobs(*this);
    poll_export_job(*this);
    show_close_wait(*this);

    top_panel(*this);
    bottom_panel(*this);
    central_panel(*this);

    pose_end_veil(*this);
    show_windows(*this);
    auto_save_settings(*this);
    note_outside_texts(*this);

    frame_input = nullptr;
}

} // namespace tindrel
