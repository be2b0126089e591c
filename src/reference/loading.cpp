// Stand-in until reference loading lands.
#include "reference/loading.h"

#include "shell/app_state.h"

namespace tindrel {

void poll_background_jobs(AppState&) {}

} // namespace tindrel
