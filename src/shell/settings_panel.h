#pragma once

namespace tindrel {

struct AppState;

// The scrollable lower part of the tool column: the croquis block, the timer buttons, the frames section
// with navigation and playback, and the export section.
void settings_panel(AppState& app);

// Which action the big timer button offers.
enum class TimerButton { Start, Pause, Resume };
TimerButton timer_button_state(const AppState& app);

} // namespace tindrel
