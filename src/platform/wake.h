#pragma once

namespace tindrel {

// The idle loop sleeps until input arrives or a repaint falls due, so a result that a background thread
// posts (build progress, a decoded reference, export progress) would sit unseen until the user moves the
// pointer. Every channel send calls wake_ui(); the loop installs the hook that interrupts its sleep.
//
// Wakes coalesce: after one wake, further ones do nothing until the loop calls ui_wake_taken(), so a
// build of thousands of files costs at most one extra frame per frame drawn.
using UiWakeHook = void (*)();
void set_ui_wake_hook(UiWakeHook hook);
void wake_ui();
void ui_wake_taken();

} // namespace tindrel
