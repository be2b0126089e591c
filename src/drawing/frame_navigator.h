#pragma once

namespace tindrel {

struct AppState;

// Prev, the current frame number, Next.
void frame_navigator(AppState& app);

} // namespace tindrel
