/*
 * Draws the column anew on each ImGui frame from AppState and keeps no state of its own between
 * frames. Clicks on tools, inks and colour modes go through the choose functions of
 * drawing/tools.h, while the overlay widgets write straight into AppState. A click takes effect at
 * once, so rows drawn later in the same frame already follow it: the ink row is decided after the
 * colour combo has run.
 */
#include "drawing/tool_column.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "drawing/tools.h"
#include "platform/numeric.h"
#include "platform/text.h"
#include "shell/app_state.h"
#include "shell/layout.h"
#include "shell/theme.h"
#include "shell/tr.h"
#include "shell/ui_probe.h"
#include "shell/widgets.h"

namespace tindrel {

namespace {

// Owns its label, because the text is put together on each call and ImGui is handed a pointer into
// it.
struct ToolButton {
    Tool tool;
    std::string label;
};

struct InkButton {
    InkColor ink;
    std::string label;
    ImU32 colour;
};

} // namespace

void tool_buttons(AppState& app) {
    const Language lang = app.language;
    const ToolButton buttons[] = {
        {Tool::Pen, fill_placeholder("1/B {}", tr(lang, "Pen", "ペン"))},
        {Tool::Eraser, tr(lang, "E Erase", "E消し")},
        {Tool::Fill, fill_placeholder("Z {}", tr(lang, "Fill", "塗り"))},
        {Tool::LassoFill, fill_placeholder("X {}", tr(lang, "Lasso Fill", "投縄塗"))},
    };
    WrapRow row;
    for (const ToolButton& button : buttons) {
        row.place(text_width(button.label.c_str()));
        // The highlighted tool is the chosen one, also while a temporary eraser stands in for it.
        const bool selected = app.current_tool == button.tool;
        // The width is given because a selectable of width 0 would take the rest of the row and
        // leave no room for the next tool.
        if (ui::selectable(button.label.c_str(), selected, 0, ImVec2(text_width(button.label.c_str()), 0))) {
            // The pen button also goes back to black: with red active, pressing it gives a black
            // pen, not a red one.
            if (button.tool == Tool::Pen) app.active_ink_color = InkColor::Black;
            choose_tool(app, button.tool);
        }
    }
}

void color_mode_items(AppState& app) {
    const Language lang = app.language;
    // Each item reads the flags as the items above it left them.
    if (ui::selectable(tr(lang, "Black only", "黒1色"), color_mode(app) == ColorMode::BlackOnly))
        choose_color_mode(app, ColorMode::BlackOnly);
    if (ui::selectable(tr(lang, "2 colors", "2色"), app.red_layer_enabled && !app.blue_layer_enabled))
        choose_color_mode(app, ColorMode::TwoColors);
    if (ui::selectable(tr(lang, "3 colors", "3色"), app.red_layer_enabled && app.blue_layer_enabled))
        choose_color_mode(app, ColorMode::ThreeColors);
}

void color_mode_combo(AppState& app) {
    const Language lang = app.language;
    const char* label = tr(lang, "Color", "色");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    const char* face = tr(lang, "Black only", "黒1色");
    // Blue is tested first, because with three colours red is on as well and would otherwise show
    // as two.
    if (app.blue_layer_enabled)
        face = tr(lang, "3 colors", "3色");
    else if (app.red_layer_enabled)
        face = tr(lang, "2 colors", "2色");
    // The combo has no text of its own; the probe files it under the label beside it.
    if (ImGui::BeginCombo("##color_mode", face)) {
        // Between BeginCombo and EndCombo the popup is the current window, so the combo is no
        // longer simply the last item. EndCombo may only be called when BeginCombo returned true.
        probe_opener_of_popup(label);
        color_mode_items(app);
        ImGui::EndCombo();
    } else {
        probe_last_item(label);
    }
}

void ink_color_buttons(AppState& app) {
    const Language lang = app.language;
    const bool dark = resolve_dark_mode(app.theme_mode, *app.services.environment);
    const InkButton all[] = {
        {InkColor::Black, fill_placeholder("1 {}", tr(lang, "Black", "黒")), IM_COL32(0, 0, 0, 255)},
        {InkColor::Red, fill_placeholder("2 {}", tr(lang, "Red", "赤")), IM_COL32(220, 50, 47, 255)},
        {InkColor::Blue, fill_placeholder("3 {}", tr(lang, "Blue", "青")), IM_COL32(55, 110, 220, 255)},
    };
    // Shows the first count entries, so the order black, red, blue matters: with blue on, all
    // three appear.
    const std::size_t count = app.blue_layer_enabled ? 3 : app.red_layer_enabled ? 2 : 1;
    // Marks the ink that drawing would use: if blue is active while its layer is off, Black is
    // highlighted.
    const InkColor effective = effective_ink(app);
    WrapRow row;
    for (std::size_t i = 0; i < count; ++i) {
        const InkButton& button = all[i];
        const bool selected = button.ink == effective;
        const ImU32 text = selected ? button.colour : dark ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255);
        row.place(button_width(button.label.c_str()));
        ImGui::PushStyleColor(ImGuiCol_Text, text);
        if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
        const bool clicked = ui::button(button.label.c_str());
        // Pops as many colours as were pushed, two for the selected ink and one otherwise;
        // selected was fixed before the click, so the counts match.
        ImGui::PopStyleColor(selected ? 2 : 1);
        if (clicked) choose_ink(app, button.ink);
    }
}

int overlay_alpha_percent(float alpha) { return round_saturate<int>(alpha * 100.0f); }

void overlay_controls(AppState& app) {
    const Language lang = app.language;
    ui::checkbox(tr(lang, "Overlay", "下敷き"), &app.canvas_reference_overlay_enabled);
    ImGui::SameLine();
    // The slider takes the room the widest percentage leaves, so the row never runs past the column.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float label_room = ImGui::CalcTextSize("100%").x + style.ItemSpacing.x;
    // With 200 pixels free, a label of 30 and a spacing of 8, the slider gets 162; with 60 free it
    // would get 22 and is held at 40.
    ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - label_room));
    // The empty format keeps the number off the slider, as the percentage follows as text, and
    // NoInput rules out typing a value.
    ImGui::SliderFloat("##overlay_alpha", &app.canvas_reference_overlay_alpha, 0.05f, 0.9f, "",
                       ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
    probe_last_item("overlay_alpha");
    ImGui::SameLine();
    // Read after the slider, so the text shows a value dragged in this same frame.
    const std::string percent = std::to_string(overlay_alpha_percent(app.canvas_reference_overlay_alpha)) + "%";
    ImGui::TextUnformatted(percent.c_str());
}

void tool_column(AppState& app, SettingsAreaBody settings_area) {
    tool_buttons(app);
    color_mode_combo(app);
    if (app.red_layer_enabled || app.blue_layer_enabled) ink_color_buttons(app);
    overlay_controls(app);
    spaced_separator(6.0f);
    // A size of 0 by 0 takes all the room left, so this area has to come last.
    ImGui::BeginChild("##settings_area", ImVec2(0.0f, 0.0f), false);
    if (settings_area) settings_area(app);
    // ImGui wants EndChild whatever BeginChild returned, so it is called unconditionally.
    ImGui::EndChild();
}

} // namespace tindrel
