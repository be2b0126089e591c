// Stand-in for the toolbar until its own work lands: only the language and theme choice, so both
// languages and themes can be seen.
#include <imgui.h>

#include "shell/app_state.h"
#include "shell/panels.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

void top_panel_body(AppState& app) {
    ImGui::TextUnformatted("Tindrel");
    ImGui::SameLine();
    if (ui::radio_button("English", app.language == Language::English)) app.language = Language::English;
    ImGui::SameLine();
    if (ui::radio_button("日本語", app.language == Language::Japanese)) app.language = Language::Japanese;
}

} // namespace tindrel
