// Stand-in for the toolbar until its own work lands: only the language and theme choice, so both
// languages and themes can be seen.
#include <imgui.h>

#include "shell/app_state.h"
#include "shell/panels.h"
#include "shell/tr.h"
#include "shell/ui_probe.h"

namespace tindrel {

void top_panel_body(AppState& app) {
    ImGui::TextUnformatted("Tindrel");
    ImGui::SameLine();
    if (ImGui::RadioButton("English", app.language == Language::English)) app.language = Language::English;
    probe_last_item("English");
    ImGui::SameLine();
    if (ImGui::RadioButton("日本語", app.language == Language::Japanese)) app.language = Language::Japanese;
    probe_last_item("日本語");
}

} // namespace tindrel
