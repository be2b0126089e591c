// The toolbar along the top edge and the menu bar group at its right end.
#include "shell/top_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "drawing/canvas_input.h"
#include "drawing/frames.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "reference/croquis_session.h"
#include "reference/library.h"
#include "reference/loading.h"
#include "reference/small_build.h"
#include "shell/app_state.h"
#include "shell/layout.h"
#include "shell/panels.h"
#include "shell/tr.h"
#include "shell/ui_probe.h"
#include "shell/widgets.h"

namespace tindrel {

// The session, the picture on show, the thumbnail textures, the view and the timer are separate
// state, so each is cleared by its own call; resetting the session alone would leave the others
// behind.
void new_session(AppState& app) {
    app.session.reset(SessionReset::Everything);
    clear_shown_reference(app);
    app.thumbnail_textures.clear();
    reset_reference_view(app);
    stop_croquis_timer(app);
}

void toggle_reference_flip(AppState& app) { app.reference_flip_x = !app.reference_flip_x; }

// The stored value may be anything a settings file held; the step keeps it within 0..3.
void rotate_reference_left(AppState& app) {
    // Adding 3 modulo 4 is one step back without going below zero: 0 gives 3, and 1 gives 0. The
    // sum is taken as unsigned int, so a stored 255 becomes 258 % 4 = 2.
    app.reference_rotation_quadrants = static_cast<std::uint8_t>((app.reference_rotation_quadrants + 3u) % 4u);
}

void rotate_reference_right(AppState& app) {
    // One step forward wraps from 3 to 0.
    app.reference_rotation_quadrants = static_cast<std::uint8_t>((app.reference_rotation_quadrants + 1u) % 4u);
}

void reset_reference_rotation(AppState& app) { app.reference_rotation_quadrants = 0; }

void reset_reference_view(AppState& app) {
    app.reference_zoom = 1.0f;
    app.reference_pan = ImVec2(0.0f, 0.0f);
}

// Only the opening branch sets help_seen; closing leaves it as it is.
void toggle_help_window(AppState& app) {
    if (app.show_help) {
        app.show_help = false;
        return;
    }
    app.show_help = true;
    app.help_seen = true;
}

void toggle_tips_window(AppState& app) { app.show_tips = !app.show_tips; }

void open_recent_folder(AppState& app, const std::string& entry) {
    open_reference_folder(app, path_from_utf8(entry));
    // AppState::update polls the jobs before it draws the panels, so without this call anything
    // the opening has ready would wait for the next frame.
    poll_background_jobs(app);
}

// Trims trailing separators from a view of the entry, takes what follows the last remaining
// separator, then sorts out the forms that name no folder. For "/home/me/refs/" the trimmed text
// is "/home/me/refs", cut is 9 and the label is "refs".
std::string recent_folder_label(const std::string& entry) {
    auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    std::string_view text(entry);
    while (!text.empty() && is_separator(text.back())) text.remove_suffix(1);
    std::size_t cut = text.size();
    while (cut > 0 && !is_separator(text[cut - 1])) --cut;
    std::string_view name = text.substr(cut);
    // No separator is left before the name, so it starts the path; only there can a letter and a
    // colon be a drive prefix.
    const bool only_component = cut == 0;
    // A drive prefix ("C:") names no folder; "C:refs" names refs.
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    // "C:\" is trimmed to "C:", which leaves an empty name here, and the return below falls back
    // to the whole entry.
    if (drive && only_component) name.remove_prefix(2);
    // The share of a network root (\\server\share) is part of the root, not a folder name.
    const bool network_root = entry.size() >= 2 && is_separator(entry[0]) && is_separator(entry[1]) &&
                              std::count_if(text.begin() + 2, text.end(), is_separator) <= 1;
    // After the two leading separators, "\\server\share" has one more and is shown whole;
    // "\\server\share\refs" has two and is shown as "refs".
    if (name.empty() || name == "." || name == ".." || network_root) return entry;
    return std::string(name);
}

// NaN is tested first because its comparisons are all false: clamp would pass it through, and the
// cast to int in meter_bar_text would be undefined.
float meter_fraction(float pressure) { return std::isnan(pressure) ? 0.0f : std::clamp(pressure, 0.0f, 1.0f); }

std::string meter_bar_text(float pressure) {
    // The cast drops the fraction, so 0.579 reads "57%" here and "58%" from pressure_percent.
    return std::to_string(static_cast<int>(meter_fraction(pressure) * 100.0f)) + "%";
}

std::string pressure_percent(float pressure) {
    // printf rounds an exact tie to the even neighbour, as the text asks.
    char buffer[64];
    // The pressure is not clamped here: 1.5 reads "150%" while the bar stops at "100%". Of the
    // ties, 0.125 gives "12%" and 0.375 gives "38%". The largest finite float has 39 digits, so
    // the buffer holds it.
    std::snprintf(buffer, sizeof(buffer), "%.0f%%", static_cast<double>(pressure * 100.0f));
    return buffer;
}

std::string pressure_reading(Language language, const PenPressure& pen) {
    // The inner call below fills the first placeholder with the caption and leaves "Pressure: {}"
    // for the outer one, which puts this reading in.
    const std::string reading = pen.present ? pressure_percent(pen.pressure) : tr(language, "fixed size", "固定");
    return fill_placeholder(fill_placeholder("{}: {}", tr(language, "Pressure", "筆圧")), reading);
}

namespace {

// Used both to reserve room in the row and to set the item's width; the two must agree or the row
// misjudges where the slider ends.
constexpr float SLIDER_FRAME_WIDTH = 110.0f;
// Shared by the room top_toolbar reserves and the bar meter_group draws, for the same reason.
constexpr float METER_BAR_WIDTH = 96.0f;

// The row gets the width before the button is drawn, because the position has to be settled first.
// The other row helpers keep this order.
bool button(WrapRow& row, const char* label) {
    row.place(button_width(label));
    return ui::button(label);
}

// A button drawn pressed while `on` is set.
bool toggle_button(const char* label, bool on) {
    // The hovered colour is replaced too, or the pressed look would vanish under the pointer. `on`
    // is a copy, so the pushes and the pop match even though the caller flips its flag after a
    // click.
    if (on) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    }
    const bool clicked = ui::button(label);
    if (on) ImGui::PopStyleColor(2);
    return clicked;
}

// A button that opens the popup of this id just under itself; true while the popup is open, and then
// the caller fills it and calls ImGui::EndPopup().
bool menu_button(const char* label, const char* popup_id) {
    if (ui::button(label)) ImGui::OpenPopup(popup_id);
    // Reads the rectangle of the last item, so nothing may be drawn between the button and this
    // line. The position applies only as the popup appears; while it is closed, BeginPopup
    // discards it.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y), ImGuiCond_Appearing);
    return ImGui::BeginPopup(popup_id);
}

// A selectable bound to a value: selected while the field holds it; a click on another stores it.
template <class T>
bool selectable_value(const char* label, T& field, T value, ImVec2 size = ImVec2(0, 0)) {
    // The result is true only for a change: a click on the value already held returns false and
    // writes nothing.
    const bool clicked = ui::selectable(label, field == value, 0, size);
    if (!clicked || field == value) return false;
    field = value;
    return true;
}

void slider(WrapRow& row, const char* label, float& value, float min, float max) {
    row.place(slider_width(label, SLIDER_FRAME_WIDTH));
    ImGui::SetNextItemWidth(SLIDER_FRAME_WIDTH);
    // AlwaysClamp holds a number typed in after Ctrl+click to the range as well, not just a drag.
    ui::slider_float(label, &value, min, max, "%.1f", ImGuiSliderFlags_AlwaysClamp);
}

void checkbox(WrapRow& row, const char* label, bool& value) {
    row.place(checkbox_width(label));
    ui::checkbox(label, &value);
}

void recent_folders_menu(AppState& app) {
    // Opening an entry may reorder the list; the rest of this frame's popup is drawn from the copy.
    const std::vector<std::string> entries = app.recent_reference_folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        const std::string label = recent_folder_label(entry);
        // Folders with the same last component, such as "/a/refs" and "/b/refs", have equal
        // labels; the index keeps their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = ui::button(label.c_str());
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            // The label shows only the last component, so the tooltip gives the whole path. It is
            // drawn unformatted because a path may contain a percent sign.
            ImGui::TextUnformatted(entry.c_str());
            probe_last_item(entry.c_str());
            ImGui::EndTooltip();
        }
        ImGui::PopID();
        // Acted on only after the tooltip and PopID, so ImGui's stacks are balanced before the
        // folder is opened. A button does not close its popup by itself.
        if (clicked) {
            open_recent_folder(app, entry);
            ImGui::CloseCurrentPopup();
        }
    }
}

