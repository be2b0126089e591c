/*
 * Checks the channel's end-of-life rules and the atomic file write. Senders are ended by moving
 * them into a scoped local, after which the receiver must hand over what is queued before it
 * reports Disconnected; dropping the receiver makes sends fail instead. The file test overwrites
 * one target in a temporary folder.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/atomic_file.h"
#include "platform/channel.h"
#include "platform/system.h"
#include "support/harness.h"

namespace tindrel {
namespace {

TEST(Channel, DrainsQueuedMessagesBeforeReportingDisconnected) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.send(2));
    int v = 0;
    EXPECT_EQ(rx.try_recv(v), RecvStatus::Message);
    EXPECT_EQ(v, 1);
    { Sender<int> gone = std::move(tx); }
    EXPECT_EQ(rx.try_recv(v), RecvStatus::Message);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(rx.try_recv(v), RecvStatus::Disconnected);
}

TEST(Channel, EmptyWhileSendersLiveAndSendFailsAfterReceiverDrops) {
    auto [tx, rx] = make_channel<int>();
    int v = 0;
    EXPECT_EQ(rx.try_recv(v), RecvStatus::Empty);
    // Copied while the receiver is still alive, so both the original and the copy must notice that
    // it has gone.
    Sender<int> copy = tx;
    { Receiver<int> gone = std::move(rx); }
    EXPECT_FALSE(tx.send(1));
    EXPECT_FALSE(copy.send(2));
}

TEST(Channel, ManyThreadsDeliverEverything) {
    auto [tx, rx] = make_channel<int>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([tx = tx, t] {
            for (int i = 0; i < 1000; ++i) tx.send(t * 1000 + i);
        });
    { Sender<int> drop = std::move(tx); }
    // Joining first means everything is queued and the threads' sender copies are destroyed;
    // otherwise a passing Empty could end the count early.
    for (auto& th : threads) th.join();
    int count = 0, v = 0;
    while (rx.try_recv(v) == RecvStatus::Message) ++count;
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(rx.try_recv(v), RecvStatus::Disconnected);
}

TEST(AtomicFile, ReplacesTargetAndLeavesNoTemporary) {
    testing::TempDir dir;
    std::filesystem::path target = dir.path() / "out.txt";
    EXPECT_EQ(write_file_atomic(target, std::string_view("first")).error(), "");
    EXPECT_EQ(write_file_atomic(target, std::string_view("second")).error(), "");
    EXPECT_EQ(*read_whole_file(target), "second");
    int files = 0;
    // Any leftover temporary would raise the count above 1.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_NE(write_file_atomic(dir.path() / "missing" / "x.txt", std::string_view("x")).error(), "");
}

} // namespace
} // namespace tindrel
