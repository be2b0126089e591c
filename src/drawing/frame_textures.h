#pragma once

namespace tindrel {

struct AppState;

// Keeps textures for the frames near the current one and drops the others.
void refresh_frame_textures(AppState& app);

} // namespace tindrel
