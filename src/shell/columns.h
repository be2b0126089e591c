#pragma once
#include <string>

namespace tindrel {

struct AppState;

// The tool column with the settings panel.
void tool_column(AppState& app);

} // namespace tindrel