// AppState::update sets the ImGui style before the panels are drawn, so a theme picked here shows
// from the next frame.
void theme_selector(AppState& app) {
    selectable_value(tr(app.language, "Auto", "自動"), app.theme_mode, ThemeMode::Auto);
    selectable_value(tr(app.language, "Dark", "ダーク"), app.theme_mode, ThemeMode::Dark);
    selectable_value(tr(app.language, "Light", "ライト"), app.theme_mode, ThemeMode::Light);
}

// The caption and a bar of fixed width, as one group of the row.
void meter_group(const std::string& label, float fraction, const char* bar_text) {
    // The group makes caption and bar count as one item for whatever is laid out after them.
    ImGui::BeginGroup();
    text_item(label.c_str());
    ImGui::SameLine();
    ImGui::ProgressBar(fraction, ImVec2(METER_BAR_WIDTH, 0.0f), bar_text);
    ImGui::EndGroup();
}

// The menu bar group, first item rightmost.
void menu_bar(AppState& app, RightToLeft& group) {
    // top_toolbar runs this body twice, to measure and to draw, so each item is submitted only
    // when place says so.
    const Language language = app.language;
    if (group.place(button_width("Tips"))) {
        if (ui::button("Tips")) toggle_tips_window(app);
    }
    // ImGui takes the id from "###" onwards, so the button stays the same widget when its text
    // changes with the language.
    const char* help = tr(language, "Help###help_button", "ヘルプ###help_button");
    if (group.place(button_width(help))) {
        if (ui::button(help)) toggle_help_window(app);
    }
    if (group.place(VERTICAL_SEPARATOR_WIDTH)) vertical_separator();
    const char* theme = tr(language, "Theme###theme_button", "テーマ###theme_button");
    if (group.place(button_width(theme))) {
        if (menu_button(theme, "##theme_menu")) {
            theme_selector(app);
            ImGui::EndPopup();
        }
    }
    if (group.place(VERTICAL_SEPARATOR_WIDTH)) vertical_separator();
    // The two language names read the same in either language. Framed like the buttons beside them.
    for (const auto& [name, value] : {std::pair{"English", Language::English}, std::pair{"日本語", Language::Japanese}}) {
        const float width = button_width(name);
        if (!group.place(width)) continue;
        // A selectable aligns its text to the top left by default; centring it in a button's width
        // and frame height matches the neighbours. An item skipped above never reaches the push,
        // so push and pop stay paired.
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
        selectable_value(name, app.language, value, ImVec2(width, ImGui::GetFrameHeight()));
        ImGui::PopStyleVar();
    }
    // Laid out after the language choice, so it already shows a language picked in this frame.
    const char* caption = tr(app.language, "Language", "言語");
    if (group.place(text_width(caption))) {
        text_item(caption);
        probe_last_item(caption);
    }
}

