/*
 * Records the place, windows and state of drawn items into the current probe and looks them up
 * again by label. While current_ui_probe() is null, the recording calls return without doing
 * anything. They read ImGui's data on the last item, so each must directly follow the item it
 * names. All of them go through record, which only appends, so lookups see items in drawing order.
 */
#include "shell/ui_probe.h"

#include <imgui_internal.h>

namespace tindrel {

namespace {

// ImGui names a child region "Parent/name_1234ABCD"; the probe keeps "name".
std::string own_window_name(const ImGuiWindow& window) {
    std::string_view name(window.Name);
    if (!(window.Flags & ImGuiWindowFlags_ChildWindow)) return std::string(name);
    if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // The suffix is an underscore and eight hex digits, nine characters:
    // "Parent/##tool_column_1234ABCD" becomes "##tool_column".
    if (name.size() > 9 && name[name.size() - 9] == '_') name.remove_suffix(9);
    return std::string(name);
}

} // namespace

std::string_view visible_label(std::string_view label) {
    std::size_t hash = label.find("##");
    return hash == std::string_view::npos ? label : label.substr(0, hash);
}

bool UiProbe::Item::in_window(std::string_view window) const {
    for (const std::string& name : windows) {
        if (name == window) return true;
        std::string_view visible = visible_label(name);
        // A name such as "##top_panel" has an empty visible part; without the check an empty query
        // would match it.
        if (!visible.empty() && visible == window) return true;
    }
    return false;
}

// The pointer leads into items, so recording another item may invalidate it; the other lookups
// share this limit.
const UiProbe::Item* UiProbe::find(std::string_view label) const {
    for (const Item& item : items)
        if (item.label == label) return &item;
    return nullptr;
}

const UiProbe::Item* UiProbe::find(std::string_view window, std::string_view label) const {
    for (const Item& item : items)
        if (item.label == label && item.in_window(window)) return &item;
    return nullptr;
}

std::vector<const UiProbe::Item*> UiProbe::find_all(std::string_view label) const {
    std::vector<const Item*> found;
    for (const Item& item : items)
        if (item.label == label) found.push_back(&item);
    return found;
}

UiProbe*& current_ui_probe() {
    // Returned by reference, so a caller installs or removes a probe by assignment.
    static UiProbe* probe = nullptr;
    return probe;
}

namespace {

void record(const char* label, const ImGuiWindow* window, const ImGuiLastItemData& last) {
    UiProbe* probe = current_ui_probe();
    if (!probe) return;
    UiProbe::Item item;
    item.label = std::string(visible_label(label));
    // Climbs from the item's own window to the top-level one, which gives the innermost-first
    // order.
    for (; window; window = window->ParentWindow) item.windows.push_back(own_window_name(*window));
    item.min = last.Rect.Min;
    item.max = last.Rect.Max;
    item.enabled = (last.InFlags & ImGuiItemFlags_Disabled) == 0;
    probe->items.push_back(std::move(item));
}

} // namespace

void probe_last_item(const char* label) {
    if (!current_ui_probe()) return;
    // The Read variant fetches the window without marking it as written to, so probing does not
    // affect it.
    record(label, ImGui::GetCurrentWindowRead(), GImGui->LastItemData);
}

void probe_last_text(const char* label, std::string_view text) {
    UiProbe* probe = current_ui_probe();
    if (!probe) return;
    record(label, ImGui::GetCurrentWindowRead(), GImGui->LastItemData);
    // back() is the item record just appended; the null check above guarantees there is one.
    probe->items.back().text = std::string(text);
}

void probe_opener_of_popup(const char* label) {
    if (!current_ui_probe()) return;
    // The window stack keeps, for the popup just begun, the item that was last before it: the header that
    // opened it, in the window below the popup.
    const ImVector<ImGuiWindowStackData>& stack = GImGui->CurrentWindowStack;
    // With fewer than two windows on the stack there is none below the popup to hold an opener.
    if (stack.Size < 2) return;
    record(label, stack[stack.Size - 2].Window, stack.back().ParentLastItemDataBackup);
}

} // namespace tindrel
