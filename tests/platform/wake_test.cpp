/*
 * Checks when a channel send calls the UI wake hook. A counting hook stands in for the loop: the
 * first post calls it, later ones stay silent until ui_wake_taken() arms it again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/channel.h"
#include "platform/wake.h"

namespace tindrel {
namespace {

// Atomic because sends, and so the hook, can run off the test's thread.
std::atomic<int> wakes{0};

struct WakeHookGuard {
    WakeHookGuard() {
        wakes = 0;
        set_ui_wake_hook([] { ++wakes; });
    }
    // The hook is global, so a later test would inherit it.
    ~WakeHookGuard() { set_ui_wake_hook(nullptr); }
};

TEST(UiWake, ASendFromAnotherThreadWakesTheLoopOnceUntilItDrawsAgain) {
    WakeHookGuard guard;
    auto [tx, rx] = make_channel<int>();
    std::thread worker([tx = std::move(tx)] {
        for (int i = 0; i < 100; ++i) tx.send(i);
    });
    worker.join();
    EXPECT_EQ(wakes, 1) << "posts between two frames coalesce into one wake";

    // Stands for the loop starting a frame. The first sender moved into the worker, hence a new
    // channel.
    ui_wake_taken();
    auto [tx2, rx2] = make_channel<int>();
    tx2.send(1);
    EXPECT_EQ(wakes, 2) << "the next frame's posts wake again";
}

TEST(UiWake, ASendToADroppedReceiverDoesNotWake) {
    WakeHookGuard guard;
    auto [tx, rx] = make_channel<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(1));
    EXPECT_EQ(wakes, 0);
}

TEST(UiWake, WithoutAHookASendStillDelivers) {
    set_ui_wake_hook(nullptr);
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(7));
    EXPECT_EQ(rx.try_recv(), 7);
}

} // namespace
} // namespace tindrel
