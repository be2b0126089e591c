#pragma once
#include <cstdint>

namespace tindrel {

struct AppState;

// Makes an order position current.
void select_reference(AppState& app, std::uint64_t position);
// Drops the shown, pending and prefetched reference.
void clear_shown_reference(AppState& app);

} // namespace tindrel
