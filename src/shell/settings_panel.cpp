/*
 * Draws the lower tool column from top to bottom and acts on each click at once, so sections
 * further down already see the changed app state in the same pass. The timer's state decides the
 * look of the main button, whether the croquis settings can be edited and whether a stop button
 * appears.
 */
#include "shell/settings_panel.h"

#include <algorithm>

#include <imgui.h>

#include "drawing/frame_navigator.h"
#include "drawing/frames.h"
#include "drawing/playback_controls.h"
#include "export/export_section.h"
#include "reference/croquis_settings.h"
#include "reference/croquis_session.h"
#include "shell/app_state.h"
#include "shell/layout.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

namespace {

constexpr float TIMER_BUTTON_WIDTH = 220.0f;

bool paused(const AppState& app) { return app.timer.paused(); }

struct TimerButtonLook {
    const char* english;
    const char* japanese;
    ImU32 fill;
};

// Start leaves the switch and shares the final return, so a value outside the enum also gets the
// Start look.
TimerButtonLook timer_button_look(TimerButton state) {
    switch (state) {
    case TimerButton::Pause:
        return {"Pause (Enter)", "一時停止 (Enter)", IM_COL32(214, 84, 52, 255)};
    case TimerButton::Resume:
        return {"Resume (Enter)", "再開 (Enter)", IM_COL32(54, 137, 201, 255)};
    case TimerButton::Start:
        break;
    }
    return {"Start (Enter)", "開始 (Enter)", IM_COL32(49, 173, 87, 255)};
}

// Scales the colour channels and keeps alpha. At 1.12 the fill (214, 84, 52) becomes about (240,
// 94, 58); the cap at 1.0 holds bright channels at full.
ImU32 shaded(ImU32 colour, float factor) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::min(c.x * factor, 1.0f), std::min(c.y * factor, 1.0f),
                                                 std::min(c.z * factor, 1.0f), c.w));
}

// The timer buttons are 220 points wide, or as wide as a narrower column leaves room for.
ImVec2 timer_row_size(float height) {
    // A column 300 wide gives 220, one 180 wide gives 180. The floor of 1 matters because ImGui
    // treats zero and negative sizes as automatic or edge-relative widths.
    return ImVec2(std::max(1.0f, std::min(TIMER_BUTTON_WIDTH, ImGui::GetContentRegionAvail().x)), height);
}

// The look is fixed before the click is handled, so a new state shows on the next draw. The five
// colours and one style variable pushed here must match the pops, or the style leaks into later
// widgets.
void timer_button(AppState& app) {
    const TimerButtonLook look = timer_button_look(timer_button_state(app));
    ImGui::PushStyleColor(ImGuiCol_Button, look.fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shaded(look.fill, 1.12f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, shaded(look.fill, 0.88f));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 80));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    const bool clicked = ui::button(tr(app.language, look.english, look.japanese), timer_row_size(34.0f));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(5);
    if (clicked) toggle_croquis_timer(app);
}

} // namespace

// The order of the tests matters: a running timer wins, then a session not begun or already
// finished offers Start. What remains is a begun, unfinished session that stands still, which
// offers Resume.
TimerButton timer_button_state(const AppState& app) {
    if (app.timer.timer_running()) return TimerButton::Pause;
    if (!app.timer.session_started() || app.timer.session_finished()) return TimerButton::Start;
    return TimerButton::Resume;
}

void settings_panel(AppState& app) {
    const Language lang = app.language;
    // Read once, so the settings block and the notice below agree even if the timer changes during
    // this pass.
    const bool is_paused = paused(app);

    // The ID scope keeps this block's widgets apart from others with the same labels.
    ImGui::PushID("croquis_settings");
    croquis_settings(app, !is_paused, tr(lang, "Sequential", "順番"), tr(lang, "Random", "ランダム"),
                     tr(lang, "Lightweight", "軽量モード"));
    ImGui::PopID();

    if (is_paused) {
        vertical_gap(4.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(170, 170, 170, 255));
        ImGui::TextWrapped("%s", tr(lang, "While paused, you can only resume or stop.",
                                    "一時停止中は再開か停止のみできます。"));
        ImGui::PopStyleColor();
    }

    vertical_gap(4.0f);
    timer_button(app);
    // Checked after timer_button(), so a click there already counts here.
    if (app.timer.active()) {
        if (ui::button(tr(lang, "Stop", "停止"), timer_row_size(28.0f))) stop_croquis_timer(app);
    }

    spaced_separator(6.0f);
    ImGui::TextUnformatted(tr(lang, "Frames", "フレーム"));
    // Runs before the navigator is drawn, which therefore works on the frames as they are after
    // the click.
    if (ui::button(tr(lang, "F New Frame", "F 新規フレーム"))) add_frame(app);
    vertical_gap(4.0f);
    frame_navigator(app);
    playback_controls(app, app.playing ? tr(lang, "Pause (S)", "停止 (S)") : tr(lang, "Play (S)", "再生 (S)"));

    spaced_separator(6.0f);
    export_section(app);
}

} // namespace tindrel
