/*
 * Drives the loading of reference images through poll_background_jobs, one call at a time, and
 * checks what is shown, pending, held as a prefetch or reported in the status. Each test sets a
 * list of paths, an order and a position on the session, then polls. Results come from image files
 * written to a temporary folder and decoded for real, or from channels whose sending ends the test
 * keeps, so that a chosen message arrives at a chosen moment. Textures, clock and repaint requests
 * are fakes that the tests read and move, and a counter of started threads, read before a poll and
 * compared after it, tells whether the poll launched any.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/codecs.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;
using testing::UiHarness;

constexpr Rgb RED{220, 20, 20};
constexpr Rgb GREEN{20, 200, 40};
constexpr Rgb BLUE{30, 40, 210};

// The margin of 10 per channel absorbs JPEG loss: for BLUE, a red value from 20 to 40 passes. The
// three test colours differ by far more than that in at least one channel, so a match picks out
// one of them. Alpha is not compared, and pixel must point to at least three bytes.
bool near(const std::uint8_t* pixel, Rgb colour) {
    return std::abs(pixel[0] - colour.r) <= 10 && std::abs(pixel[1] - colour.g) <= 10 &&
           std::abs(pixel[2] - colour.b) <= 10;
}

// The app lives as long as ui, so app is a plain pointer that is valid only after SetUp. Because
// held is declared after ui, it is destroyed first.
class ReferenceLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = &ui.start();
        // The sequential mode fixes the wording of the status, such as "Showing 1/3"; a random
        // order words it differently.
        app->reference_order_mode = ReferenceOrderMode::Sequential;
        refs = ui.dir->path() / "refs";
        fs::create_directories(refs);
    }
    void TearDown() override {
        // Drop every receiver first so late results go nowhere, then let the threads finish their files.
        clear_shown_reference(*app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    // The order holds indices into paths and the position is an index into the order: with order
    // {0, 1, 2} and position 1, the second path is current. Nothing is checked here, so tests can
    // also set an empty order or indices past the end.
    void set_list(std::vector<fs::path> paths, std::vector<std::uint64_t> order, std::uint64_t position = 0) {
        ReferenceSessionTestHook::set_paths(app->session, std::move(paths));
        ReferenceSessionTestHook::set_order(app->session, std::move(order));
        ReferenceSessionTestHook::set_position(app->session, position);
    }
    // A finished loader thread changes nothing in the app until a poll on this thread takes its
    // message, so every attempt polls before it looks at the condition.
    bool poll_until(const std::function<bool()>& condition) {
        return testing::wait_until([&] {
            poll_background_jobs(*app);
            return condition();
        });
    }
    std::uint8_t pixel_data[16] = {};
    // Puts a texture on show under a chosen key without any load. Keys have the form path, bar,
    // size limit, and the limit is 1024 unless a test changes it.
    void show_fake(const std::string& key) {
        held.show(app->shown_reference, ui.fakes.textures, key);
    }

    UiHarness ui;
    testing::HeldLoads held;
    AppState* app = nullptr;
    fs::path refs;
};

TEST_F(ReferenceLoadingTest, NoCurrentEntryClearsAndLoadsNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> order;
        std::uint64_t position;
    };
    // An entry can be missing in three ways: there is no order at all, position 1 lies past an
    // order of one, or the order names index 5 in a list of one path.
    const Case cases[] = {
        {"empty order", {}, 0},
        {"position past the end", {0}, 1},
        {"entry past the list", {5}, 0},
    };
    for (const Case& c : cases) {
        set_list({refs / "a.png"}, c.order, c.position);
        // The shown image, the held prefetch and the running prefetch are all filled first;
        // otherwise the checks for empty fields would pass without the poll clearing anything.
        show_fake("x|1024");
        held.hold_prefetched(app->shown_reference, "y|1024");
        held.start_prefetch(app->shown_reference, "z|1024");
        const std::uint64_t started = reference_threads_started();
        poll_background_jobs(*app);
        EXPECT_FALSE(app->shown_reference.reference_texture()) << c.name;
        EXPECT_FALSE(app->shown_reference.shown_reference_key() || app->shown_reference.prefetch_key() || app->shown_reference.prefetched_reference() ||
                     app->shown_reference.pending_reference_key())
            << c.name;
        EXPECT_EQ(reference_threads_started(), started) << c.name;
        EXPECT_FALSE(is_current_reference_shown(*app)) << c.name;
        EXPECT_FALSE(current_reference_has_small_copy(*app)) << c.name;
    }
}

TEST_F(ReferenceLoadingTest, SmallCopyShowsInTheFirstCallThenThePrefetchIsUsed) {
    // The Small copy is blue while its source is red, so the texture tells which file was decoded.
    testing::write_png(refs / "a.png", 40, 30, RED);
    testing::write_jpeg(refs / "Small" / "a.jpg", 40, 30, BLUE);
    testing::write_png(refs / "b.png", 20, 10, GREEN);
    testing::write_png(refs / "c.png", 20, 10, RED);
    set_list({refs / "a.png", refs / "b.png", refs / "c.png"}, {0, 1, 2});
    app->timer.wait_for_build(); // the timer stands still, waiting

    // A single poll has to be enough here: with a Small copy present the decode happens inside the
    // call, so there is no waiting before the checks.
    poll_background_jobs(*app);
    const auto* shown = ui.fakes.textures.find("reference-" + (refs / "a.png").string());
    ASSERT_NE(shown, nullptr) << app->status_message;
    // The limit of 1024 only shrinks, so a 40 by 30 image keeps its size.
    EXPECT_EQ(shown->width, 40u);
    EXPECT_EQ(shown->height, 30u);
    EXPECT_TRUE(near(shown->rgba.data(), BLUE));
    // The key names the listed source although the pixels came from the Small copy.
    EXPECT_EQ(app->shown_reference.shown_reference_key(), (refs / "a.png").string() + "|1024");
    EXPECT_TRUE(is_current_reference_shown(*app));
    EXPECT_TRUE(current_reference_has_small_copy(*app));
    EXPECT_EQ(app->status_message, "Loaded. Showing 1/3.");
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_EQ(app->timer.next_phase(), TimerPhase::None);
    EXPECT_EQ(app->loaded_badge_until, ui.fakes.clock.mono + LOADED_BADGE_DURATION);
    EXPECT_FALSE(app->shown_reference.pending_reference_key());
    // The poll that shows an entry also starts the prefetch of the one after it.
    EXPECT_EQ(app->shown_reference.prefetch_key(), (refs / "b.png").string() + "|1024");

    // On arrival the prefetch moves from running to held, which is why its key is empty
    // afterwards.
    ASSERT_TRUE(poll_until([&] { return app->shown_reference.prefetched_reference().has_value(); }));
    EXPECT_FALSE(app->shown_reference.prefetch_key());

    // A pose end advances by one and drops only the shown and pending fields.
    ReferenceSessionTestHook::set_position(app->session, 1);
    // The prefetch is carried out of the state and put back, as happens across a change of pose.
    // If it were lost on the way, the poll below would need a loader thread for b.png and could
    // not show it at once.
    CarriedPrefetch carried = app->shown_reference.leave_for_next_pose();
    app->shown_reference.take_back(std::move(carried));
    const std::uint64_t started = reference_threads_started();
    poll_background_jobs(*app);
    shown = ui.fakes.textures.find("reference-" + (refs / "b.png").string());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(near(shown->rgba.data(), GREEN));
    EXPECT_FALSE(app->shown_reference.prefetched_reference());
    EXPECT_FALSE(app->shown_reference.pending_reference_key()); // shown without a loader thread of its own
    EXPECT_EQ(app->status_message, "Loaded. Showing 2/3.");
    // Only the prefetch of the following entry started.
    EXPECT_EQ(reference_threads_started(), started + 1);
    EXPECT_EQ(app->shown_reference.prefetch_key(), (refs / "c.png").string() + "|1024");
}

// The decode on the UI thread shows at once; the cache file of that miss is written beside it by a
// thread of its own, and holds the image that was shown.
TEST_F(ReferenceLoadingTest, TheCacheFileOfASynchronousLoadIsWrittenOffTheUiThread) {
    testing::write_jpeg(refs / "Small" / "a.jpg", 40, 30, BLUE);
    testing::write_png(refs / "a.png", 40, 30, RED);
    set_list({refs / "a.png"}, {0});
    // The cache path is built from the file that was decoded, here the Small copy, and the size
    // limit, not from the listed source.
    const fs::path cached = reference_cache_path(refs / "Small" / "a.jpg", 1024);
    poll_background_jobs(*app);
    ASSERT_TRUE(is_current_reference_shown(*app)) << app->status_message;
    // The writing thread may still be busy when the poll returns, so the file can be looked for
    // only after this wait.
    ASSERT_TRUE(testing::wait_for_reference_threads());
    ASSERT_TRUE(fs::exists(cached));
    auto hit = decode_image_file(cached);
    ASSERT_TRUE(hit.ok());
    const RgbaImage& image = *hit;
    const auto* shown = ui.fakes.textures.find("reference-" + (refs / "a.png").string());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(image.width, 40u);
    EXPECT_EQ(image.height, 30u);
    // The comparison is exact and not within a margin, so the cache format has to keep every pixel
    // byte unchanged.
    EXPECT_EQ(image.pixels, shown->rgba);
}

// A system that refuses threads loses nothing for good: a refused loader is a failed load that the
// status tells of and that is tried again, and the cache file of a decode on the UI thread is written
// there instead.
TEST_F(ReferenceLoadingTest, RefusedThreads) {
    // The two entries take different paths: a.png has no Small copy and needs a loader thread,
    // while b.png has one and is decoded on the UI thread.
    testing::write_png(refs / "a.png", 12, 8, GREEN);
    testing::write_jpeg(refs / "Small" / "b.jpg", 40, 30, BLUE);
    testing::write_png(refs / "b.png", 40, 30, RED);
    const std::uint64_t started = reference_threads_started();
    {
        // Threads are refused until this object goes out of scope, so the retry after the block
        // can start one.
        testing::RefusedThreads refused;
        set_list({refs / "b.png"}, {0});
        const fs::path cached = reference_cache_path(refs / "Small" / "b.jpg", 1024);
        poll_background_jobs(*app);
        ASSERT_TRUE(is_current_reference_shown(*app)) << app->status_message;
        // No wait for threads stands between the poll and this check: the file must already exist
        // when the poll returns.
        ASSERT_TRUE(fs::exists(cached)) << "written on the UI thread";
        auto hit = decode_image_file(cached);
        ASSERT_TRUE(hit.ok()) << hit.error();
        EXPECT_EQ(hit->width, 40u);

        clear_shown_reference(*app);
        set_list({refs / "a.png"}, {0});
        poll_background_jobs(*app);
        EXPECT_EQ(app->status_message, "Reference load failed: could not start a loader thread");
        EXPECT_FALSE(app->shown_reference.pending_reference_key());
        EXPECT_FALSE(app->shown_reference.reference_texture());
        // A refused start does not count as a started thread.
        EXPECT_EQ(reference_threads_started(), started);
    }
    // The refused load is tried again once its wait is over.
    poll_background_jobs(*app);
    // The fake clock has not moved since the failure, so this poll falls inside the wait and must
    // not try again.
    EXPECT_EQ(reference_threads_started(), started) << "not before its wait";
    ui.fakes.clock.advance(FIRST_RETRY_WAIT);
    ASSERT_TRUE(poll_until([&] { return is_current_reference_shown(*app); })) << app->status_message;
    EXPECT_EQ(reference_threads_started(), started + 1);
}

// The first poll only starts the thread and records the pending key. The image appears in a later
// poll, once the thread has sent its result.
TEST_F(ReferenceLoadingTest, WithoutSmallCopyOneLoaderThreadLoadsIt) {
    testing::write_png(refs / "a.png", 12, 8, GREEN);
    set_list({refs / "a.png"}, {0});
    const std::uint64_t started = reference_threads_started();
    poll_background_jobs(*app);
    EXPECT_EQ(reference_threads_started(), started + 1);
    EXPECT_EQ(app->shown_reference.pending_reference_key(), (refs / "a.png").string() + "|1024");
    EXPECT_FALSE(current_reference_has_small_copy(*app));

    ASSERT_TRUE(poll_until([&] { return is_current_reference_shown(*app); })) << app->status_message;
    EXPECT_EQ(reference_threads_started(), started + 1); // later calls found the load running
    const auto* shown = ui.fakes.textures.find("reference-" + (refs / "a.png").string());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(near(shown->rgba.data(), GREEN));
    EXPECT_FALSE(app->shown_reference.pending_reference_key());
    EXPECT_EQ(app->status_message, "Loaded. Showing 1/1.");
}

TEST_F(ReferenceLoadingTest, CurrentLoadResults) {
    // The entry's file does not exist, so only the injected results can show anything.
    const fs::path a = refs / "missing.png";
    // The injected messages must carry exactly the key that the poll works out for the entry; with
    // another key they would be dropped as stale.
    const std::string key = reference_key(a, 1024);
    set_list({a}, {0});

    struct Case {
        const char* name;
        bool timer_running;
        ReferenceLoadResult message;
        bool shown;
        const char* status;
        bool waiting_after;
    };
    std::vector<Case> cases;
    // The buffer holds 2 * 3 * 4 = 24 bytes: width 2, height 3 and four bytes per pixel. A buffer
    // of another length would be turned into a failed load.
    cases.push_back({"loaded, timer idle", false, LoadedReference{key, a, std::vector<std::uint8_t>(2 * 3 * 4, 9), 2, 3},
                     true, "Loaded. Showing 1/1.", false});
    cases.push_back({"loaded, timer running", true,
                     LoadedReference{key, a, std::vector<std::uint8_t>(2 * 3 * 4, 9), 2, 3}, true,
                     "Loaded. Showing 1/1.", true});
    cases.push_back({"failed", true, Error{"boom"}, false, "Reference load failed: boom", true});
    for (Case& c : cases) {
        // All cases share one app, so each starts from a cleared state.
        clear_shown_reference(*app);
        // With another texture on show, the failed case proves that a failure takes the old image
        // away and does not leave it standing.
        show_fake("other|1024");
        app->status_message = "before";
        app->timer.stop(app->now(), 3);
        if (c.timer_running)
            (void)app->timer.start(app->now(), 3); // waits for the interval's reference
        else
            app->timer.wait_for_build();
        // A pending load under the entry's own key keeps the poll from starting a thread for the
        // missing file. The message is sent before the poll, so one call is enough to take it.
        held.start_load(app->shown_reference, key);
        held.requests.back().tx.send(std::move(c.message));
        poll_background_jobs(*app);
        EXPECT_EQ(is_current_reference_shown(*app), c.shown) << c.name;
        if (!c.shown) {
            EXPECT_FALSE(app->shown_reference.reference_texture()) << c.name;
            EXPECT_FALSE(app->shown_reference.shown_reference_key()) << c.name;
        } else {
            EXPECT_NE(ui.fakes.textures.find("reference-" + a.string()), nullptr) << c.name;
        }
        EXPECT_EQ(app->status_message, c.status) << c.name;
        // A loader thread's failure leaves the timer's wait alone; showing ends it only while idle.
        EXPECT_EQ(app->timer.waiting_for_reference(), c.waiting_after) << c.name;
        EXPECT_EQ(app->timer.next_phase(), c.waiting_after ? TimerPhase::Interval : TimerPhase::None) << c.name;
    }
    app->timer.stop(app->now(), 3);
}

TEST_F(ReferenceLoadingTest, StaleLoaderResultsAreNotShown) {
    const fs::path a = refs / "missing.png";
    const std::string key = reference_key(a, 1024);
    set_list({a}, {0});

    held.start_load(app->shown_reference, key);
    // The message arrives on the channel of the pending load but names another key, so it must be
    // discarded without creating a texture.
    held.requests.back().tx.send(LoadedReference{"elsewhere|1024", "/elsewhere", {1, 2, 3, 4}, 1, 1});
    const std::uint64_t started = reference_threads_started();
    poll_background_jobs(*app);
    EXPECT_FALSE(app->shown_reference.reference_texture());
    EXPECT_EQ(ui.fakes.textures.created, 0);
    EXPECT_EQ(app->shown_reference.pending_reference_key(), key); // kept until its sender is found gone
    EXPECT_EQ(reference_threads_started(), started);

    // Destroying the requests destroys the sender, and the next poll then finds the channel
    // disconnected.
    held.requests.clear();
    poll_background_jobs(*app);
    // The gone sender cleared the pending load, so a new one started for the entry.
    EXPECT_EQ(reference_threads_started(), started + 1);
    EXPECT_EQ(app->shown_reference.pending_reference_key(), key);

    // A failure of a load that another one replaced changes no status.
    app->shown_reference.forget_pending();
    // The thread started above reads a file that does not exist. Its pending load has just been
    // forgotten, so its failure cannot reach the status checked below.
    held.requests.clear();
    held.start_load(app->shown_reference, "elsewhere|1024");
    // Starting a second load replaces the receiver of the first, which is why the send on the
    // first channel returns false.
    held.start_load(app->shown_reference, key);
    app->status_message = "before";
    EXPECT_FALSE(held.requests.front().tx.send(Error{"boom"}));
    poll_background_jobs(*app);
    EXPECT_EQ(app->status_message, "before");
}

TEST_F(ReferenceLoadingTest, PrefetchResults) {
    const fs::path a = refs / "a-missing.png";
    const fs::path b = refs / "b-missing.png";
    const std::string key_a = reference_key(a, 1024);
    const std::string key_b = reference_key(b, 1024);
    set_list({a, b}, {0, 1});

    enum class Send { Nothing, LoadedNext, LoadedOther, Failed, Gone };
    struct Case {
        const char* name;
        // This is what happens to the channel of the next entry's prefetch before the poll; Gone
        // destroys the sender without a message.
        Send send;
        bool held_after;
        // The string is empty where nothing is held afterwards, and it is not read in those cases.
        const char* held_marker; // first pixel byte of the held image
        bool fetching_after;
        bool new_thread;
    };
    // An image of another entry is held (marker 1) while the next entry's prefetch runs.
    const Case cases[] = {
        {"nothing yet", Send::Nothing, true, "\x01", true, false},
        {"loaded for the prefetch key", Send::LoadedNext, true, "\x02", false, false},
        // The next entry is neither held nor on its way, so it is fetched again.
        {"loaded for another key", Send::LoadedOther, true, "\x01", true, true},
        // A failed prefetch is not fetched again: the entry loads as the current one when it comes.
        {"failed", Send::Failed, false, "", false, false},
        {"sender gone", Send::Gone, false, "", false, false},
    };
    for (const Case& c : cases) {
        clear_shown_reference(*app);
        held.requests.clear();
        // The current entry already counts as shown, so the poll does not load it and any thread
        // it starts must be a prefetch.
        show_fake(key_a);
        // This image has to be sent and polled into the held place before the prefetch of key_b
        // starts, since only one prefetch runs at a time.
        held.start_prefetch(app->shown_reference, "c|1024");
        held.requests.back().tx.send(LoadedReference{"c|1024", "/c", {1, 0, 0, 0}, 1, 1});
        app->shown_reference.poll(ui.fakes.clock.mono);
        held.start_prefetch(app->shown_reference, key_b);
        // This refers to an element of held.requests, so it must not be used after the Gone case
        // has popped that element.
        Sender<ReferenceLoadResult>& tx = held.requests.back().tx;
        switch (c.send) {
        case Send::Nothing: break;
        case Send::LoadedNext: tx.send(LoadedReference{key_b, b, {2, 0, 0, 0}, 1, 1}); break;
        case Send::LoadedOther: tx.send(LoadedReference{"other|1024", "/other", {3, 0, 0, 0}, 1, 1}); break;
        case Send::Failed: tx.send(Error{"boom"}); break;
        case Send::Gone: held.requests.pop_back(); break;
        }
        const std::uint64_t started = reference_threads_started();
        poll_background_jobs(*app);
        ASSERT_EQ(app->shown_reference.prefetched_reference().has_value(), c.held_after) << c.name;
        if (c.held_after) {
            // Markers tell the images apart: 1 was held before, 2 belongs to the next entry and 3
            // to an unrelated key. Marker 3 never appears, because a result for another key does
            // not replace the held image.
            EXPECT_EQ(app->shown_reference.prefetched_reference()->pixels[0], c.held_marker[0]) << c.name;
        }
        EXPECT_EQ(app->shown_reference.prefetch_key().has_value(), c.fetching_after) << c.name;
        EXPECT_EQ(reference_threads_started(), started + (c.new_thread ? 1 : 0)) << c.name;
        EXPECT_TRUE(is_current_reference_shown(*app)) << c.name;
    }
}

TEST_F(ReferenceLoadingTest, CorruptSourceFailsAfterItsThreadReports) {
    testing::write_bytes(refs / "bad.png", "this is not a picture");
    set_list({refs / "bad.png"}, {0});
    (void)app->timer.start(app->now(), 3);
    // Calling rfind with position 0 tests whether the status starts with the prefix. The rest is
    // the decoder's reason, which is checked only for not being empty.
    ASSERT_TRUE(poll_until([&] { return app->status_message.rfind("Reference load failed: ", 0) == 0; }));
    EXPECT_GT(app->status_message.size(), std::string("Reference load failed: ").size());
    EXPECT_FALSE(app->shown_reference.reference_texture());
    // A failure reported by a loader thread keeps the timer waiting, unlike a failed decode on the
    // UI thread.
    EXPECT_TRUE(app->timer.waiting_for_reference());
    // The entry is loaded again, after a wait that asks for its own frame.
    EXPECT_FALSE(app->shown_reference.pending_reference_key());
    // Earlier polls have asked for repaints too, so the list is emptied to make its last entry
    // belong to the next poll.
    ui.fakes.repaint.requests.clear();
    poll_background_jobs(*app);
    EXPECT_FALSE(app->shown_reference.pending_reference_key());
    ASSERT_FALSE(ui.fakes.repaint.requests.empty());
    // No time has passed on the fake clock since the failure, so the whole wait is still left.
    // Without this request an idle window might draw no frame at the moment the retry is due.
    EXPECT_EQ(ui.fakes.repaint.requests.back(), FIRST_RETRY_WAIT);
    ui.fakes.clock.advance(FIRST_RETRY_WAIT);
    poll_background_jobs(*app);
    EXPECT_EQ(app->shown_reference.pending_reference_key(), reference_key(refs / "bad.png", 1024));
    app->timer.stop(app->now(), 3);
}

TEST_F(ReferenceLoadingTest, CorruptSmallCopyFailsOnTheUiThread) {
    testing::write_png(refs / "a.png", 8, 8, RED);
    testing::write_bytes(refs / "Small" / "a.jpg", "not a jpeg");
    set_list({refs / "a.png"}, {0});
    (void)app->timer.start(app->now(), 3);
    // An old image is on show so that the failure can be seen to remove both the texture and its
    // key.
    show_fake("old|1024");
    const std::uint64_t started = reference_threads_started();
    poll_background_jobs(*app);
    EXPECT_EQ(app->status_message.rfind("Reference load failed: ", 0), 0u) << app->status_message;
    EXPECT_FALSE(app->shown_reference.reference_texture());
    EXPECT_FALSE(app->shown_reference.shown_reference_key());
    EXPECT_FALSE(app->timer.waiting_for_reference()); // the synchronous failure ends the timer's wait
    // A loader thread would decode the same Small copy: none starts, and the decode waits for its retry.
    EXPECT_EQ(reference_threads_started(), started);
    EXPECT_FALSE(app->shown_reference.pending_reference_key());
    // An emptied status reveals a new attempt: it stays empty while the retry waits and is filled
    // again once the decode has been repeated.
    app->status_message.clear();
    poll_background_jobs(*app);
    EXPECT_EQ(app->status_message, "");
    ui.fakes.clock.advance(FIRST_RETRY_WAIT);
    poll_background_jobs(*app);
    EXPECT_EQ(app->status_message.rfind("Reference load failed: ", 0), 0u) << "decoded again";
    app->timer.stop(app->now(), 3);
}

TEST_F(ReferenceLoadingTest, StatusCountsListedImages) {
    struct Case {
        std::size_t listed;
        std::uint64_t position;
        ReferenceOrderMode mode;
        Language language;
        const char* status;
    };
    // The number shown is the position plus one and the total is the number of listed paths.
    // Position 24 in a list of 20 therefore gives 25/20: the number is neither wrapped nor cut
    // off.
    const Case cases[] = {
        {50, 2, ReferenceOrderMode::Sequential, Language::English, "Loaded. Showing 3/50."},
        {20, 24, ReferenceOrderMode::Sequential, Language::English, "Loaded. Showing 25/20."},
        {50, 2, ReferenceOrderMode::Random, Language::English, "Loaded. Showing a random image (3/50)."},
        {50, 2, ReferenceOrderMode::Sequential, Language::Japanese, "読み込み完了。3 / 50 を表示中。"},
        {50, 2, ReferenceOrderMode::Random, Language::Japanese, "読み込み完了。ランダムの1枚を表示中 (3/50)。"},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> paths;
        for (std::size_t i = 0; i < c.listed; ++i) paths.push_back(refs / (std::to_string(i) + ".jpg"));
        // The order can stay empty because show_reference_image is called directly and the status
        // needs only the position and the list.
        set_list(paths, {}, c.position);
        app->reference_order_mode = c.mode;
        app->language = c.language;
        show_reference_image(*app, LoadedReference{"k|1024", refs / "x.jpg", std::vector<std::uint8_t>(16, 7), 2, 2});
        EXPECT_EQ(app->status_message, c.status);
    }
    // Each new texture released the one before it.
    EXPECT_EQ(ui.fakes.textures.live.size(), 1u);
    // Five cases create five textures; four are released and the last stays live.
    EXPECT_EQ(ui.fakes.textures.released_names.size(), 4u);
    EXPECT_EQ(ui.fakes.textures.live.begin()->second.name, "reference-" + (refs / "x.jpg").string());
}

TEST_F(ReferenceLoadingTest, BadPixelBufferIsNotUploaded) {
    // A 2 by 2 image needs 2 * 2 * 4 = 16 bytes and this buffer has 15. The mismatch is caught
    // before any texture is created and reported like a failed load.
    show_reference_image(*app, LoadedReference{"k|1024", refs / "x.jpg", std::vector<std::uint8_t>(15, 7), 2, 2});
    EXPECT_FALSE(app->shown_reference.reference_texture());
    EXPECT_EQ(ui.fakes.textures.created, 0);
    EXPECT_EQ(app->status_message.rfind("Reference load failed: ", 0), 0u);
}

// The end of the badge is exclusive: at 1199 ms it is still due, at 1200 ms it is not.
TEST_F(ReferenceLoadingTest, LoadedBadgeLastsOnePointTwoSeconds) {
    show_reference_image(*app, LoadedReference{"k|1024", refs / "x.jpg", std::vector<std::uint8_t>(4, 7), 1, 1});
    const Instant now = ui.fakes.clock.mono;
    EXPECT_TRUE(is_loaded_badge_due(*app, now));
    EXPECT_TRUE(is_loaded_badge_due(*app, now + Millis(1199)));
    EXPECT_FALSE(is_loaded_badge_due(*app, now + Millis(1200)));
}

TEST_F(ReferenceLoadingTest, SizeChangeLoadsTheEntryAgain) {
    testing::write_png(refs / "a.png", 1000, 500, RED);
    testing::write_jpeg(refs / "Small" / "a.jpg", 1000, 500, RED);
    set_list({refs / "a.png"}, {0});
    poll_background_jobs(*app);
    ASSERT_TRUE(is_current_reference_shown(*app)) << app->status_message;
    EXPECT_EQ(app->shown_reference.reference_texture()->width(), 1000u);

    // The limit is part of the key, so the texture on show, keyed with 1024, stops counting as
    // current at once, before any poll.
    app->reference_cache_max_dim = 768;
    EXPECT_FALSE(is_current_reference_shown(*app));
    poll_background_jobs(*app);
    ASSERT_TRUE(is_current_reference_shown(*app)) << app->status_message;
    EXPECT_EQ(app->shown_reference.shown_reference_key(), (refs / "a.png").string() + "|768");
    // The longer side shrinks from 1000 to 768 and the shorter one follows: 500 * 768 / 1000 =
    // 384.
    EXPECT_EQ(app->shown_reference.reference_texture()->width(), 768u);
    EXPECT_EQ(app->shown_reference.reference_texture()->height(), 384u);
}

TEST_F(ReferenceLoadingTest, SmallCopyTests) {
    testing::write_png(refs / "a.png", 4, 4, RED);
    testing::write_jpeg(refs / "Small" / "a.jpg", 4, 4, RED);
    testing::write_png(refs / "b.png", 4, 4, RED);
    testing::write_png(refs / "Small" / "b.png", 4, 4, RED);
    testing::write_png(refs / "c.png", 4, 4, RED);
    testing::write_jpeg(refs / "Small" / "d.jpg", 4, 4, RED);
    struct Case {
        fs::path source;
        bool has_copy;
    };
    const Case cases[] = {
        {refs / "a.png", true},          // Small .jpg
        {refs / "b.png", true},          // Small .png
        {refs / "c.png", false},         // none
        {refs / "Small" / "d.jpg", true}, // lies in a Small folder
    };
    // The answer comes from the files alone: no poll runs and nothing has to be loaded first.
    for (const Case& c : cases) {
        set_list({c.source}, {0});
        EXPECT_EQ(current_reference_has_small_copy(*app), c.has_copy) << c.source;
    }
}

// The worker runs directly on the test's thread, so its message is already in the channel when the
// call returns and try_recv needs no wait.
TEST_F(ReferenceLoadingTest, WorkerSendsOneResult) {
    testing::write_png(refs / "a.png", 30, 20, RED);
    testing::write_jpeg(refs / "Small" / "a.jpg", 30, 20, BLUE);
    {
        auto [tx, rx] = make_channel<ReferenceLoadResult>();
        load_reference_worker(ReferenceLoadRequest{std::move(tx), refs / "a.png", "a|16", 16});
        // The variable starts as the opposite outcome, so the check on the result cannot pass
        // unless the message really overwrote it. The block below does the same the other way
        // round.
        ReferenceLoadResult result = Error{};
        ASSERT_EQ(rx.try_recv(result), RecvStatus::Message);
        ASSERT_TRUE(result) << result.error();
        const LoadedReference* loaded = &*result;
        EXPECT_EQ(loaded->key, "a|16");
        EXPECT_EQ(loaded->source, refs / "a.png"); // the listed source, not the copy decoded
        EXPECT_EQ(loaded->width, 16u);
        // Scaling 30 by 20 to a longer side of 16 gives 20 * 16 / 30 = 10.67, which is rounded to
        // 11 and not cut to 10.
        EXPECT_EQ(loaded->height, 11u);
        EXPECT_EQ(loaded->pixels.size(), 16u * 11u * 4u);
        EXPECT_TRUE(near(loaded->pixels.data(), BLUE));
        // The request owned the sender, which is gone once the worker returns. Disconnected, in
        // place of an empty channel, proves that exactly one message was sent.
        EXPECT_EQ(rx.try_recv(result), RecvStatus::Disconnected);
    }
    {
        auto [tx, rx] = make_channel<ReferenceLoadResult>();
        load_reference_worker(ReferenceLoadRequest{std::move(tx), refs / "none.png", "n|16", 16});
        ReferenceLoadResult result = LoadedReference{};
        ASSERT_EQ(rx.try_recv(result), RecvStatus::Message);
        ASSERT_FALSE(result);
        // The error text names the file, so the status can tell the user which image failed.
        EXPECT_NE(result.error().find("none.png"), std::string::npos) << result.error();
    }
    {
        // Nobody listens any more: the send fails quietly.
        auto [tx, rx] = make_channel<ReferenceLoadResult>();
        { auto gone = std::move(rx); }
        load_reference_worker(ReferenceLoadRequest{std::move(tx), refs / "a.png", "a|16", 16});
    }
}

TEST_F(ReferenceLoadingTest, EachFrameShowsTheCurrentReference) {
    testing::write_png(refs / "a.png", 8, 8, GREEN);
    testing::write_jpeg(refs / "Small" / "a.jpg", 8, 8, GREEN);
    set_list({refs / "a.png"}, {0});
    // No poll is called by hand here: the frame itself has to run it. The Small copy makes one
    // frame enough, since no loader thread has to finish first.
    ui.frame();
    EXPECT_TRUE(is_current_reference_shown(*app)) << app->status_message;
}

} // namespace
} // namespace tindrel
