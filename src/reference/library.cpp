// Stand-in until the reference library lands.
#include "reference/library.h"

#include "shell/app_state.h"

namespace tindrel {

void select_reference(AppState& app, std::uint64_t position) { app.reference_position = position; }

void clear_shown_reference(AppState& app) {
    app.reference_texture.reset();
    app.shown_reference_key.reset();
    app.pending_reference_key.reset();
    app.reference_load_rx.reset();
    app.prefetched_reference.reset();
    app.prefetch_key.reset();
    app.prefetch_rx.reset();
}

} // namespace tindrel
