#pragma once
#include <functional>

#include <imgui.h>

namespace tindrel {

// ImGui 1.86 lays items out in lines that never wrap and always run left to right; the toolbar needs
// a row that continues on the next line when it is full, and a group that sits against the right edge
// with its first item rightmost. Both work from the width of the next item, which the caller knows
// before submitting it (see the *_width helpers below).

// A row of items, left to right, that starts a new line when the next item would run past the right
// edge of the current content region. Items of a line share the frame height, so text placed with
// text_item() lines up with buttons beside it.
class WrapRow {
public:
    WrapRow();
    // Moves the cursor to where an item of this width goes next.
    void place(float width);
    // A vertical separator before the next item. It is drawn only when that item stays on the same
    // line; a line never ends or starts with one.
    void separator();
    // Width left in the current line after the item last placed, spacing included.
    float remaining_in_line() const;
    // Right edge of the row in screen coordinates.
    float right() const { return right_; }
    // Lines begun so far (1 after the first item).
    int lines() const { return lines_; }

private:
    float right_ = 0.0f;
    bool first_ = true;
    bool separator_pending_ = false;
    int lines_ = 0;
};

// A group laid out right to left inside [left, right] of the current line: the first item placed sits
// against the right edge, each later one to the left of the one before. The body runs twice: once to
// measure (place() answers false, and the body must then submit nothing and act on nothing), once to
// draw. That lets the caller find the group's width before deciding which line it goes on.
class RightToLeft {
public:
    // Runs the body in the measuring pass only; gives the group's total width.
    static float measure(const std::function<void(RightToLeft&)>& body);
    // Lays the group out against `right` on the line the cursor is on; gives its width.
    static float draw(float right, const std::function<void(RightToLeft&)>& body);

    // Reserves room for the next item; true when the caller is to submit it now (the cursor is there).
    bool place(float width);

private:
    RightToLeft(bool drawing, float right, float y) : drawing_(drawing), x_(right), y_(y) {}
    bool drawing_;
    float x_;
    float y_;
    float width_ = 0.0f;
    bool first_ = true;
};

// Widths of the item kinds the toolbar and the side panels use, as ImGui will draw them with the current
// style and font.
float button_width(const char* label);
float text_width(const char* text);
float checkbox_width(const char* label);
// A radio button is laid out as a checkbox of the same label.
inline float radio_button_width(const char* label) { return checkbox_width(label); }
// A slider whose frame is frame_width wide, with its label beside it.
float slider_width(const char* label, float frame_width);
constexpr float VERTICAL_SEPARATOR_WIDTH = 6.0f;

// A vertical line through the middle of a VERTICAL_SEPARATOR_WIDTH wide slot, as high as a frame.
void vertical_separator();
// Text that lines up with framed widgets of the same line.
void text_item(const char* text);

// A horizontal separator with this much space in all around its line.
void spaced_separator(float spacing);
// Empty vertical space below the last item.
void vertical_gap(float height);

} // namespace tindrel
