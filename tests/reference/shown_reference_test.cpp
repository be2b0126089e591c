#include <gtest/gtest.h>

#include "reference/shown_reference.h"
#include "support/fakes.h"
#include "support/held_loads.h"

namespace tindrel {
namespace {

using testing::HeldLoads;

const std::string KEY_A = "/refs/a.jpg|1024";
const std::string KEY_B = "/refs/b.jpg|1024";
const std::string KEY_C = "/refs/c.jpg|1024";

LoadedReference image_of(const std::string& key, std::uint8_t marker = 7) {
    return LoadedReference{key, "/refs/x.jpg", {marker, 0, 0, 255}, 1, 1};
}

class ShownReferenceTest : public ::testing::Test {
protected:
    TextureHandle texture() {
        const std::uint8_t pixel[4] = {1, 2, 3, 255};
        return textures.create("reference-test", 1, 1, pixel, TextureFilter::Linear);
    }
    // Shows a key, then starts the current load of another and keeps its sender.
    void show_then_request(const std::string& shown_key, const std::string& pending_key) {
        shown.show(texture(), shown_key);
        ASSERT_TRUE(shown.request("/refs/p.jpg", pending_key, 1024, now, held.launcher()));
    }
    // A prefetch running for the key, its sender kept.
    void start_prefetch(const std::string& key) { shown.prefetch("/refs/n.jpg", key, 1024, held.launcher()); }
    // A held image of the key: its prefetch ran and was taken up.
    void hold_prefetched(const std::string& key, std::uint8_t marker = 7) {
        start_prefetch(key);
        ASSERT_TRUE(held.requests.back().tx.send(image_of(key, marker)));
        shown.poll(now);
        ASSERT_TRUE(shown.prefetched_reference());
    }

