#pragma once

namespace tindrel {

struct AppState;

// The shown texture's key equals the key of the current order entry.
bool is_current_reference_shown(const AppState& app);
// The current reference lies in a Small folder or has a Small copy.
bool current_reference_has_small_copy(const AppState& app);

} // namespace tindrel
