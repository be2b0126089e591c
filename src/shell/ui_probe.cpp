#include "shell/ui_probe.h"

#include <cstring>

namespace tindrel {

UiProbe*& current_ui_probe() {
    static UiProbe* probe = nullptr;
    return probe;
}

void probe_last_item(const char* label) {
    UiProbe* probe = current_ui_probe();
    if (!probe) return;
    // Labels may carry an ImGui id suffix ("Start##timer"); tests look them up by the visible part.
    const char* hash = std::strstr(label, "##");
    std::string visible = hash ? std::string(label, hash) : std::string(label);
    probe->items.push_back({visible, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

} // namespace tindrel
