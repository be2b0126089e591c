/*
 * Places toolbar and panel items by hand on top of ImGui's cursor. The width helpers predict an
 * item's size, a row or group uses that width to set the cursor, and the caller then submits the
 * item. A width that differs from what is drawn makes lines wrap wrongly or items overlap.
 */
#include "shell/layout.h"

#include <algorithm>

namespace tindrel {

// The right edge is taken once, in screen coordinates, so a row has to be finished in the window
// where it was created.
WrapRow::WrapRow() {
    right_ = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
}

// The cursor sits on the next line after an item, so SameLine() must come before its position is
// read. With the edge at 300, the cursor at 240 and spacing 8, a width of 50 fits (290); with a
// separator it needs 6 + 8 + 50 = 64, reaches 304 and wraps, and the separator is dropped.
void WrapRow::place(float width) {
    const bool separated = separator_pending_;
    separator_pending_ = false;
    if (first_) {
        first_ = false;
        lines_ = 1;
        ImGui::AlignTextToFramePadding();
        return;
    }
    ImGui::SameLine();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float needed = (separated ? VERTICAL_SEPARATOR_WIDTH + spacing : 0.0f) + width;
    // An item wider than a whole line still gets a line of its own rather than none.
    if (ImGui::GetCursorScreenPos().x + needed > right_) {
        ImGui::NewLine();
        ++lines_;
        ImGui::AlignTextToFramePadding();
        return;
    }
    if (separated) {
        vertical_separator();
        ImGui::SameLine();
    }
}

void WrapRow::separator() { separator_pending_ = !first_; }

float WrapRow::remaining_in_line() const {
    if (first_) return right_ - ImGui::GetCursorScreenPos().x;
    // Where SameLine() would put the next item, without moving the cursor.
    const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    // Measured from the last submitted item, so ask after drawing it, not between place() and the
    // draw.
    return std::max(0.0f, right_ - next);
}

float RightToLeft::measure(const std::function<void(RightToLeft&)>& body) {
    RightToLeft group(false, 0.0f, 0.0f);
    body(group);
    return group.width_;
}

float RightToLeft::draw(float right, const std::function<void(RightToLeft&)>& body) {
    RightToLeft group(true, right, ImGui::GetCursorScreenPos().y);
    body(group);
    return group.width_;
}

// Position and width advance in both passes, so measuring and drawing agree. From a right edge of
// 500 with spacing 8, widths 40 and 30 land at 460 and 422, and the group is 78 wide.
bool RightToLeft::place(float width) {
    const float spacing = first_ ? 0.0f : ImGui::GetStyle().ItemSpacing.x;
    first_ = false;
    x_ -= spacing + width;
    width_ += spacing + width;
    if (!drawing_) return false;
    ImGui::SetCursorScreenPos(ImVec2(x_, y_));
    return true;
}

// The true argument leaves out anything after "##" in the label, as ImGui does when drawing it.
float button_width(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

float text_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; }

float checkbox_width(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text = ImGui::CalcTextSize(label, nullptr, true).x;
    return ImGui::GetFrameHeight() + (text > 0.0f ? style.ItemInnerSpacing.x + text : 0.0f);
}

float slider_width(const char* label, float frame_width) {
    const float text = ImGui::CalcTextSize(label, nullptr, true).x;
    return frame_width + (text > 0.0f ? ImGui::GetStyle().ItemInnerSpacing.x + text : 0.0f);
}

// The start is read first because Dummy() moves the cursor; the line itself goes to the draw list
// and takes no layout space.
void vertical_separator() {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    ImGui::Dummy(ImVec2(VERTICAL_SEPARATOR_WIDTH, height));
    const float x = at.x + VERTICAL_SEPARATOR_WIDTH * 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, at.y), ImVec2(x, at.y + height),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
}

void text_item(const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
}

void spaced_separator(float spacing) {
    // The toolkit already leaves its item spacing below every item; the rest is split around the line.
    const float extra = std::max(0.0f, spacing - ImGui::GetStyle().ItemSpacing.y) * 0.5f;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
    ImGui::Separator();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
}

// The dummy counts as an item, so ImGui's item spacing is added to this height.
void vertical_gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

} // namespace tindrel
