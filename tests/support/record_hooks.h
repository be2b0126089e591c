#pragma once
// States of the application's records that tests need and the records' operations reach only through a
// folder on disk or a clock-seeded shuffle, and the timer states the tests start from, made through the
// timer's own operations.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "reference/croquis_timer.h"
#include "reference/reference_session.h"

namespace tindrel {

// The tests' one door into the reference session (a friend of it): a list, an order and a position as
// given, which may name no listed image or lie past the end.
struct ReferenceSessionTestHook {
    static void set_paths(ReferenceSession& session, std::vector<std::filesystem::path> paths) {
        session.reference_paths_ = std::move(paths);
    }
    static void set_order(ReferenceSession& session, std::vector<std::uint64_t> order) {
        session.reference_order_ = std::move(order);
    }
    static void set_position(ReferenceSession& session, std::uint64_t position) {
        session.reference_position_ = position;
    }
};

namespace testing {

// A list of these paths, an order and a position.
inline void set_session(ReferenceSession& session, std::vector<std::filesystem::path> paths,
                        std::vector<std::uint64_t> order, std::uint64_t position) {
    ReferenceSessionTestHook::set_paths(session, std::move(paths));
    ReferenceSessionTestHook::set_order(session, std::move(order));
    ReferenceSessionTestHook::set_position(session, position);
}

// A session whose interval (or pose) runs, `left` to go: started at `now`, its wait over.
inline void run_phase(CroquisTimer& timer, Instant now, bool interval, Millis left) {
    using namespace std::chrono_literals;
    (void)timer.start(now, interval ? 1 : 0);
    timer.end_wait(now + left - 1s, 1, 1);
}
inline void run_interval(CroquisTimer& timer, Instant now, Millis left) { run_phase(timer, now, true, left); }
inline void run_pose(CroquisTimer& timer, Instant now, Millis left) { run_phase(timer, now, false, left); }
// A session paused in its pose with `left` to go.
inline void pause_pose(CroquisTimer& timer, Instant now, Millis left) {
    run_pose(timer, now, left);
    timer.pause(now);
}
// A session that ran through its last pose.
inline void finish_session(CroquisTimer& timer, Instant now) {
    (void)timer.start(now, 0);
    timer.end_wait(now, 1, 0);
    timer.finish();
}

} // namespace testing
} // namespace tindrel
