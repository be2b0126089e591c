// Stand-in until the reference column lands: the main body lays out its region at its width, and it
// stays empty.
#include "shell/app_state.h"
#include "shell/columns.h"

namespace tindrel {

void reference_column(std::string, AppState&, float) {}

} // namespace tindrel
