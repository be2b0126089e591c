/*
 * Wraps rows and spaces out panel content using window-local positions, for both the cursor and
 * the right edge. A row decides on each item from the width the caller predicts, so item() must
 * directly precede the draw.
 */
#include "shell/row_layout.h"

#include <algorithm>

namespace tindrel::ui {

// The first item stays at the cursor however wide it is. first_ is never set again, so each row
// needs its own WrapRow.
void WrapRow::item(float width) {
    if (first_) {
        first_ = false;
        return;
    }
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
}

namespace {

float text_width(const char* label) { return ImGui::CalcTextSize(label, nullptr, true).x; }

} // namespace

float button_width(const char* label) { return text_width(label) + ImGui::GetStyle().FramePadding.x * 2.0f; }

// Unlike a button, no frame padding is added.
float selectable_width(const char* label) { return text_width(label); }

float radio_button_width(const char* label) {
    const float text = text_width(label);
    return ImGui::GetFrameHeight() + (text > 0.0f ? ImGui::GetStyle().ItemInnerSpacing.x + text : 0.0f);
}

void separator(float spacing) {
    // The toolkit already leaves its item spacing below every item; the rest is split around the line.
    const float extra = std::max(0.0f, spacing - ImGui::GetStyle().ItemSpacing.y) * 0.5f;
    // A spacing of 10 with item spacing 4 adds 3 on each side; a spacing below the item spacing
    // adds nothing.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
    ImGui::Separator();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
}

void gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

} // namespace tindrel::ui
