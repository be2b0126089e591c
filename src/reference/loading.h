#pragma once

namespace tindrel {

struct AppState;

// Takes up what background threads sent, then makes sure the current reference is shown.
void poll_background_jobs(AppState& app);

} // namespace tindrel
