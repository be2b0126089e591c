#pragma once
// The interactive widgets the interface draws with. Each is the toolkit's own widget that also records
// its rectangle in the UI probe under its visible label and window, so tests can find and click it by
// label in either language. Use these instead of the ImGui calls of the same name.
#include <string>

#include <imgui.h>

#include "shell/ui_probe.h"

namespace tindrel::ui {

bool button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool small_button(const char* label);
// An area that reacts like a button but draws nothing; id is its label.
bool invisible_button(const char* id, const ImVec2& size, ImGuiButtonFlags flags = 0);
bool image_button(const char* label, ImTextureID texture, const ImVec2& size, const ImVec2& uv0 = ImVec2(0, 0),
                  const ImVec2& uv1 = ImVec2(1, 1), const ImVec4& background = ImVec4(0, 0, 0, 0),
                  const ImVec4& tint = ImVec4(1, 1, 1, 1));
bool checkbox(const char* label, bool* value);
bool radio_button(const char* label, bool active);
bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0, const ImVec2& size = ImVec2(0, 0));
bool slider_float(const char* label, float* value, float min, float max, const char* format = "%.3f",
                  ImGuiSliderFlags flags = 0);
bool slider_int(const char* label, int* value, int min, int max, const char* format = "%d", ImGuiSliderFlags flags = 0);
bool drag_float(const char* label, float* value, float speed = 1.0f, float min = 0.0f, float max = 0.0f,
                const char* format = "%.3f", ImGuiSliderFlags flags = 0);
bool drag_int(const char* label, int* value, float speed = 1.0f, int min = 0, int max = 0, const char* format = "%d",
              ImGuiSliderFlags flags = 0);
bool input_text(const char* label, std::string* text, ImGuiInputTextFlags flags = 0);
bool input_int(const char* label, int* value, int step = 1, int step_fast = 100, ImGuiInputTextFlags flags = 0);
bool input_float(const char* label, float* value, float step = 0.0f, float step_fast = 0.0f, const char* format = "%.3f",
                 ImGuiInputTextFlags flags = 0);
// A combo box; the items are recorded too while its list is open.
bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
bool combo(const char* label, int* current, const char* const items[], int count);
// A menu of the menu bar and an entry of a menu.
bool begin_menu(const char* label, bool enabled = true);
bool menu_item(const char* label, const char* shortcut = nullptr, bool selected = false, bool enabled = true);
bool menu_item(const char* label, const char* shortcut, bool* selected, bool enabled = true);
// A colour swatch button.
bool color_button(const char* label, const ImVec4& colour, ImGuiColorEditFlags flags = 0,
                  const ImVec2& size = ImVec2(0, 0));

} // namespace tindrel::ui
