#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace tindrel {

// Where the interactive widgets of one frame were drawn, by window and label, so tests can click them.
// The widgets of shell/widgets.h record themselves; anything drawn another way calls probe_last_item.
struct UiProbe {
    struct Item {
        // The visible part of the label ("Start" for "Start##timer" or "Start###timer").
        std::string label;
        // The windows the item sits in, innermost first: a child region's own name ("##tool_column"),
        // then its parents up to the top-level window ("##central_panel", "Help").
        std::vector<std::string> windows;
        ImVec2 min;
        ImVec2 max;
        // False when drawn inside a disabled block: a click on it does nothing.
        bool enabled = true;
        // For a text recorded by probe_last_text: the text as drawn (shortened, say).
        std::string text;

        ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
        // True when one of the item's windows has this name (whole, or its visible part before "##").
        bool in_window(std::string_view window) const;
    };
    std::vector<Item> items;

    // The first item with this label, or null.
    const Item* find(std::string_view label) const;
    // The first item with this label inside the named window (see Item::in_window), or null.
    const Item* find(std::string_view window, std::string_view label) const;
    // Every item with this label, in drawing order.
    std::vector<const Item*> find_all(std::string_view label) const;
};

// The probe of the frame being built, or null (then recording costs nothing).
UiProbe*& current_ui_probe();

// Records the last item ImGui submitted under this label, with the window it sits in.
void probe_last_item(const char* label);

// Records the text item just drawn under this label, with the text it shows.
void probe_last_text(const char* label, std::string_view text);

// Inside a popup that has just begun (an open combo or menu): records the header that opened it.
void probe_opener_of_popup(const char* label);

// The visible part of an ImGui label: everything before the first "##".
std::string_view visible_label(std::string_view label);

} // namespace tindrel
