/*
 * Checks how reference images are listed, filtered, ordered and selected, and which state each of
 * these steps resets. An order is a list of indices into the session's paths, so the expected
 * values are plain numbers. The order checks put invented paths into the session through a hook,
 * set mode, limit and wall clock, and then call build_reference_order; the clock has to be set
 * first because it seeds the shuffle. The list checks write real image files and go through
 * on_reference_list_ready, which reads the folder, builds the order and sets the status message.
 * Loader threads may be running by then, so their fixture waits for them before its folder goes
 * away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "platform/path_text.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/portable.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;
using testing::UiHarness;
using Order = std::vector<std::uint64_t>;

// None of these files exist; the order is built from the paths alone. The number in each name
// equals its index, and the names are in lower case already, so they can serve as exclusion
// entries as they stand.
std::vector<fs::path> fake_paths(std::size_t n) {
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < n; ++i) paths.push_back(fs::path("/refs/" + std::to_string(i) + ".jpg"));
    return paths;
}

// The shuffle of one pass is fixed by the wall clock, so these orders are exact.
TEST(ReferenceOrder, ShuffleFollowsTheWallClock) {
    struct Case {
        std::int64_t clock_ns;
        std::size_t images;
        Order expected;
    };
    // These orders pin the seed and the shuffle together, so a change to either shows up here. The
    // two large clock values differ only in sign and must give one and the same order.
    const Case cases[] = {
        {0, 3, {1, 0, 2}},
        {0, 5, {3, 2, 1, 4, 0}},
        {1'700'000'000'000'000'000, 5, {0, 1, 2, 4, 3}},
        {-1'700'000'000'000'000'000, 5, {0, 1, 2, 4, 3}},
        {0, 1, {0}},
    };
    for (const Case& c : cases) {
        UiHarness ui;
        AppState& app = ui.start();
        ui.fakes.clock.wall = WallTime(nanoseconds(c.clock_ns));
        ReferenceSessionTestHook::set_paths(app.session, fake_paths(c.images));
        app.reference_order_mode = ReferenceOrderMode::Random;
        // A limit equal to the number of images gives exactly one full pass, with nothing cut off
        // or repeated.
        app.reference_limit = c.images;
        build_reference_order(app);
        EXPECT_EQ(app.session.reference_order(), c.expected) << c.clock_ns << " ns, " << c.images << " images";
    }
}

// Each pass reads the clock again: a clock that moves between passes shuffles them differently.
TEST(ReferenceOrder, EveryPassReadsTheClockAfresh) {
    // Hands out the prepared readings one after another. A read past the last one throws from
    // at(), so a build that reads the clock too often fails as surely as one that reads it too
    // seldom.
    class SteppingClock final : public Clock {
    public:
        Instant now() override { return Instant(); }
        WallTime wall_now() override { return WallTime(nanoseconds(readings.at(reads++))); }
        std::tm local_now() override { return std::tm{}; }
        std::vector<std::int64_t> readings;
        std::size_t reads = 0;
    } clock;
    // The first and third readings are equal, so the third pass has to begin just as the first
    // did, while the second differs.
    clock.readings = {0, 1'700'000'000'000'000'000, 0};
    // Declared after the clock and so destroyed before it, which keeps the pointer put into the
    // services valid for as long as the application state exists.
    UiHarness ui;
    AppState& app = ui.start();
    // Swapped in after start(), so that readings taken during start-up don't use up the prepared
    // ones.
    app.services.clock = &clock;
    ReferenceSessionTestHook::set_paths(app.session, fake_paths(5));
    app.reference_order_mode = ReferenceOrderMode::Random;
    // Twelve entries from five images take three passes, 5 + 5 + 2, and hence three clock
    // readings. The last pass is shuffled whole and then cut to its first two, 3 and 2.
    app.reference_limit = 12;
    build_reference_order(app);
    EXPECT_EQ(clock.reads, 3u);
    EXPECT_EQ(app.session.reference_order(), (Order{3, 2, 1, 4, 0, 0, 1, 2, 4, 3, 3, 2}));
}

// The seed is the size of the clock value, without its sign, added to a fixed constant, so a clock
// at 0 gives the constant itself.
TEST(ReferenceOrder, ShuffleSeedSaturatesAndIgnoresSign) {
    EXPECT_EQ(shuffle_seed(WallTime(nanoseconds(0))), 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(shuffle_seed(WallTime(nanoseconds(5))), shuffle_seed(WallTime(nanoseconds(-5))));
    // 2^63 + the constant does not fit: the seed stops at the largest value instead of wrapping.
    EXPECT_EQ(shuffle_seed(WallTime(nanoseconds(std::numeric_limits<std::int64_t>::min()))),
              std::numeric_limits<std::uint64_t>::max());
    // One less than 2^63 still overflows when the constant is added, since the constant alone is
    // above 2^63. Present-day times, near 1.7 * 10^18 ns, stay below the limit.
    EXPECT_EQ(shuffle_seed(WallTime(nanoseconds(std::numeric_limits<std::int64_t>::max()))),
              std::numeric_limits<std::uint64_t>::max());
}

// The limit counts entries of the order, not images: 10 over three images gives three full passes
// and one entry more. Unlimited ignores the number and makes one pass.
TEST(ReferenceOrder, PassesCountsAndModes) {
    struct Case {
        const char* name;
        std::size_t images;
        std::uint64_t limit;
        bool unlimited;
        ReferenceOrderMode mode;
        std::vector<std::string> excluded;
        Order expected;
    };
    const auto seq = ReferenceOrderMode::Sequential;
    const auto rnd = ReferenceOrderMode::Random;
    // The rows with no usable image matter most: a pass then adds nothing, so filling up to the
    // limit of 10 would never end. They must yield an empty order instead.
    const Case cases[] = {
        {"limit above the folder repeats it", 3, 10, false, seq, {}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {"limit below the folder cuts one pass", 3, 2, false, seq, {}, {0, 1}},
        {"shuffled pass cut short", 3, 2, false, rnd, {}, {1, 0}},
        {"two passes in one clock reading repeat", 5, 7, false, rnd, {}, {3, 2, 1, 4, 0, 3, 2}},
        {"unlimited takes every image once", 7, 3, true, seq, {}, {0, 1, 2, 3, 4, 5, 6}},
        {"limit 0", 3, 0, false, seq, {}, {}},
        {"no image", 0, 10, false, seq, {}, {}},
        {"every image excluded", 2, 10, false, seq, {"/refs/0.jpg", "/refs/1.jpg"}, {}},
        {"excluded images are skipped", 3, 4, false, seq, {"/refs/1.jpg"}, {0, 2, 0, 2}},
    };
    for (const Case& c : cases) {
        UiHarness ui;
        AppState& app = ui.start();
        // With the clock held at 0, the shuffled rows are beginnings of the orders pinned above:
        // {1, 0, 2} cut to two, and {3, 2, 1, 4, 0} repeated up to seven.
        ui.fakes.clock.wall = WallTime(nanoseconds(0));
        ReferenceSessionTestHook::set_paths(app.session, fake_paths(c.images));
        app.reference_limit = c.limit;
        app.reference_unlimited = c.unlimited;
        app.reference_order_mode = c.mode;
        app.excluded_reference_paths = c.excluded;
        build_reference_order(app);
        EXPECT_EQ(app.session.reference_order(), c.expected) << c.name;
    }
}

TEST(ReferenceOrder, UnlimitedRandomIsOnePermutation) {
    UiHarness ui;
    AppState& app = ui.start();
    ui.fakes.clock.wall = WallTime(nanoseconds(123456789));
    ReferenceSessionTestHook::set_paths(app.session, fake_paths(40));
    app.reference_unlimited = true;
    // Far below the 40 images, so an order cut by the limit would show at once.
    app.reference_limit = 3;
    build_reference_order(app);
    // Sorting a copy and comparing it with 0 to 39 proves that no index is missing or repeated,
    // without fixing the shuffled order itself.
    Order sorted = app.session.reference_order();
    std::sort(sorted.begin(), sorted.end());
    Order all(40);
    for (std::uint64_t i = 0; i < 40; ++i) all[i] = i;
    EXPECT_EQ(sorted, all);
}

// A count from a hand-edited settings file must not make the UI thread allocate without end.
TEST(ReferenceOrder, LengthIsBounded) {
    // Both modes are tried because each has to respect the bound. With the largest possible limit,
    // only MAX_REFERENCE_ORDER_LENGTH keeps the build finite.
    for (auto mode : {ReferenceOrderMode::Sequential, ReferenceOrderMode::Random}) {
        UiHarness ui;
        AppState& app = ui.start();
        ReferenceSessionTestHook::set_paths(app.session, fake_paths(3));
        app.reference_order_mode = mode;
        app.reference_limit = std::numeric_limits<std::uint64_t>::max();
        build_reference_order(app);
        ASSERT_EQ(app.session.reference_order().size(), MAX_REFERENCE_ORDER_LENGTH);
        // Every full pass still holds each image once.
        for (std::size_t pass = 0; pass + 3 <= app.session.reference_order().size(); pass += 3) {
            // Three entries in a row from a pass boundary must be three different indices. The
            // loop stops before a last pass that the bound has cut short, as that one can't hold
            // every image.
            std::set<std::uint64_t> seen(app.session.reference_order().begin() + pass, app.session.reference_order().begin() + pass + 3);
            ASSERT_EQ(seen.size(), 3u) << "pass at " << pass;
        }
    }
}

// A new order makes the old position meaningless, so everything tied to it goes: position, zoom,
// pan, the shown texture, a running prefetch and the thumbnails.
TEST(ReferenceOrder, RebuildResetsPositionViewAndShownReference) {
    UiHarness ui;
    AppState& app = ui.start();
    ReferenceSessionTestHook::set_paths(app.session, fake_paths(4));
    app.reference_order_mode = ReferenceOrderMode::Sequential;
    ReferenceSessionTestHook::set_position(app.session, 3);
    app.reference_zoom = 2.5f;
    app.reference_pan = ImVec2(10, -4);
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    testing::HeldLoads held;
    held.show(app.shown_reference, ui.fakes.textures, "x|1024");
    app.thumbnail_textures.emplace("t", ui.fakes.textures.create("thumb", 1, 1, pixel, TextureFilter::Linear));
    held.start_prefetch(app.shown_reference, "y|1024");
    build_reference_order(app);
    EXPECT_EQ(app.session.reference_position(), 0u);
    EXPECT_FLOAT_EQ(app.reference_zoom, 1.0f);
    EXPECT_FLOAT_EQ(app.reference_pan.x, 0.0f);
    EXPECT_FLOAT_EQ(app.reference_pan.y, 0.0f);
    EXPECT_FALSE(app.shown_reference.reference_texture());
    EXPECT_FALSE(app.shown_reference.shown_reference_key());
    EXPECT_FALSE(app.shown_reference.prefetch_key());
    EXPECT_TRUE(app.thumbnail_textures.empty());
    // Emptying the application's own records is not enough; the textures behind them must have
    // been released too, the thumbnail as well as the shown reference.
    EXPECT_TRUE(ui.fakes.textures.live.empty());
}

// Only the image's path is put into lower case before the comparison. An entry that contains
// capitals therefore never matches, not even the very path it was copied from.
TEST(ReferenceExclusions, FullUnicodeLowerCaseOfThePathOnly) {
    struct Case {
        const char* path;
        const char* entry;
        bool allowed;
    };
    // Lower case here goes beyond ASCII: umlauts and full-width letters change as well, and one
    // letter may become two code points. A trailing space in an entry counts, so that row stays
    // allowed.
    const Case cases[] = {
        {"C:\\refs\\A.JPG", "c:\\refs\\a.jpg", false},
        {"C:\\refs\\A.JPG", "C:\\refs\\A.JPG", true}, // entries are compared as written
        {"/refs/ÄRGER.PNG", "/refs/ärger.png", false},
        {"/refs/ÄRGER.PNG", "/refs/Ärger.png", true},
        {"/refs/İSTANBUL.jpg", "/refs/i\xCC\x87stanbul.jpg", false}, // İ lowers to i and a combining dot
        {"/refs/ＡＢＣ.jpg", "/refs/ａｂｃ.jpg", false},
        {"/refs/写真.JPG", "/refs/写真.jpg", false},
        {"/refs/a.jpg", "/refs/a.jpg ", true},
        {"/refs/\xFF" "A.JPG", "/refs/\xEF\xBF\xBD" "a.jpg", false}, // bytes that are not text match as U+FFFD
    };
    for (const Case& c : cases) {
        UiHarness ui;
        AppState& app = ui.start();
        ReferenceSessionTestHook::set_paths(app.session, {path_from_utf8(c.path)});
        app.excluded_reference_paths = {c.entry};
        EXPECT_EQ(app.session.is_reference_allowed(0, app.excluded_reference_paths), c.allowed) << c.path << " vs " << c.entry;
        // Index 1 is past the only path. It must be answered with false rather than read out of
        // range.
        EXPECT_FALSE(app.session.is_reference_allowed(1, app.excluded_reference_paths));
        // The list of matching indices has to agree with the answer for the single index.
        EXPECT_EQ(app.session.matching_indices(app.excluded_reference_paths).size(), c.allowed ? 1u : 0u);
    }
}

TEST(ReferenceText, LossyUtf8AndTrimming) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Lossy {
        std::string in, out;
    };
    // One replacement stands for the longest run that could still have begun a character. E2 82 is
    // such a run and gives one; 80 can't follow E0, nor A0 follow ED, so there each byte gets its
    // own.
    const Lossy lossy[] = {
        {"/r/plain.jpg", "/r/plain.jpg"},
        {"/r/a\xFF.jpg", "/r/a" + fffd + ".jpg"},
        {"/r/\xE2\x82.jpg", "/r/" + fffd + ".jpg"},         // cut short: one replacement
        {"/r/\xE0\x80.jpg", "/r/" + fffd + fffd + ".jpg"},  // overlong start, then a stray continuation
        {"/r/\xED\xA0\x80.jpg", "/r/" + fffd + fffd + fffd + ".jpg"}, // a surrogate is not text
        {"/r/\xE5\x86\x99.jpg", "/r/\xE5\x86\x99.jpg"},
    };
#ifdef _WIN32
    // Names are UTF-16 there: only a lone surrogate is not text.
    EXPECT_EQ(path_display_text(testing::untextual_path("/r/a", ".jpg")), "/r/a" + fffd + ".jpg");
#else
    // File names are plain bytes here, so broken sequences reach the function through the path
    // unchanged.
    for (const Lossy& c : lossy) EXPECT_EQ(path_display_text(fs::path(c.in)), c.out);
#endif

    // Only the two ends are trimmed: the space inside the path and the slash at its end stay.
    EXPECT_EQ(trim_unicode_space("  /a b/ \t\n"), "/a b/");
    EXPECT_EQ(trim_unicode_space("\xE3\x80\x80/x\xC2\xA0"), "/x"); // ideographic and no-break spaces
    EXPECT_EQ(trim_unicode_space(" \xE2\x80\xA8 "), "");
    EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B/x"), "\xE2\x80\x8B/x"); // zero-width space is not white space

    // The last component decides, whatever its letter case and with or without a slash after it.
    // The root has no such name, and a longer name like "smalls" doesn't match.
    EXPECT_TRUE(is_named_small_folder("/a/Small"));
    EXPECT_TRUE(is_named_small_folder("/a/SMALL/"));
    EXPECT_TRUE(is_named_small_folder("sMaLl"));
    EXPECT_FALSE(is_named_small_folder("/a/smalls"));
    EXPECT_FALSE(is_named_small_folder("/"));
}

// Selecting drops the shown image and the view but keeps the thumbnails, since the order they
// belong to is unchanged. Rebuilding the order, by contrast, drops them too.
TEST(ReferenceSelection, SelectAndClear) {
    UiHarness ui;
    AppState& app = ui.start();
    ReferenceSessionTestHook::set_paths(app.session, fake_paths(3));
    ReferenceSessionTestHook::set_order(app.session, {0, 1, 2});
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    testing::HeldLoads held;
    // Called again before each step, because a selection that takes effect clears all of this;
    // without it the next check would pass on state that was already empty.
    auto show = [&] {
        held.show(app.shown_reference, ui.fakes.textures, "x|1024");
        app.reference_zoom = 3.0f;
        app.reference_pan = ImVec2(5, 5);
    };
    app.thumbnail_textures.emplace("t", ui.fakes.textures.create("thumb", 1, 1, pixel, TextureFilter::Linear));

    show();
    // The order has three entries, so 3 is the first invalid position. Nothing may change: the
    // texture and the zoom of 3 are still there afterwards.
    select_reference(app, 3); // the order length: ignored
    EXPECT_EQ(app.session.reference_position(), 0u);
    EXPECT_TRUE(app.shown_reference.reference_texture());
    EXPECT_FLOAT_EQ(app.reference_zoom, 3.0f);

    select_reference(app, 0); // the current position again reloads it
    EXPECT_EQ(app.session.reference_position(), 0u);
    EXPECT_FALSE(app.shown_reference.reference_texture());
    EXPECT_FALSE(app.shown_reference.shown_reference_key());
    EXPECT_FLOAT_EQ(app.reference_zoom, 1.0f);
    EXPECT_FLOAT_EQ(app.reference_pan.x, 0.0f);

    show();
    select_reference(app, 2);
    EXPECT_EQ(app.session.reference_position(), 2u);
    EXPECT_FALSE(app.shown_reference.reference_texture());
    EXPECT_EQ(app.thumbnail_textures.size(), 1u); // thumbnails stay

    // Fills every slot at once, shown, loading, prefetched and prefetching, so that the clearing
    // call below has to empty each of them.
    show();
    held.start_load(app.shown_reference, "p");
    held.hold_prefetched(app.shown_reference, "q");
    held.start_prefetch(app.shown_reference, "r");
    clear_shown_reference(app);
    EXPECT_FALSE(app.shown_reference.reference_texture() || app.shown_reference.shown_reference_key() ||
                 app.shown_reference.pending_reference_key() || app.shown_reference.prefetched_reference() ||
                 app.shown_reference.prefetch_key());
    // The loader threads' sends now fail quietly.
    EXPECT_FALSE(held.requests[0].tx.send(Error{"late"}));
    EXPECT_FALSE(held.requests[2].tx.send(Error{"late"}));
}

// Gives each test a started application and a directory of its own for real image files.
class ReferenceListTest : public ::testing::Test {
protected:
    void SetUp() override { app = &ui.start(); }
    // Runs before the harness member is destroyed, so no loader or build thread is still at work
    // on the files when the directory and the application state go.
    void TearDown() override { EXPECT_TRUE(testing::wait_for_reference_threads()); }
    fs::path folder(const std::string& name) {
        fs::path p = ui.dir->path() / name;
        fs::create_directories(p);
        return p;
    }
    UiHarness ui;
    AppState* app = nullptr;
};

// Byte order puts capitals first, so A.jpg leads. "a.jpeg.png" comes before "a.jpg" because they
// first differ at e and g; extensions play no part in it.
TEST_F(ReferenceListTest, ListsSupportedImagesSortedByBytes) {
    SKIP_ON_WINDOWS("its file names ignore case, so A.jpg and a.jpg are one file");
    fs::path f = folder("refs");
    for (const char* name : {"b.png", "A.jpg", "a.jpg", "a.jpeg.png"}) testing::write_png(f / name, 2, 2, {1, 2, 3});
    testing::write_bytes(f / "notes.txt", "x");
    // Neither subfolder may turn up in the list, and the empty Small folder must not replace the
    // opened one as the reference folder.
    fs::create_directories(f / "sub");
    fs::create_directories(f / "Small");
    app->reference_order_mode = ReferenceOrderMode::Sequential;
    on_reference_list_ready(*app, f);
    std::vector<fs::path> expected = {f / "A.jpg", f / "a.jpeg.png", f / "a.jpg", f / "b.png"};
    EXPECT_EQ(app->session.reference_paths(), expected);
    // No limit is set here, so the ten entries come from the harness's starting settings: two
    // passes over four images and two more. The status message counts the images, 4, not these
    // entries.
    EXPECT_EQ(app->session.reference_order(), (Order{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(app->session.reference_folder(), f.string());
    EXPECT_EQ(app->status_message, "Loaded 4 reference images. Preparing the first one...");
}

// The session itself remembers that a build came before, through the last progress name. Without
// one, the message is the same for either order mode; after one, it names the random or the first
// image.
TEST_F(ReferenceListTest, StatusTellsWhetherABuildPreceded) {
    fs::path f = folder("refs");
    fs::path empty = folder("empty");
    testing::write_png(f / "a.png", 2, 2, {1, 2, 3});
    testing::write_png(f / "b.png", 2, 2, {1, 2, 3});
    struct Case {
        fs::path folder;
        // Three states: no value means no build ran, an empty string a build that hasn't reported
        // a name, and any other text the name reported last.
        std::optional<std::string> progress_name;
        ReferenceOrderMode mode;
        Language language;
        const char* status;
    };
    // The last two rows show that finding no image outranks a finished build, and that a missing
    // folder is treated like an empty one.
    const Case cases[] = {
        {f, std::nullopt, ReferenceOrderMode::Random, Language::English,
         "Loaded 2 reference images. Preparing the first one..."},
        {f, std::nullopt, ReferenceOrderMode::Random, Language::Japanese,
         "参照画像を 2 枚読み込みました。1枚目を準備しています…"},
        {f, std::string(), ReferenceOrderMode::Random, Language::English,
         "Conversion finished. Loading a random image... (2)"},
        {f, std::string("b.png"), ReferenceOrderMode::Random, Language::Japanese,
         "変換完了。ランダムの1枚を読み込み中… (2)"},
        {f, std::string(), ReferenceOrderMode::Sequential, Language::English,
         "Conversion finished. Loading the first image... (2)"},
        {f, std::string(), ReferenceOrderMode::Sequential, Language::Japanese, "変換完了。1枚目を読み込み中… (2)"},
        {empty, std::string(), ReferenceOrderMode::Sequential, Language::English, "No reference images found."},
        {ui.dir->path() / "missing", std::nullopt, ReferenceOrderMode::Sequential, Language::Japanese,
         "参照画像が見つかりません。"},
    };
    for (const Case& c : cases) {
        if (c.progress_name) {
            // A build ran, and reported this name last.
            auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
            auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
            app->session.start_build(2, std::move(result_rx), std::move(progress_rx));
            // The progress has to be in the channel before the poll below, which is what moves the
            // name into the session.
            if (!c.progress_name->empty()) progress_tx.send({*c.progress_name, 1, 2});
            (void)app->session.poll_build("");
        }
        app->reference_order_mode = c.mode;
        app->language = c.language;
        on_reference_list_ready(*app, c.folder);
        EXPECT_EQ(app->status_message, c.status);
        // The name must be gone once the list is ready. All rows share one application, so a name
        // left over would make a later folder look as if it had just been converted.
        EXPECT_FALSE(app->session.small_progress_name());
    }
}

TEST_F(ReferenceListTest, ListReadyResetsTimerWaitAndState) {
    fs::path f = folder("refs");
    testing::write_png(f / "a.png", 2, 2, {1, 2, 3});
    auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
    auto [tx, rx] = make_channel<SmallBuildProgress>();
    app->session.start_build(1, std::move(result_rx), std::move(rx));
    // Sent and polled before the list arrives, so the session holds both a progress name and an
    // open receiver that have to be dropped.
    tx.send({"a.png", 0, 1});
    (void)app->session.poll_build("");
    // A finished session whose timer waits for a pose.
    (void)app->timer.start(app->now(), 0);
    app->timer.finish();
    // Beyond the single image in the folder, so a position that was kept would point past the
    // paths.
    ReferenceSessionTestHook::set_position(app->session, 5);
    std::uint8_t pixel[4] = {};
    app->thumbnail_textures.emplace("t", ui.fakes.textures.create("thumb", 1, 1, pixel, TextureFilter::Linear));
    on_reference_list_ready(*app, f);
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_EQ(app->timer.next_phase(), TimerPhase::None);
    EXPECT_FALSE(app->timer.session_finished());
    EXPECT_EQ(app->session.reference_position(), 0u);
    EXPECT_FALSE(app->session.small_progress_rx());
    // The session has let go of the receiving end, so a build thread that reports late gets false
    // back and its message goes nowhere.
    EXPECT_FALSE(tx.send(SmallBuildProgress{"late", 1, 1}));
    EXPECT_TRUE(app->thumbnail_textures.empty());
}

// The folders hold no images, yet each one is still recorded as recently opened.
TEST_F(ReferenceListTest, RecentFoldersKeepSixMostRecentWithoutDuplicates) {
    std::vector<std::string> opened;
    for (int i = 0; i < 8; ++i) {
        fs::path f = folder("f" + std::to_string(i));
        on_reference_list_ready(*app, f);
        opened.push_back(f.string());
    }
    // Newest first: of f0 to f7 the list keeps f7 down to f2, and the two oldest fall off the end.
    std::vector<std::string> expected(opened.rbegin(), opened.rbegin() + 6);
    EXPECT_EQ(app->recent_reference_folders, expected);

    // Opening f4 again moves it to the front instead of adding a second entry, so the others keep
    // their order and none is pushed out.
    on_reference_list_ready(*app, opened[4]);
    expected = {opened[4], opened[7], opened[6], opened[5], opened[3], opened[2]};
    EXPECT_EQ(app->recent_reference_folders, expected);

    // Removing f7, the second entry, closes the gap: five are left and f6 moves up to index 1.
    remove_path_entry(app->recent_reference_folders, opened[7]);
    EXPECT_EQ(app->recent_reference_folders.size(), 5u);
    EXPECT_EQ(app->recent_reference_folders[1], opened[6]);
}

} // namespace
} // namespace tindrel
