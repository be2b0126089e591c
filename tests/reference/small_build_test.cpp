/*
 * Drives the building of a reference folder's Small copies and thumbnails at two levels: through
 * the application state, as the user would, and directly through the pool that converts the
 * images. An open or build request decides whether to ask, starts background threads and leaves
 * two receivers in the session, one for progress and one for the result. Nothing from those
 * threads reaches the application state until a poll on the test's own thread takes it in, so a
 * test starts a build, polls until the result receiver is gone, then checks the status and the
 * list. The pool tests skip the session and pass in their own converter or thread starter to bring
 * about failures. Faked dialogs, clock and processor count make the outcomes repeatable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "reference/small_build.h"
#include "platform/path_limits.h"
#include "platform/path_text.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/portable.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::UiHarness;

// The fake dialog records a question as kind, title, text and button labels joined by colons.
// Tests compare the whole string, so a change to any of these parts has to be made here too.
const std::string ENGLISH_QUESTION =
    "yes_no:Create Small folder:Create Small first, then load this folder?\n\nYes: build Small, then load.\n"
    "No: cancel loading for now.:Yes/No";
const std::string JAPANESE_QUESTION =
    "yes_no:Small フォルダー作成:Small を作成してから読み込みますか？\n\nはい: Small を作成してから読み込みます。\n"
    "いいえ: 今回の読み込みは中止します。:はい/いいえ";

// Takes what is queued now and never waits. It stops on an empty channel and on a disconnected one
// alike, so a caller that must know the senders are gone has to receive once more, as the pool
// test does. Use it only after the sending side has finished, or the list may be short.
std::vector<SmallBuildProgress> drain(Receiver<SmallBuildProgress>& rx) {
    std::vector<SmallBuildProgress> messages;
    SmallBuildProgress message;
    while (rx.try_recv(message) == RecvStatus::Message) messages.push_back(message);
    return messages;
}

// The harness and the application state are new for each test, but reference threads can outlive
// the call that started them. TearDown therefore has to settle them before the members go.
class SmallBuildTest : public ::testing::Test {
protected:
    void SetUp() override { app = &ui.start(); }
    // The build is abandoned first so that no late result can be taken in, and the threads are
    // waited for last. The harness is a member and outlives this call, so a thread still writing
    // copies finds its folder in place until it ends.
    void TearDown() override {
        (void)app->session.abandon_build();
        clear_shown_reference(*app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    // The name may have several levels, such as refs/SMALL, since every missing parent is created.
    // The images are real 40 by 30 pictures the converter can read; a test that needs a bad one
    // writes it afterwards.
    fs::path folder(const std::string& name, std::vector<std::string> images = {}) {
        fs::path f = ui.dir->path() / name;
        fs::create_directories(f);
        for (const std::string& image : images) testing::write_png(f / image, 40, 30, {200, 100, 50});
        return f;
    }
    // Only the build half of the poll, so the list-ready status is not yet replaced by a load's.
    bool poll_until_build_ends() {
        // The poll has to be inside the wait: the receiver is dropped only when a poll takes the
        // result in, however long ago the thread finished. Success and failure both end the wait,
        // and so does having no build at all, so callers check the status as well.
        return testing::wait_until([&] {
            poll_small_build(*app);
            return !app->session.small_build_rx();
        });
    }
    // Keeps the order of the session's list, so comparing the names also checks the sorting. The
    // folder part is dropped and needs its own check where it matters.
    std::vector<std::string> listed_names() const {
        std::vector<std::string> names;
        for (const fs::path& p : app->session.reference_paths()) names.push_back(p.filename().string());
        return names;
    }

    UiHarness ui;
    // Points at the state ui.start() returns a reference to; the fixture does not own it.
    AppState* app = nullptr;
};

TEST_F(SmallBuildTest, FolderWithSmallOpensAtOnce) {
    fs::path f = folder("refs", {"a.png", "b.png"});
    // One copy is enough to open without a question. Neither b's copy nor either thumbnail is
    // planted, so finding them below shows that the open itself made them.
    testing::write_jpeg(f / "Small" / "a.jpg", 40, 30, {200, 100, 50});
    open_reference_folder(*app, f);
    EXPECT_TRUE(ui.fakes.dialogs.asked.empty());
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(app->status_message, "Loaded 2 reference images. Preparing the first one...");
    // The first images are brought up to date before the list shows.
    EXPECT_TRUE(fs::exists(f / "Small" / "b.jpg"));
    // a.jpg already had its copy and still gets the missing thumbnail, because it is among the
    // first images. The background filler is less thorough: it passes over an image that has a
    // copy, as i7 shows in a later test.
    EXPECT_TRUE(fs::exists(f / "Small" / "_thumbs" / "a.jpg"));
    EXPECT_TRUE(fs::exists(f / "Small" / "_thumbs" / "b.jpg"));
    EXPECT_FALSE(app->session.small_build_rx());
}

// A path the system refuses (here a name longer than any file system takes) is not a folder without
// images, nor a missing one: the status gives the system's reason and names the path, whether the open
// or the listing meets it.
TEST_F(SmallBuildTest, APathTheSystemRefusesIsAnErrorNamingIt) {
    const fs::path too_long = ui.dir->path() / std::string(300, 'a') / "refs";
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
        std::error_code ec;
        (void)fs::status(too_long, ec);
        // The expected text is built from the system's own reason, so the test first makes sure
        // that this system does refuse the path.
        ASSERT_TRUE(ec);
        // POSIX gives its own reason; Windows says "not found", and the program adds why.
        const std::string reason = path_refusal(too_long).value_or(ec.message());
        const std::string expected =
            language == Language::English
                ? "Reference folder could not be read (" + reason + "): " + path_display_text(too_long)
                : "参照フォルダーを読めません（" + reason + "）: " + path_display_text(too_long);

        open_reference_folder(*app, too_long);
        EXPECT_EQ(app->status_message, expected);
        EXPECT_TRUE(app->session.reference_paths().empty());
        EXPECT_TRUE(ui.fakes.dialogs.asked.empty());

        // Called directly so that the listing meets the refused path itself, without the open's
        // check in front of it.
        on_reference_list_ready(*app, too_long);
        EXPECT_EQ(app->status_message, expected);
    }
    // A folder that is simply not there is still "not found".
    open_reference_folder(*app, ui.dir->path() / "gone");
    // The loop left the language at Japanese, hence the Japanese text here.
    EXPECT_EQ(app->status_message, "参照フォルダが見つかりません。");
}

TEST_F(SmallBuildTest, FolderNamedSmallIsItsOwnSmallFolder) {
    // Upper case shows that the folder's name is matched without regard to case. x.png lies
    // directly in it and so counts as an image of a Small folder, which is why no question is
    // asked.
    fs::path f = folder("refs/SMALL", {"x.png"});
    open_reference_folder(*app, f);
    EXPECT_TRUE(ui.fakes.dialogs.asked.empty());
    EXPECT_EQ(listed_names(), std::vector<std::string>{"x.png"});
    EXPECT_FALSE(fs::exists(f / "Small"));

    // An Update is still accepted here and ends like any other build, through the same receiver
    // and poll, but must not create a Small folder inside this one.
    request_small_build(*app, false);
    EXPECT_TRUE(app->session.small_build_rx());
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(app->status_message, "Conversion finished. Loading a random image... (1)");
    EXPECT_EQ(listed_names(), std::vector<std::string>{"x.png"});
    EXPECT_FALSE(fs::exists(f / "Small"));
}

TEST_F(SmallBuildTest, NoSmallFolderAsksFirst) {
    struct Case {
        Language language;
        const std::string* question;
        const char* cancelled;
    };
    const Case cases[] = {
        {Language::English, &ENGLISH_QUESTION, "Loading cancelled because no Small folder exists."},
        {Language::Japanese, &JAPANESE_QUESTION, "Small フォルダーが無いので読み込みを中止しました。"},
    };
    // One folder serves both languages, because an open that is declined leaves no copy behind
    // that would stop the second pass from asking.
    fs::path f = folder("refs", {"a.png"});
    // A Small folder without a supported image does not count.
    testing::write_jpeg(f / "Small" / "_thumbs" / "a.jpg", 64, 64, {1, 2, 3});
    for (const Case& c : cases) {
        ui.fakes.dialogs.asked.clear();
        ui.fakes.dialogs.asked_in_english.clear();
        app->language = c.language;
        // An old folder, a list of one image and a running timer are planted so that the checks
        // after the refusal can tell what it keeps (the list) from what it changes (the folder and
        // the timer).
        app->session.choose_folder("/old");
        ReferenceSessionTestHook::set_paths(app->session, {"/old/z.png"});
        ReferenceSessionTestHook::set_order(app->session, {0});
        (void)app->timer.start(app->now(), 3);
        // No answer is queued in the fake, which then counts as a No.
        open_reference_folder(*app, f); // "No"
        ASSERT_EQ(ui.fakes.dialogs.asked.size(), 1u);
        EXPECT_EQ(ui.fakes.dialogs.asked[0], *c.question);
        // A box that can't draw Japanese asks the same in English.
        EXPECT_EQ(ui.fakes.dialogs.asked_in_english, std::vector<std::string>{ENGLISH_QUESTION});
        EXPECT_EQ(app->status_message, c.cancelled);
        EXPECT_EQ(app->session.reference_paths(), std::vector<fs::path>{"/old/z.png"});
        EXPECT_EQ(app->session.reference_folder(), f.string()); // a later Update builds the new folder
        EXPECT_FALSE(app->timer.session_started());           // the timer was stopped all the same
        EXPECT_FALSE(app->session.small_build_rx());
    }
    EXPECT_FALSE(fs::exists(f / "Small" / "a.jpg"));
}

TEST_F(SmallBuildTest, YesBuildsThenLists) {
    fs::path f = folder("refs", {"a.png", "b.png", "c.png"});
    ui.fakes.dialogs.answers = {YesNoAnswer(true)};
    ui.fakes.system.processors = 8;
    // Any position other than 0 would do: it shows that starting the build resets it.
    ReferenceSessionTestHook::set_position(app->session, 4);
    open_reference_folder(*app, f);
    // These checks can't race with the build thread. Even if it has finished already, its messages
    // and result stay in the channels until the first poll below.
    EXPECT_EQ(app->status_message, "Building Small folder...");
    EXPECT_TRUE(app->timer.waiting_for_reference());
    EXPECT_TRUE(app->session.reference_paths().empty());
    EXPECT_EQ(app->session.reference_position(), 0u);
    // An empty name and no name are different states: the empty one means a build is running and
    // no image has been reported yet, while no name, checked after the end, means there is no
    // build to show.
    EXPECT_EQ(app->session.small_progress_name(), std::string());
    EXPECT_EQ(app->session.small_progress_total(), 3u);
    EXPECT_EQ(app->session.small_progress_done(), 0u);
    ASSERT_TRUE(app->session.small_build_rx());

    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(app->status_message, "Conversion finished. Loading a random image... (3)");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_FALSE(app->session.small_progress_name());
    EXPECT_FALSE(app->session.small_progress_rx());
    for (const char* stem : {"a", "b", "c"}) {
        EXPECT_TRUE(fs::exists(f / "Small" / (std::string(stem) + ".jpg"))) << stem;
        EXPECT_TRUE(fs::exists(f / "Small" / "_thumbs" / (std::string(stem) + ".jpg"))) << stem;
    }
}

TEST_F(SmallBuildTest, PoolSendsTwoProgressMessagesPerImage) {
    fs::path f = folder("refs", {"a.png", "b.png", "c.png"});
    const fs::path copy = f / "Small" / "a.jpg";
    auto build = [&](bool overwrite) {
        // The sender is moved into the build, so once the call has returned and the queue is
        // drained, the receiver must report a disconnect. A converter still holding a copy of the
        // sender would show up here.
        auto [tx, rx] = make_channel<SmallBuildProgress>();
        // Eight converters for three images: five find the queue empty and end at once.
        SmallBuildResult result = prepare_small_folder(f, 1024, true, overwrite, std::move(tx), 8);
        EXPECT_TRUE(result.ok()) << result.error();
        if (result) {
            EXPECT_EQ(*result, f);
        }
        auto messages = drain(rx);
        SmallBuildProgress last;
        EXPECT_EQ(rx.try_recv(last), RecvStatus::Disconnected);
        // Seven is two messages for each of the three images plus one for the build as a whole.
        // That one comes first, with the first image's name and a count of 0, whichever converter
        // gets going first. Four images give nine in the same way.
        EXPECT_EQ(messages.size(), 7u);
        if (messages.empty()) return;
        EXPECT_EQ(messages[0].name, "a.png");
        EXPECT_EQ(messages[0].done, 0u);
        // Converters interleave, so only the counts are compared and not their order. A multiset
        // is used because a count may come more than once.
        std::multiset<std::uint64_t> done;
        for (const auto& m : messages) {
            EXPECT_EQ(m.total, 3u);
            EXPECT_TRUE(m.name == "a.png" || m.name == "b.png" || m.name == "c.png") << m.name;
            done.insert(m.done);
        }
        // Each image ends once, so each count from 1 to 3 is carried by an "after" message ("before"
        // messages repeat whatever count they read).
        for (std::uint64_t d : {1u, 2u, 3u}) EXPECT_GE(done.count(d), 1u) << d;
        EXPECT_EQ(*done.rbegin(), 3u);
    };

    build(false);
    ASSERT_TRUE(fs::exists(copy));
    const auto written = fs::last_write_time(copy);
    build(false); // Update with every copy present converts nothing but reports every image
    EXPECT_EQ(fs::last_write_time(copy), written);

    // Four bytes that are no image make the size tell what happened: 4 means the copy was left
    // alone, over 100 means a real JPEG was written. The skip goes by the files being there, not
    // by their content.
    testing::write_bytes(copy, "junk");
    build(false);
    EXPECT_EQ(fs::file_size(copy), 4u); // the copy and its thumbnail exist: skipped
    build(true);
    EXPECT_GT(fs::file_size(copy), 100u); // Rebuild writes every copy again
}

TEST_F(SmallBuildTest, EmptyFolderBuildsToAnEmptyList) {
    fs::path f = folder("empty");
    auto [tx, rx] = make_channel<SmallBuildProgress>();
    SmallBuildResult result = prepare_small_folder(f, 1024, true, false, std::move(tx), 4);
    EXPECT_TRUE(result.ok()) << result.error();
    // The message for the build as a whole is left out too when there is nothing to convert, so a
    // receiver may see a disconnect without any progress. The Small folder is made all the same.
    EXPECT_TRUE(drain(rx).empty());
    EXPECT_TRUE(fs::is_directory(f / "Small"));

    app->session.choose_folder(f.string());
    ui.fakes.system.processors = 0; // four converters then
    request_small_build(*app, true);
    EXPECT_EQ(app->status_message, "Rebuilding Small folder...");
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(app->status_message, "No reference images found.");
}

TEST_F(SmallBuildTest, OneBadImageFailsTheBuildButTheRestIsConverted) {
    fs::path f = folder("refs", {"a.png", "c.png"});
    // The bad file sorts between two good ones, so c.jpg existing below shows that the converters
    // went on after the failure.
    testing::write_bytes(f / "b.png", "not a png at all");
    app->session.choose_folder(f.string());
    request_small_build(*app, false);
    ASSERT_TRUE(poll_until_build_ends());
    // The error's exact text is not fixed here, only that there is one and that it doesn't claim
    // success.
    EXPECT_FALSE(app->status_message.empty());
    EXPECT_EQ(app->status_message.find("Conversion finished"), std::string::npos) << app->status_message;
    EXPECT_TRUE(app->session.reference_paths().empty());
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_FALSE(app->session.small_progress_name());
    EXPECT_TRUE(fs::exists(f / "Small" / "a.jpg"));
    EXPECT_TRUE(fs::exists(f / "Small" / "c.jpg"));
    EXPECT_FALSE(fs::exists(f / "Small" / "b.jpg"));

    // It has a Small folder now, so opening it lists every image.
    open_reference_folder(*app, f);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST_F(SmallBuildTest, SmallFolderThatCannotBeCreatedFailsTheBuild) {
    fs::path f = folder("refs", {"a.png"});
    testing::write_bytes(f / "Small", "a file where the folder should be");
    app->session.choose_folder(f.string());
    request_small_build(*app, false);
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_FALSE(app->status_message.empty());
    EXPECT_EQ(app->status_message.find("Conversion finished"), std::string::npos) << app->status_message;
    EXPECT_TRUE(app->session.reference_paths().empty());
}

TEST_F(SmallBuildTest, OpenConvertsTheFirstSixThenFillsTheRestInTheBackground) {
    std::vector<std::string> names;
    // One-digit numbers keep the listing order equal to the loop order, so i0 to i5 are the first
    // six.
    for (int i = 0; i < 8; ++i) names.push_back("i" + std::to_string(i) + ".png");
    fs::path f = folder("refs", names);
    testing::write_jpeg(f / "Small" / "i7.jpg", 40, 30, {200, 100, 50});
    // The counter runs on across tests, so only its growth from here means anything.
    const std::uint64_t started = reference_threads_started();
    open_reference_folder(*app, f);
    // Checked with no wait in between: these six must be ready when the open returns. i6 is the
    // only one left for the filler, since i7 has a copy, and it is checked only after the threads
    // have ended.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::exists(f / "Small" / ("i" + std::to_string(i) + ".jpg"))) << i;
    EXPECT_EQ(reference_threads_started(), started + 1);
    ASSERT_TRUE(testing::wait_for_reference_threads());
    EXPECT_TRUE(fs::exists(f / "Small" / "i6.jpg"));
    EXPECT_TRUE(fs::exists(f / "Small" / "_thumbs" / "i6.jpg"));
    EXPECT_FALSE(fs::exists(f / "Small" / "_thumbs" / "i7.jpg")); // it had a copy: the filler skips it

    // With every copy present nothing is converted and no thread starts.
    auto written = fs::last_write_time(f / "Small" / "i0.jpg");
    // i7 still has no thumbnail at this point, and that alone must not start a thread: the filler
    // is started for missing copies only.
    open_reference_folder(*app, f);
    EXPECT_EQ(reference_threads_started(), started + 1);
    EXPECT_EQ(fs::last_write_time(f / "Small" / "i0.jpg"), written);
    EXPECT_EQ(app->session.reference_paths().size(), 8u);
}

// A system that refuses threads: a build that can't start says it failed and waits for nothing, and an
// open without its filler lists every image all the same (the rest load from their sources).
TEST_F(SmallBuildTest, RefusedThreads) {
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) names.push_back("i" + std::to_string(i) + ".png");
    fs::path f = folder("refs", names);
    // Declared after the folder is made; thread starts are refused from here to the end of the
    // test.
    testing::RefusedThreads refused;

    start_small_build(*app, f, false);
    EXPECT_EQ(app->status_message, "Small build failed.");
    EXPECT_FALSE(app->session.small_build_rx());
    EXPECT_FALSE(app->session.small_progress_rx());
    EXPECT_FALSE(app->timer.waiting_for_reference());

    // One copy in Small keeps the open from asking. The first six are then converted on the
    // calling thread, which needs no new one, so i5.jpg appears while i6.jpg, the filler's work,
    // does not.
    testing::write_jpeg(f / "Small" / "i0.jpg", 40, 30, {200, 100, 50});
    open_reference_folder(*app, f);
    EXPECT_EQ(app->session.reference_paths().size(), 8u);
    EXPECT_TRUE(fs::exists(f / "Small" / "i5.jpg"));
    EXPECT_FALSE(fs::exists(f / "Small" / "i6.jpg")) << "no filler ran";
    EXPECT_EQ(app->status_message, "Loaded 8 reference images. Preparing the first one...");
}

// A build still running for one folder must not take over a later open of another.
TEST_F(SmallBuildTest, OpeningAFolderAbandonsARunningBuild) {
    fs::path a = folder("a", {"a1.png", "a2.png", "a3.png"});
    fs::path b = folder("b", {"b1.png"});
    testing::write_jpeg(b / "Small" / "b1.jpg", 40, 30, {1, 2, 3});
    app->session.choose_folder(a.string());
    request_small_build(*app, true);
    // Holds however fast the build is, since only a poll or a new open drops the receiver.
    ASSERT_TRUE(app->session.small_build_rx());

    open_reference_folder(*app, b);
    EXPECT_FALSE(app->session.small_build_rx());
    EXPECT_FALSE(app->session.small_progress_rx());
    EXPECT_FALSE(app->session.small_progress_name());
    EXPECT_EQ(listed_names(), std::vector<std::string>{"b1.png"});
    EXPECT_EQ(app->status_message, "Loaded 1 reference images. Preparing the first one...");

    // Once A's build has certainly sent its result, B is still what is listed.
    ASSERT_TRUE(testing::wait_for_reference_threads());
    // If the first build's receiver were still connected, its waiting result would be taken in by
    // one of these polls and replace the list.
    for (int i = 0; i < 3; ++i) poll_background_jobs(*app);
    EXPECT_EQ(listed_names(), std::vector<std::string>{"b1.png"});
    EXPECT_EQ(app->session.reference_folder(), b.string());
}

TEST_F(SmallBuildTest, SecondBuildReplacesTheFirst) {
    fs::path a = folder("a", {"a1.png"});
    fs::path b = folder("b", {"b1.png", "b2.png"});
    start_small_build(*app, a, true);
    start_small_build(*app, b, true);
    // Waiting for both builds before the first poll makes sure that the first one's result, too,
    // has been sent. The list must then come from the second alone.
    ASSERT_TRUE(testing::wait_for_reference_threads());
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"b1.png", "b2.png"}));
    EXPECT_EQ(app->session.small_progress_total(), 2u);
    poll_background_jobs(*app);
    // This test never chooses a folder, so b can have reached the session only by way of the
    // build.
    EXPECT_EQ(app->session.reference_folder(), b.string());
}

// Atomic because several converters count at once, and global because the converter is a plain
// function with no state of its own. Each test that uses it sets it back to 0.
std::atomic<int> convert_calls{0};

// Counts before it throws, so failed images are included. The two exception types cover both ways
// of wording an error: a bad_alloc is reported as "out of memory", a runtime_error by its own
// text.
Status throwing_convert(const fs::path& source, const fs::path&, std::uint32_t, bool) {
    ++convert_calls;
    if (source.filename() == "b.png") throw std::bad_alloc();
    if (source.filename() == "c.png") throw std::runtime_error("disk on fire");
    return {};
}

// A conversion that throws (out of memory on a huge image, say) is that image's failure, never a success.
TEST_F(SmallBuildTest, ConverterExceptionFailsTheBuild) {
    fs::path f = folder("refs", {"a.png", "b.png", "c.png", "d.png"});
    // One converter works in queue order, so b.png always fails first and the error is known
    // exactly. With four, b.png and c.png race and either may be recorded.
    for (unsigned workers : {1u, 4u}) {
        convert_calls = 0;
        auto [tx, rx] = make_channel<SmallBuildProgress>();
        SmallBuildResult result = prepare_small_folder(f, 1024, true, false, std::move(tx), workers, &throwing_convert);
        ASSERT_FALSE(result.ok()) << workers;
        const std::string& error = result.error();
        if (workers == 1) {
            EXPECT_EQ(error, "Failed to build resized reference image b.png: out of memory");
        } else {
            EXPECT_TRUE(error.find("out of memory") != std::string::npos ||
                        error.find("disk on fire") != std::string::npos)
                << error;
        }
        // Every image was tried and counted, the failing ones included.
        EXPECT_EQ(convert_calls.load(), 4);
        auto messages = drain(rx);
        // Two messages for each of the four images and one for the build: a conversion that throws
        // still sends its "after" message, so the progress can reach the total.
        EXPECT_EQ(messages.size(), 9u);
        std::uint64_t most = 0;
        for (const auto& m : messages) most = std::max(most, m.done);
        EXPECT_EQ(most, 4u);
    }
}

TEST_F(SmallBuildTest, PoolWorkerAloneRecordsTheFirstError) {
    auto shared = std::make_shared<SmallBuildShared>();
    // Each inner list is one job. The queue is in reverse order so that c.png is taken first: its
    // error must stay when b.png fails after it, which also shows that the front of the queue, not
    // the name, decides.
    shared->queue = {{"/r/c.png"}, {"/r/b.png"}, {"/r/a.png"}};
    convert_calls = 0;
    // Runs on the test's own thread and returns when the queue is empty, so the shared state can
    // be read afterwards without a lock. There is no progress sender, which a worker must accept,
    // and the paths need not exist because this converter never touches the disk.
    small_cache_pool_worker(SmallBuildPool{shared, std::nullopt, "/r/Small", 3, 1024, false, &throwing_convert});
    EXPECT_TRUE(shared->queue.empty());
    EXPECT_EQ(shared->done.load(), 3u);
    EXPECT_EQ(shared->first_error, "Failed to build resized reference image c.png: disk on fire");
}

// Returns a failure whose text is empty, which code that looks only at the text would take for a
// success.
Status textless_failure(const fs::path& source, const fs::path&, std::uint32_t, bool) {
    if (source.filename() == "b.png") return Error{};
    return {};
}

// A failed conversion is told by its result, not by its text: one without a text fails the build too.
TEST_F(SmallBuildTest, FailureWithoutATextFailsTheBuild) {
    auto shared = std::make_shared<SmallBuildShared>();
    shared->queue = {{"/r/a.png"}, {"/r/b.png"}};
    small_cache_pool_worker(SmallBuildPool{shared, std::nullopt, "/r/Small", 2, 1024, false, &textless_failure});
    EXPECT_EQ(shared->done.load(), 2u);
    // The worker fills in "unexpected error" for the missing text, so the message still names the
    // file and gives a reason.
    EXPECT_EQ(shared->first_error, "Failed to build resized reference image b.png: unexpected error");
}

std::atomic<int> converters_started{0};
std::atomic<int> images_converted{0};

// The count goes up before the check, so calls 1 and 2 start a thread and call 3 throws. The
// exception is the kind std::thread itself throws when the system has no thread to give. The count
// includes the refused call.
std::thread refuse_third_converter(SmallBuildPool pool) {
    if (++converters_started > 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(small_cache_pool_worker, std::move(pool));
}

// The pause keeps images in the queue while the converters are being started. The count goes up
// after it, so it stands for finished images.
Status slow_convert(const fs::path&, const fs::path&, std::uint32_t, bool) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++images_converted;
    return {};
}

// A system that refuses a converter ends the build without a result (the UI says the build failed),
// while the converters that did start work through the whole queue.
TEST_F(SmallBuildTest, RefusedConverterEndsTheBuildWithoutAResult) {
    fs::path f = folder("refs", {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"});
    converters_started = 0;
    images_converted = 0;
    auto [tx, rx] = make_channel<SmallBuildProgress>();
    // Up to eight converters are allowed, but the third start fails and the exception leaves the
    // call. A count of exactly 3 shows that no further start is tried after the refusal.
    EXPECT_ANY_THROW((void)prepare_small_folder(f, 1024, true, false, std::move(tx), 8, &slow_convert,
                                                &refuse_third_converter));
    EXPECT_EQ(converters_started.load(), 3);
    // The two running converters may still be at work after the exception: six images at 5 ms or
    // more each take them at least 15 ms. Waiting for all six also keeps late counts out of
    // whatever runs next.
    EXPECT_TRUE(testing::wait_until([] { return images_converted.load() == 6; }));
}

TEST_F(SmallBuildTest, VanishedBuildAndProgressMessages) {
    struct Case {
        Language language;
        const char* status;
    };
    const Case cases[] = {{Language::English, "Small build failed."}, {Language::Japanese, "Small 変換に失敗しました。"}};
    for (const Case& c : cases) {
        app->language = c.language;
        // The test keeps both senders, so no thread is involved and it decides exactly when each
        // side of the build goes away.
        auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
        auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
        app->session.start_build(5, std::move(result_rx), std::move(progress_rx));
        app->timer.wait_for_build();

        // One poll takes in all three messages. The counts 0, 2, 1 leave 1 and a.png on show: the
        // last message wins, and no maximum is kept.
        progress_tx.send({"a.png", 0, 5});
        progress_tx.send({"b.png", 2, 5});
        progress_tx.send({"a.png", 1, 5}); // a converter that read the count early: shown as it comes
        poll_background_jobs(*app);
        EXPECT_TRUE(app->session.small_build_rx());
        EXPECT_EQ(app->session.small_progress_done(), 1u);
        EXPECT_EQ(app->session.small_progress_total(), 5u);
        EXPECT_EQ(app->session.small_progress_name(), "a.png");

        // Assigning an empty sender drops the last one, which the next poll sees as a disconnect.
        // With no result in the channel, that means the build failed.
        progress_tx = Sender<SmallBuildProgress>();
        result_tx = Sender<SmallBuildResult>(); // the build thread ended without a result
        poll_background_jobs(*app);
        EXPECT_EQ(app->status_message, c.status);
        EXPECT_FALSE(app->session.small_build_rx());
        EXPECT_FALSE(app->session.small_progress_rx());
        EXPECT_FALSE(app->session.small_progress_name());
        EXPECT_FALSE(app->timer.waiting_for_reference());
        // Only the name and the receivers are cleared at the end; the numbers stay as last
        // reported, so the name is what tells whether progress should be shown.
        EXPECT_EQ(app->session.small_progress_done(), 1u);
        EXPECT_EQ(app->session.small_progress_total(), 5u);
    }

    // Progress alone: its receiver goes once every sender is gone, while the result is still awaited.
    auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
    auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
    app->session.start_build(3, std::move(result_rx), std::move(progress_rx));
    progress_tx.send({"c.png", 3, 3});
    // The message sent just before is still delivered: the poll reads what is queued before it
    // meets the disconnect, so the count gets to 3 and the receiver goes in the same call.
    progress_tx = Sender<SmallBuildProgress>();
    poll_background_jobs(*app);
    EXPECT_FALSE(app->session.small_progress_rx());
    EXPECT_TRUE(app->session.small_build_rx());
    EXPECT_EQ(app->session.small_progress_done(), 3u);
    EXPECT_EQ(app->session.small_progress_name(), "c.png");
}

TEST_F(SmallBuildTest, BuildRequestNeedsAnExistingFolder) {
    fs::path file = ui.dir->path() / "file.png";
    testing::write_png(file, 2, 2, {1, 1, 1});
    // No text, only spaces, and a path that exists but is a file: each counts as no folder chosen.
    // A refused request must leave the list and the timer as they were.
    for (const std::string& text : {std::string(), std::string("   "), file.string()}) {
        app->session.choose_folder(text);
        ReferenceSessionTestHook::set_paths(app->session, {"/old/z.png"});
        // Later passes find the timer still running from the first, which is itself part of what
        // is tested, so it is started only once and stopped after the loop.
        if (!app->timer.timer_running()) (void)app->timer.start(app->now(), 3);
        // Each pass expects the same message, so without this a pass that set no status would go
        // unnoticed.
        app->status_message.clear();
        request_small_build(*app, true);
        EXPECT_EQ(app->status_message, "Choose a reference folder first.") << text;
        EXPECT_EQ(app->session.reference_paths().size(), 1u);
        EXPECT_TRUE(app->timer.timer_running());
        EXPECT_FALSE(app->session.small_build_rx());
    }
    app->timer.stop(app->now(), 3);
}

TEST_F(SmallBuildTest, MissingFolderEmptiesTheList) {
    ReferenceSessionTestHook::set_paths(app->session, {"/old/z.png"});
    // Two entries for one image make position 1 valid before the open, so a change to it would be
    // seen afterwards.
    ReferenceSessionTestHook::set_order(app->session, {0, 0});
    ReferenceSessionTestHook::set_position(app->session, 1);
    open_reference_folder(*app, ui.dir->path() / "nowhere");
    EXPECT_EQ(app->status_message, "Reference folder not found.");
    EXPECT_TRUE(app->session.reference_paths().empty());
    EXPECT_TRUE(app->session.reference_order().empty());
    // A missing folder empties the list and the order but keeps the position, unlike the start of
    // a build, which sets it to 0. A position may therefore lie beyond the order, and code that
    // uses it has to check the size first.
    EXPECT_EQ(app->session.reference_position(), 1u);
    EXPECT_TRUE(ui.fakes.dialogs.asked.empty());
}

TEST_F(SmallBuildTest, SurroundingSpacesAreTrimmed) {
    fs::path f = folder("refs", {"a.png"});
    testing::write_jpeg(f / "Small" / "a.jpg", 40, 30, {1, 2, 3});
    const std::string text = path_display_text(f);
    // The three bytes after the tab are the full-width space U+3000 in UTF-8, so trimming has to
    // go beyond ASCII blanks. The session and the recent list both get the trimmed text.
    open_reference_folder(*app, path_from_utf8("  " + text + "\t\xE3\x80\x80"));
    EXPECT_EQ(app->session.reference_folder(), text);
    ASSERT_FALSE(app->recent_reference_folders.empty());
    EXPECT_EQ(app->recent_reference_folders.front(), text);
    EXPECT_EQ(app->session.reference_paths().size(), 1u);
}

// A folder whose name is not valid text (an archive unpacked from an older system) opens as it was picked:
// built on Yes, opened at once once it has a Small folder, updated, and found also with spaces around it.
TEST_F(SmallBuildTest, AFolderWhoseNameIsNotTextOpens) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("names are UTF-16 there: the one name that is not text, a lone surrogate, is another test's");
#else
    // The bytes FF and FE never occur in valid UTF-8, so turning this name into text and back
    // would lose it. The session has to keep the path itself.
    const fs::path f = folder("refs\xff\xfe", {"a.png", "b.png"});
    ASSERT_TRUE(fs::is_directory(f));

    ui.fakes.dialogs.answers = {YesNoAnswer(true)};
    open_reference_folder(*app, f);
    EXPECT_EQ(app->status_message, "Building Small folder...");
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.png", "b.png"})) << app->status_message;
    EXPECT_EQ(app->session.reference_folder(), f);
    EXPECT_TRUE(fs::exists(f / "Small" / "a.jpg"));

    open_reference_folder(*app, f);
    EXPECT_EQ(app->status_message, "Loaded 2 reference images. Preparing the first one...");
    EXPECT_EQ(ui.fakes.dialogs.asked.size(), 1u) << "asked only the first time";

    request_small_build(*app, false);
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.png", "b.png"})) << app->status_message;

    // Built from the native bytes, since the name can't pass through a text conversion. Trimming
    // must remove the blanks and leave the two odd bytes alone.
    open_reference_folder(*app, fs::path(" " + f.native() + "\t"));
    EXPECT_EQ(app->session.reference_folder(), f);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.png", "b.png"})) << app->status_message;
#endif
}

TEST_F(SmallBuildTest, SharedStemLoadsTheOneCopy) {
    fs::path f = folder("refs", {"a.png"});
    testing::write_jpeg(f / "a.jpg", 40, 30, {1, 2, 3});
    app->session.choose_folder(f.string());
    // Sequential order ties position 0 to a.jpg and position 1 to a.png, so the loop below visits
    // both sources.
    app->reference_order_mode = ReferenceOrderMode::Sequential;
    request_small_build(*app, false);
    ASSERT_TRUE(poll_until_build_ends());
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.jpg", "a.png"}));
    for (std::uint64_t position : {0u, 1u}) {
        select_reference(*app, position);
        // Both sources map to the same Small/a.jpg, so each must find a copy and be shown from it.
        EXPECT_TRUE(current_reference_has_small_copy(*app)) << position;
        poll_background_jobs(*app);
        EXPECT_TRUE(is_current_reference_shown(*app)) << app->status_message;
    }
}

TEST_F(SmallBuildTest, FramesShowTheOpenedFolder) {
    fs::path f = folder("refs", {"a.png", "b.png"});
    testing::write_jpeg(f / "Small" / "a.jpg", 40, 30, {1, 2, 3});
    testing::write_jpeg(f / "Small" / "b.jpg", 40, 30, {1, 2, 3});
    open_reference_folder(*app, f);
    // The frame does the polling here, with no poll called by the test: one frame after the open
    // must be enough to show the image.
    ui.frame();
    EXPECT_TRUE(is_current_reference_shown(*app)) << app->status_message;
    // Only the start of the status is compared. The order is random, so either image may be shown,
    // but the first one is always number 1 of 2.
    EXPECT_EQ(app->status_message.rfind("Loaded. Showing a random image (1/2)", 0), 0u) << app->status_message;
}

} // namespace
} // namespace tindrel
