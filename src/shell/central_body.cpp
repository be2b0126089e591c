// Stand-in until the central body layout lands.
#include <string>

#include <imgui.h>

#include "shell/app_state.h"
#include "shell/panels.h"
#include "shell/ui_probe.h"

namespace tindrel {

void frame_strip(AppState& app) {
    for (std::size_t i = 0; i < app.frames.size(); ++i) {
        std::string label = std::to_string(i + 1);
        if (i) ImGui::SameLine();
        if (ImGui::Selectable(label.c_str(), i == app.current_frame, 0, ImVec2(24, 0))) {
            app.current_frame = i;
            app.current_stroke.reset();
        }
        probe_last_item(label.c_str());
    }
}

void central_panel_body(AppState&) {}

} // namespace tindrel
