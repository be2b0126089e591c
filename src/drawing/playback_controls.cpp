#include "drawing/playback_controls.h"

#include <algorithm>

#include <imgui.h>

#include "drawing/playback.h"
#include "shell/app_state.h"
#include "shell/widgets.h"

namespace tindrel {

void playback_controls(AppState& app, const char* button_text) {
    if (ui::button(button_text)) toggle_playback(app);
    ImGui::SameLine();
    // The slider's label "FPS" is drawn after it; the slider takes what the label leaves of the row.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float label_room = ImGui::CalcTextSize("FPS").x + style.ItemInnerSpacing.x;
    ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x - label_room));
    ui::slider_float("FPS", &app.playback_fps, MIN_PLAYBACK_FPS, MAX_PLAYBACK_FPS, "%.2f",
                     ImGuiSliderFlags_AlwaysClamp);
}

} // namespace tindrel
