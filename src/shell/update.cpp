#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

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
#include "shell/theme.h"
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
    if (std::optional<PathNotice> notice = settings_save_notice(app)) note_interface_text(notice->text);
    note_interface_text(app.session.reference_folder_text());
    for (const std::string& folder : app.recent_reference_folders) note_interface_text(folder);
    if (app.session.small_progress_name()) note_interface_text(*app.session.small_progress_name());
}

// Marks where a shortened text lost its middle: the ellipsis where the font has one (a wrap never breaks
// at it), else three dots.
const char* elided_mark() { return ImGui::GetFont()->FindGlyphNoFallback(0x2026) ? "…" : "..."; }

float wrapped_height(const std::string& text, float width) {
    return ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y;
}

// The lines text takes when wrapped at width.
int wrapped_lines(const std::string& text, float width) {
    return std::max(1, static_cast<int>(wrapped_height(text, width) / ImGui::GetFontSize() + 0.5f));
}

// The longest run of the text without a space, as [first byte, end byte): in a status that names a file
// or folder, its path.
std::pair<std::size_t, std::size_t> longest_word(const std::string& text) {
    std::pair<std::size_t, std::size_t> longest{0, 0};
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        if (end - i > longest.second - longest.first) longest = {i, end};
        i = end + 1;
    }
    return longest;
}

// The text, or, where wrapped at width it would take more than the given lines, the text with a middle
// part of text[from, to) cut out, between code points. Cut from the path it names, a status keeps in
// view both its start, which says what happened and why, and the path's end, the file or folder the user
// knows. When cutting the whole of that part is not enough, the cut takes from the middle of the text.
std::string fit_in_lines(const std::string& text, float width, int lines, std::size_t from, std::size_t to) {
    const float limit = static_cast<float>(lines) * ImGui::GetFontSize() + 0.5f;
    if (wrapped_height(text, width) <= limit) return text;
    std::vector<std::size_t> starts;
    for (std::size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t count = starts.size();
    const bool whole = from == 0 && to == text.size();
    const char* mark = elided_mark();
    auto keeping = [&](std::size_t kept) {
        // Of a path, more of its end: the file's name and the folders nearest to it.
        const std::size_t tail = whole ? kept / 2 : kept * 2 / 3;
        const std::size_t head = kept - tail;
        return text.substr(0, starts[head]) + mark + text.substr(tail ? starts[count - tail] : to);
    };
    if (count == 0 || wrapped_height(keeping(0), width) > limit)
        return whole ? std::string(mark) : fit_in_lines(text, width, lines, 0, text.size());
    std::size_t fits = 0;
    for (std::size_t low = 1, high = count - 1; low <= high;) {
        const std::size_t mid = low + (high - low) / 2;
        if (wrapped_height(keeping(mid), width) <= limit) {
            fits = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return keeping(fits);
}

// One text of the status row in at most the given lines: right-aligned while it fits on one line,
// wrapped and if need be shortened in its middle otherwise. True when it shows less than the whole text
// on one line.
bool status_text(const char* label, const std::string& text, int lines, ImVec4 colour,
                 std::pair<std::size_t, std::size_t> cut) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const std::string shown = fit_in_lines(text, width, lines, cut.first, cut.second);
    const float one_line = ImGui::CalcTextSize(shown.c_str()).x;
    const bool wraps = one_line > width;
    if (!wraps) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + width - one_line);
    ImGui::PushTextWrapPos(wraps ? 0.0f : -1.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    probe_last_text(label, shown);
    return wraps || shown != text;
}

// The status row: the status of the last action, and above it, while settings are not being saved, the
// notice that says so. The notice stays until its cause is gone, so a later status can't hide it; in a
// row of one line it takes the line and the status is in the tooltip.
void status_line(AppState& app) {
    const std::optional<PathNotice> notice = settings_save_notice(app);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float font = ImGui::GetFontSize();
    float height = ImGui::GetContentRegionAvail().y;
    bool cut = false;
    if (notice) {
        const int room = std::max(1, static_cast<int>(height / font) - 1);
        const int lines = std::min(wrapped_lines(notice->text, width), room);
        const bool dark = resolve_dark_mode(app.theme_mode, *app.services.environment);
        const ImVec4 warning = dark ? ImVec4(1.0f, 0.47f, 0.40f, 1.0f) : ImVec4(0.72f, 0.12f, 0.06f, 1.0f);
        cut |= status_text("settings notice", notice->text, lines, warning, {notice->path_start, notice->text.size()});
        height -= static_cast<float>(lines) * font + ImGui::GetStyle().ItemSpacing.y;
    }
    if (height >= font) {
        cut |= status_text("status", app.status_message, static_cast<int>(height / font),
                           ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), longest_word(app.status_message));
    } else {
        cut = true;
    }
    if (cut && ImGui::IsWindowHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
        if (notice) ImGui::TextUnformatted(notice->text.c_str());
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

    float status_text_width = ImGui::CalcTextSize(app.status_message.c_str()).x;
    if (std::optional<PathNotice> notice = settings_save_notice(app))
        status_text_width = std::max(status_text_width, ImGui::CalcTextSize(notice->text.c_str()).x);
    float status_width = std::min(ImGui::GetContentRegionAvail().x * 0.45f, status_text_width + 8.0f);
    float strip_width = std::max(1.0f, ImGui::GetContentRegionAvail().x - status_width - 8.0f);
    ImGui::BeginChild("##frame_strip", ImVec2(strip_width, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    frame_strip(app);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##status_line", ImVec2(0, 0), false, ImGuiWindowFlags_NoScrollbar);
    status_line(app);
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