void top_toolbar(AppState& app, WrapRow& row) {
    // Copied once: a language picked in the menu bar group, drawn last, reaches these labels in
    // the next frame.
    const Language language = app.language;
    if (button(row, tr(language, "New###new", "新規###new"))) new_session(app);
    row.separator();

    // Without recent folders both the button and its separator are left out, so no two separators
    // meet.
    if (!app.recent_reference_folders.empty()) {
        const char* recent = tr(language, "Recent###recent", "最近###recent");
        row.place(button_width(recent));
        if (menu_button(recent, "##recent_menu")) {
            recent_folders_menu(app);
            ImGui::EndPopup();
        }
        row.separator();
    }

    const char* flip = tr(language, "Flip###flip", "反転###flip");
    row.place(button_width(flip));
    // The button is drawn with the state from before the click, so its pressed look follows one
    // frame later.
    if (toggle_button(flip, app.reference_flip_x)) toggle_reference_flip(app);
    if (button(row, tr(language, "Rotate Left###rotate_left", "左回転###rotate_left"))) rotate_reference_left(app);
    if (button(row, tr(language, "Rotate Right###rotate_right", "右回転###rotate_right"))) rotate_reference_right(app);
    if (button(row, tr(language, "Reset Rotation###reset_rotation", "回転リセット###reset_rotation")))
        reset_reference_rotation(app);
    // Read after the rotation buttons, so a click shows in the same frame; 3 quadrants give
    // "270°".
    const std::string degrees = fill_placeholder("{}°", std::to_string(app.reference_rotation_quadrants * 90));
    row.place(text_width(degrees.c_str()));
    text_item(degrees.c_str());
    probe_last_item(degrees.c_str());
    if (button(row, tr(language, "Reset View###reset_view", "表示リセット###reset_view"))) reset_reference_view(app);
    row.separator();

    slider(row, tr(language, "Brush###brush", "ブラシ###brush"), app.brush_size, 1.0f, 18.0f);
    slider(row, tr(language, "Eraser###eraser", "消しゴム###eraser"), app.eraser_size, 6.0f, 64.0f);
    checkbox(row, tr(language, "Pen Pressure###pen_pressure", "筆圧###pen_pressure"), app.pen_pressure_enabled);
    {
        // O toggles the same switch; both go through one entry point.
        bool onion = app.onion_skin_enabled;
        checkbox(row, tr(language, "Onion Skin###onion", "オニオン###onion"), onion);
        // The checkbox edits a copy, so toggle_onion_skin still finds the old value and makes the
        // change itself.
        if (onion != app.onion_skin_enabled) toggle_onion_skin(app);
    }
    checkbox(row, tr(language, "Smooth Preview###smoothing", "なめらか表示###smoothing"),
             app.stroke_smoothing_enabled);
    row.separator();

    // Read once, so the bar and the text after it describe the same sample.
    const PenPressure pen = read_pen_pressure(app.pen_state);
    const std::string label = fill_placeholder("{}:", tr(language, "Pressure Test", "筆圧テスト"));
    // Must equal what meter_group draws: caption, the gap SameLine leaves, and bar.
    row.place(text_width(label.c_str()) + ImGui::GetStyle().ItemSpacing.x + METER_BAR_WIDTH);
    if (pen.present)
        meter_group(label, meter_fraction(pen.pressure), meter_bar_text(pen.pressure).c_str());
    else
        meter_group(label, 0.0f, tr(language, "no input", "入力なし"));
    const std::string reading = pressure_reading(language, pen);
    row.place(text_width(reading.c_str()));
    text_item(reading.c_str());
    probe_last_item(reading.c_str());

    const auto body = [&app](RightToLeft& group) { menu_bar(app, group); };
    // The group grows leftwards from its right end, so its full width must be known before the row
    // can place it. The right end is asked for only after that.
    const float width = RightToLeft::measure(body);
    row.place(width);
    RightToLeft::draw(row.right(), body);
}

} // namespace

void top_panel_body(AppState& app) {
    // The row's layout state lasts for one frame; the caller then takes the window's height, which
    // this content decides, to position the central panel.
    WrapRow row;
    top_toolbar(app, row);
}

} // namespace tindrel
