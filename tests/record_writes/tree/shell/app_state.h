/*
 * Holds a session beside fields of its own that share the records' field names.
 */
#pragma once
struct AppState {
    ReferenceSession session;
    std::uint64_t reference_position = 0;
    bool timer_running = false;
};
