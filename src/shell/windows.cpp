// Stand-in until the Help, Tips and preview windows land.
#include <imgui.h>

#include "shell/app_state.h"
#include "shell/panels.h"
#include "shell/tr.h"

namespace tindrel {

void show_windows(AppState& app) {
    if (app.show_help) {
        app.help_seen = true;
        ImGui::SetNextWindowSize(ImVec2(420, 200), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(tr(app.language, "Help", "ヘルプ"), &app.show_help)) {
            ImGui::TextWrapped("%s", tr(app.language, "Open a reference folder, press Enter to start.",
                                        "参照フォルダを開き、Enterで開始します。"));
        }
        ImGui::End();
    }
}

} // namespace tindrel
