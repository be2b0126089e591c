// Stand-in until folder opening lands.
#include "reference/small_build.h"

#include "shell/app_state.h"

namespace tindrel {

void open_reference_folder(AppState& app, const std::filesystem::path& folder) {
    app.reference_folder = folder.string();
}

} // namespace tindrel
