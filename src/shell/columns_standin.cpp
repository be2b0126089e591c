// Stand-ins until the reference column and the tool column land: the main body lays out their regions
// at their widths, and they stay empty.
#include "shell/app_state.h"
#include "shell/columns.h"

namespace tindrel {

void reference_column(std::string, AppState&, float) {}
void tool_column(AppState&) {}

} // namespace tindrel
