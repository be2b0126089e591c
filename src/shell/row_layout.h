#pragma once
// Layout pieces the side panels share: rows that wrap when the column is narrow, gaps and separators
// with a given spacing.
#include <imgui.h>

namespace tindrel::ui {

// Places items left to right on the current line and starts a new line when the next item would pass the
// right edge of the region. Call item() with each item's width just before drawing it.
class WrapRow {
public:
    void item(float width);

private:
    bool first_ = true;
};

// The widths the toolkit gives these widgets for a label.
float button_width(const char* label);
float selectable_width(const char* label);
float radio_button_width(const char* label);

// A horizontal separator with this much space in total around its line.
void separator(float spacing);
// Empty vertical space.
void gap(float height);

} // namespace tindrel::ui
