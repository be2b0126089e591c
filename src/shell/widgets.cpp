/*
 * Draws ImGui widgets and notes where each landed, while the caller still gets ImGui's own answer.
 * For a plain widget the ImGui call is the argument of probed, so it has been drawn by the time
 * the probe asks for the last item. Combos and menus choose between two probe calls, because an
 * open one has already moved ImGui on to its popup. No state is kept here: values stay with the
 * caller, and ImGui writes through the pointers passed in.
 */
#include "shell/widgets.h"

#include <imgui_stdlib.h>

namespace tindrel::ui {

namespace {

// Records the widget just drawn and passes its answer on.
bool probed(const char* label, bool result) {
    // Must run before another item is submitted, or label would be recorded with the wrong
    // rectangle.
    probe_last_item(label);
    return result;
}

} // namespace

bool button(const char* label, const ImVec2& size) { return probed(label, ImGui::Button(label, size)); }

bool small_button(const char* label) { return probed(label, ImGui::SmallButton(label)); }

bool invisible_button(const char* id, const ImVec2& size, ImGuiButtonFlags flags) {
    return probed(id, ImGui::InvisibleButton(id, size, flags));
}

bool image_button(const char* label, ImTextureID texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                  const ImVec4& background, const ImVec4& tint) {
    // 1.86's ImageButton takes its id from the texture; the label gives each button an id of its own.
    ImGui::PushID(label);
    // A negative frame padding makes ImGui take the padding of the current style; 0 would mean no
    // padding at all.
    const bool pressed = ImGui::ImageButton(texture, size, uv0, uv1, -1, background, tint);
    // Popping the id submits no item, so the image button is still the last item when probed runs.
    ImGui::PopID();
    return probed(label, pressed);
}

bool checkbox(const char* label, bool* value) { return probed(label, ImGui::Checkbox(label, value)); }

bool radio_button(const char* label, bool active) { return probed(label, ImGui::RadioButton(label, active)); }

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
    return probed(label, ImGui::Selectable(label, selected, flags, size));
}

bool slider_float(const char* label, float* value, float min, float max, const char* format, ImGuiSliderFlags flags) {
    return probed(label, ImGui::SliderFloat(label, value, min, max, format, flags));
}

bool slider_int(const char* label, int* value, int min, int max, const char* format, ImGuiSliderFlags flags) {
    return probed(label, ImGui::SliderInt(label, value, min, max, format, flags));
}

bool drag_float(const char* label, float* value, float speed, float min, float max, const char* format,
                ImGuiSliderFlags flags) {
    return probed(label, ImGui::DragFloat(label, value, speed, min, max, format, flags));
}

bool drag_int(const char* label, int* value, float speed, int min, int max, const char* format, ImGuiSliderFlags flags) {
    return probed(label, ImGui::DragInt(label, value, speed, min, max, format, flags));
}

bool input_text(const char* label, std::string* text, ImGuiInputTextFlags flags) {
    // The std::string overload comes from imgui_stdlib, which resizes the string as the user
    // types, so no fixed buffer limits its length.
    return probed(label, ImGui::InputText(label, text, flags));
}

bool input_int(const char* label, int* value, int step, int step_fast, ImGuiInputTextFlags flags) {
    return probed(label, ImGui::InputInt(label, value, step, step_fast, flags));
}

bool input_float(const char* label, float* value, float step, float step_fast, const char* format,
                 ImGuiInputTextFlags flags) {
    return probed(label, ImGui::InputFloat(label, value, step, step_fast, format, flags));
}

bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
    // The combo's own rectangle is the last item until its popup begins.
    const bool open = ImGui::BeginCombo(label, preview, flags);
    // As with ImGui itself, the caller ends the combo only when this returns true.
    open ? probe_opener_of_popup(label) : probe_last_item(label);
    return open;
}

bool combo(const char* label, int* current, const char* const items[], int count) {
    bool changed = false;
    // Guards the array read: with a count of 3, an index of -1 or 3 takes the fallback instead of
    // items[*current].
    const char* preview = *current >= 0 && *current < count ? items[*current] : "";
    if (ImGui::BeginCombo(label, preview)) {
        probe_opener_of_popup(label);
        for (int i = 0; i < count; ++i) {
            // The index serves as id, so two entries with the same text don't clash.
            ImGui::PushID(i);
            if (selectable(items[i], i == *current)) {
                *current = i;
                changed = true;
            }
            // Tested after the assignment above, so the focus follows a choice made in this very
            // frame.
            if (i == *current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else {
        probe_last_item(label);
    }
    return changed;
}

bool begin_menu(const char* label, bool enabled) {
    const bool open = ImGui::BeginMenu(label, enabled);
    // An open menu has its own window by now, so its opener needs the other probe call, as in
    // begin_combo.
    open ? probe_opener_of_popup(label) : probe_last_item(label);
    return open;
}

bool menu_item(const char* label, const char* shortcut, bool selected, bool enabled) {
    return probed(label, ImGui::MenuItem(label, shortcut, selected, enabled));
}

// ImGui itself flips *selected when the entry is activated; the overload above only shows the
// state it is given.
bool menu_item(const char* label, const char* shortcut, bool* selected, bool enabled) {
    return probed(label, ImGui::MenuItem(label, shortcut, selected, enabled));
}

bool color_button(const char* label, const ImVec4& colour, ImGuiColorEditFlags flags, const ImVec2& size) {
    return probed(label, ImGui::ColorButton(label, colour, flags, size));
}

} // namespace tindrel::ui
