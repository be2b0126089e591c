// Stand-in until the tool column lands: the main body lays out its region, and it stays empty.
#include "shell/app_state.h"
#include "shell/columns.h"

namespace tindrel {

void tool_column(AppState&) {}

} // namespace tindrel