    testing::FakeTextureStore textures;
    testing::FakeRepaint repaint;
    HeldLoads held;
    ShownReference shown;
    Instant now = Instant(std::chrono::hours(5));
};

TEST_F(ShownReferenceTest, CurrentLoadResults) {
    struct Case {
        const char* name;
        // What the loader sends; nothing: the sender goes without a message.
        std::optional<ReferenceLoadResult> message;
        // Sent by the load of another key that the pending one replaced, not by the pending load.
        bool from_replaced_load;
        bool shows_image, failed, prefetch_next, texture_stays, pending_stays;
    };
    const Case cases[] = {
        {"image of the pending key", image_of(KEY_B), false, true, false, true, true, true},
        {"image of another key", image_of(KEY_C), false, false, false, true, true, true},
        {"failure of the pending load", Error{"bad data"}, false, false, true, false, false, false},
        {"failure of a replaced load", Error{"bad data"}, true, false, false, false, true, true},
        {"sender gone", std::nullopt, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        shown.clear();
        held.requests.clear();
        if (c.from_replaced_load) {
            ASSERT_TRUE(shown.request("/refs/c.jpg", KEY_C, 1024, now, held.launcher()));
        }
        show_then_request(KEY_A, KEY_B);
        if (c.message) {
            const bool taken = held.requests.front().tx.send(*c.message);
            ASSERT_EQ(taken, !c.from_replaced_load) << c.name;
        } else {
            held.requests.clear();
        }

        ReferencePollResult taken = shown.poll(now);
        EXPECT_EQ(taken.loaded.has_value(), c.shows_image) << c.name;
        if (taken.loaded) {
            EXPECT_EQ(taken.loaded->key, KEY_B) << c.name;
        }
        EXPECT_EQ(taken.failed.has_value(), c.failed) << c.name;
        if (taken.failed) {
            EXPECT_EQ(*taken.failed, "bad data") << c.name;
        }
        EXPECT_EQ(taken.prefetch_next, c.prefetch_next) << c.name;
        EXPECT_EQ(shown.reference_texture().has_value(), c.texture_stays) << c.name;
        EXPECT_EQ(shown.shown_reference_key() == KEY_A, c.texture_stays) << c.name;
        EXPECT_EQ(shown.pending_reference_key() == KEY_B, c.pending_stays) << c.name;
        // The croquis timer goes on past an entry whose loader thread failed, as past a failed Small copy.
        EXPECT_EQ(shown.failed(KEY_B), c.failed) << c.name;
    }
    // A stale image keeps its receiver; the next poll finds the sender gone and ends the load.
    shown.clear();
    held.requests.clear();
    show_then_request(KEY_A, KEY_B);
    held.requests.back().tx.send(image_of(KEY_C));
    held.requests.clear();
    shown.poll(now);
    EXPECT_EQ(shown.pending_reference_key(), KEY_B);
    shown.poll(now);
    EXPECT_FALSE(shown.pending_reference_key());
}

TEST_F(ShownReferenceTest, PrefetchResults) {
    struct Case {
        const char* name;
        std::optional<ReferenceLoadResult> message; // nothing: the sender goes without a message
        bool held_after;
        std::uint8_t held_marker;
    };
    const Case cases[] = {
        {"image of the prefetch key replaces the held one", image_of(KEY_C, 9), true, 9},
        {"image of another key is dropped", image_of(KEY_A, 9), true, 1},
        {"failure drops the held image", Error{"bad"}, false, 0},
        {"sender gone drops the held image", std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        shown.clear();
        held.requests.clear();
        hold_prefetched(KEY_B, 1);
        start_prefetch(KEY_C);
        ASSERT_EQ(shown.prefetch_key(), KEY_C) << c.name;
        if (c.message) {
            ASSERT_TRUE(held.requests.back().tx.send(*c.message)) << c.name;
        } else {
            held.requests.pop_back();
        }
        shown.poll(now);
        ASSERT_EQ(shown.prefetched_reference().has_value(), c.held_after) << c.name;
        if (c.held_after) {
            EXPECT_EQ(shown.prefetched_reference()->pixels[0], c.held_marker) << c.name;
        }
        EXPECT_FALSE(shown.prefetch_key()) << c.name;
    }
    // Nothing sent yet: the prefetch stays.
    start_prefetch(KEY_A);
    shown.poll(now);
    EXPECT_EQ(shown.prefetch_key(), KEY_A);
}

TEST_F(ShownReferenceTest, PrefetchSkipsWhatIsShownLoadingOrHeld) {
    show_then_request(KEY_A, KEY_B);
    const std::size_t launched = held.requests.size();
    start_prefetch(KEY_A); // shown
    start_prefetch(KEY_B); // pending
    EXPECT_EQ(held.requests.size(), launched);
    hold_prefetched(KEY_C);
    const std::size_t with_held = held.requests.size();
    start_prefetch(KEY_C); // held
    EXPECT_EQ(held.requests.size(), with_held);
    EXPECT_TRUE(shown.take_prefetched(KEY_C));
    EXPECT_FALSE(shown.prefetched_reference());
    EXPECT_FALSE(shown.take_prefetched(KEY_C));
}

// The failure that lets the croquis timer go on lasts until the key shows.
TEST_F(ShownReferenceTest, AFailureIsForgottenWhenTheKeyShows) {
    shown.show(texture(), KEY_B);
    shown.fail_on_ui_thread(KEY_A, now);
    EXPECT_TRUE(shown.failed(KEY_A));
    EXPECT_FALSE(shown.failed(KEY_B));
    EXPECT_FALSE(shown.reference_texture());
    EXPECT_FALSE(shown.shown_reference_key());

    shown.show(texture(), KEY_A);
    EXPECT_FALSE(shown.failed(KEY_A)) << "shown since: the timer must wait for it again next time";
    (void)shown.leave_for_next_pose(); // the carried prefetch is not the point here
    EXPECT_FALSE(shown.failed(KEY_A));
}

// The UI thread's decode stands for the loader thread of the same key: its late image must not show
// the reference the failure just took away, and a new load must not wait for it.
TEST_F(ShownReferenceTest, AFailureOnTheUiThreadEndsTheRunningLoad) {
    ASSERT_TRUE(shown.request("/refs/a.jpg", KEY_A, 1024, now, held.launcher()));
    shown.fail_on_ui_thread(KEY_A, now);
    EXPECT_FALSE(shown.pending_reference_key());
    EXPECT_FALSE(held.requests.back().tx.send(image_of(KEY_A))) << "the loader's receiver is gone";
    EXPECT_FALSE(shown.poll(now).loaded);

    now += FIRST_RETRY_WAIT;
    ASSERT_TRUE(shown.request("/refs/a.jpg", KEY_A, 1024, now, held.launcher()));
    EXPECT_EQ(held.requests.size(), 2u) << "the retry starts a loader of its own";
}

TEST_F(ShownReferenceTest, TheReloadAfterTheSessionEndIsQuietOnce) {
    shown.show(texture(), KEY_A);
    shown.end_session(KEY_A);
    EXPECT_FALSE(shown.reference_texture());
    EXPECT_FALSE(shown.show(texture(), KEY_A)) << "the reload of the end's reference";
    EXPECT_TRUE(shown.show(texture(), KEY_A)) << "quiet only once";

    shown.end_session(KEY_A);
    EXPECT_TRUE(shown.show(texture(), KEY_B)) << "another reference announces itself";
    EXPECT_TRUE(shown.show(texture(), KEY_A));

    // A reference chosen after the end (every choice clears) announces itself, the end's one too.
    shown.end_session(KEY_A);
    shown.clear();
    EXPECT_TRUE(shown.show(texture(), KEY_A));
}

TEST_F(ShownReferenceTest, AFailedLoadIsRetriedAtAGrowingPace) {
    auto fail_pending_load = [&] {
        ASSERT_TRUE(shown.request("/refs/a.jpg", KEY_A, 1024, now, held.launcher()));
        held.requests.back().tx.send(Error{"truncated"});
        ASSERT_TRUE(shown.poll(now).failed);
    };
    EXPECT_TRUE(shown.load_due(KEY_A, now, repaint));
    EXPECT_TRUE(repaint.requests.empty());

    fail_pending_load();
    Millis wait = FIRST_RETRY_WAIT;
    for (int failures = 1; failures <= 8; ++failures) {
        repaint.requests.clear();
        EXPECT_FALSE(shown.load_due(KEY_A, now, repaint)) << failures;
        EXPECT_TRUE(shown.load_due(KEY_B, now, repaint)) << "another key loads at once";
        now += wait - Millis(1);
        EXPECT_FALSE(shown.load_due(KEY_A, now, repaint)) << failures;
        if (wait < LONGEST_RETRY_WAIT) {
            // While the waits grow, a waiting retry asks for its own frame.
            ASSERT_EQ(repaint.requests.size(), 2u) << failures;
            EXPECT_EQ(repaint.requests[0], wait) << failures;
            EXPECT_EQ(repaint.requests[1], Millis(1)) << failures;
        } else {
            // Taken for broken: loaded again with a frame drawn for another reason.
            EXPECT_TRUE(repaint.requests.empty()) << failures;
        }
        now += Millis(1);
        EXPECT_TRUE(shown.load_due(KEY_A, now, repaint)) << failures;
        fail_pending_load();
        wait = std::min(wait * 2, LONGEST_RETRY_WAIT);
    }
    EXPECT_EQ(wait, LONGEST_RETRY_WAIT);

    // Showing the key, or a fresh start, forgets the failures.
    shown.show(texture(), KEY_A);
    EXPECT_TRUE(shown.load_due(KEY_A, now, repaint));
    fail_pending_load();
    shown.clear();
    EXPECT_TRUE(shown.load_due(KEY_A, now, repaint));
    shown.fail_on_ui_thread(KEY_A, now);
    EXPECT_FALSE(shown.load_due(KEY_A, now, repaint)) << "a failure on the UI thread waits as well";
    now += FIRST_RETRY_WAIT;
    EXPECT_TRUE(shown.load_due(KEY_A, now, repaint));
}

TEST_F(ShownReferenceTest, ARunningLoadIsNotStartedTwiceAndANewOneAbandonsTheOld) {
    ASSERT_TRUE(shown.request("/refs/a.jpg", KEY_A, 1024, now, held.launcher()));
    ASSERT_TRUE(shown.request("/refs/a.jpg", KEY_A, 1024, now, held.launcher()));
    ASSERT_EQ(held.requests.size(), 1u);
    EXPECT_EQ(held.requests[0].max_dim, 1024u);
    EXPECT_EQ(held.requests[0].key, KEY_A);

    ASSERT_TRUE(shown.request("/refs/b.jpg", KEY_B, 1024, now, held.launcher()));
    ASSERT_EQ(held.requests.size(), 2u);
    EXPECT_FALSE(held.requests[0].tx.send(image_of(KEY_A))) << "the older load's receiver is gone";
    EXPECT_EQ(shown.pending_reference_key(), KEY_B);
    shown.forget_pending();
    EXPECT_FALSE(shown.pending_reference_key());
    EXPECT_FALSE(held.requests[1].tx.send(image_of(KEY_B)));
}

// A system that refuses a thread must not make every frame try again.
TEST_F(ShownReferenceTest, ARefusedThreadCountsAsAFailure) {
    held.accept = false;
    EXPECT_FALSE(shown.request("/refs/a.jpg", KEY_A, 1024, now, held.launcher()));
    EXPECT_FALSE(shown.pending_reference_key());
    EXPECT_FALSE(shown.load_due(KEY_A, now, repaint));

    start_prefetch(KEY_B);
    EXPECT_FALSE(shown.prefetch_key());
    held.accept = true;
    start_prefetch(KEY_B);
    EXPECT_TRUE(held.requests.empty()) << "a prefetch that failed is not fetched again";
}

TEST_F(ShownReferenceTest, AFailedPrefetchIsNotFetchedAgainUntilAFreshStart) {
    start_prefetch(KEY_B);
    held.requests.back().tx.send(Error{"truncated"});
    shown.poll(now);
    start_prefetch(KEY_B);
    EXPECT_EQ(held.requests.size(), 1u);
    start_prefetch(KEY_C);
    EXPECT_EQ(held.requests.size(), 2u) << "another key is fetched";

    shown.clear();
    start_prefetch(KEY_B);
    EXPECT_EQ(held.requests.size(), 3u);
}

// A prefetch that failed (the file was still being written) and whose key then showed as the current
// reference is fetched again when it is the next entry once more.
TEST_F(ShownReferenceTest, AKeyThatShowedIsPrefetchedAgainAfterItsPrefetchFailed) {
    start_prefetch(KEY_B);
    held.requests.back().tx.send(Error{"truncated"});
    shown.poll(now);
    shown.show(texture(), KEY_B);
    shown.show(texture(), KEY_A);
    start_prefetch(KEY_B);
    EXPECT_EQ(held.requests.size(), 2u);
    EXPECT_EQ(shown.prefetch_key(), KEY_B);
}

TEST_F(ShownReferenceTest, ThePrefetchIsCarriedOverAPoseEnd) {
    show_then_request(KEY_A, KEY_A);
    hold_prefetched(KEY_B, 3);
    start_prefetch(KEY_C);

    CarriedPrefetch carried = shown.leave_for_next_pose();
    EXPECT_FALSE(shown.reference_texture());
    EXPECT_FALSE(shown.shown_reference_key());
    EXPECT_FALSE(shown.pending_reference_key());
    // The new frame's pairing selects a position on the way, which clears.
    shown.clear();
    shown.take_back(std::move(carried));
    ASSERT_TRUE(shown.prefetched_reference());
    EXPECT_EQ(shown.prefetched_reference()->pixels[0], 3);
    EXPECT_EQ(shown.prefetch_key(), KEY_C);
    // The carried prefetch's receiver still takes up its result.
    ASSERT_TRUE(held.requests.back().tx.send(image_of(KEY_C, 4)));
    shown.poll(now);
    EXPECT_EQ(shown.prefetched_reference()->key, KEY_C);

    // Not taken back: the carried prefetch is dropped with its receiver.
    start_prefetch(KEY_A);
    {
        CarriedPrefetch dropped = shown.leave_for_next_pose();
    }
    EXPECT_FALSE(shown.prefetched_reference());
    EXPECT_FALSE(shown.prefetch_key());
    EXPECT_FALSE(held.requests.back().tx.send(image_of(KEY_A)));
}

TEST_F(ShownReferenceTest, ClearDropsEverything) {
    show_then_request(KEY_A, KEY_B);
    hold_prefetched(KEY_C);
    start_prefetch(KEY_A + "x");
    shown.clear();
    EXPECT_FALSE(shown.reference_texture() || shown.shown_reference_key() || shown.pending_reference_key() || shown.prefetch_key() ||
                 shown.prefetched_reference());
    for (const ReferenceLoadRequest& request : held.requests)
        EXPECT_FALSE(request.tx.send(image_of(request.key))) << request.key;
}

} // namespace
} // namespace tindrel
