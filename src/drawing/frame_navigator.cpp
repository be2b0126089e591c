#include "drawing/frame_navigator.h"

#include <string>

#include <imgui.h>

#include "drawing/frames.h"
#include "shell/app_state.h"
#include "shell/fonts.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

namespace {

constexpr float NUMBER_SIZE = 18.0f;

// A text label drawn at its own size, centred on the row's height.
void number_label(const std::string& text) {
    ImFont* font = monospace_font(NUMBER_SIZE, text);
    const ImVec2 extent = font->CalcTextSizeA(NUMBER_SIZE, FLT_MAX, 0.0f, text.c_str());
    const float height = std::max(extent.y, ImGui::GetFrameHeight());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(extent.x, height));
    ImGui::GetWindowDrawList()->AddText(font, NUMBER_SIZE, ImVec2(at.x, at.y + (height - extent.y) * 0.5f),
                                        ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
}

} // namespace

void frame_navigator(AppState& app) {
    const Language lang = app.language;
    if (ui::button(tr(lang, "Prev (A / Left)", "前 (A / ←)"))) previous_frame(app);
    ImGui::SameLine();
    // Drawn after Prev has acted, so a step back shows at once.
    number_label(std::to_string(app.current_frame + 1));
    ImGui::SameLine();
    if (ui::button(tr(lang, "Next (D / Right)", "次 (D / →)"))) next_frame(app);
}

} // namespace tindrel
