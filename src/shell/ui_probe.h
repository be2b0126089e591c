#pragma once
#include <string>
#include <vector>

#include <imgui.h>

namespace tindrel {

// Where the interactive widgets of one frame were drawn, by label, so tests can click them.
struct UiProbe {
    struct Item {
        std::string label;
        ImVec2 min;
        ImVec2 max;
    };
    std::vector<Item> items;

    const Item* find(const std::string& label) const {
        for (const Item& item : items)
            if (item.label == label) return &item;
        return nullptr;
    }
};

// The probe of the frame being built, or null (then recording costs nothing).
UiProbe*& current_ui_probe();

// Records the last item ImGui submitted under this label.
void probe_last_item(const char* label);

} // namespace tindrel
