// Stand-in until reference loading lands.
#include "reference/reference_state.h"

#include "shell/app_state.h"

namespace tindrel {

bool is_current_reference_shown(const AppState&) { return false; }
bool current_reference_has_small_copy(const AppState&) { return false; }

} // namespace tindrel
