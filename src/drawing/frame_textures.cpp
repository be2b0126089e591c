// Stand-in until frame textures land.
#include "drawing/frame_textures.h"

#include "shell/app_state.h"

namespace tindrel {

void refresh_frame_textures(AppState&) {}

} // namespace tindrel
