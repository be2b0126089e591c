// The reference session on its own: no application state, no window.
#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "reference/reference_session.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;

// A session with three listed images, an order of five entries over them (one out of range), and a
// position in the middle.
ReferenceSession listed_session() {
    ReferenceSession session;
    OrderRules rules;
    rules.mode = ReferenceOrderMode::Sequential;
    rules.limit = 5;
    // Five sequential entries over three images wrap around to 0, 1, 2, 0, 1, so position 3 names
    // a.jpg again and one more entry follows it.
    session.list_ready("/refs", {"/refs/a.jpg", "/refs/b.jpg", "/refs/c.jpg"}, rules);
    // EXPECT and not ASSERT: a failing gtest ASSERT returns without a value, which a function that
    // returns the session cannot do.
    EXPECT_TRUE(session.select(3));
    return session;
}

// Each case starts from the same listed session at position 3. All three resets empty the list and
// the order; they differ in whether the position and the folder survive.
TEST(ReferenceSession, OneResetForgetsWhatItsScopeSays) {
    struct Case {
        const char* name;
        SessionReset what;
        std::uint64_t position;
        fs::path folder;
    };
    const Case cases[] = {
        {"folder not found: the position stays", SessionReset::List, 3, "/refs"},
        {"a build starts", SessionReset::ListAndPosition, 0, "/refs"},
        {"New", SessionReset::Everything, 0, ""},
    };
    for (const Case& c : cases) {
        ReferenceSession session = listed_session();
        session.reset(c.what);
        EXPECT_TRUE(session.reference_paths().empty()) << c.name;
        EXPECT_TRUE(session.reference_order().empty()) << c.name;
        EXPECT_EQ(session.reference_position(), c.position) << c.name;
        EXPECT_EQ(session.reference_folder(), c.folder) << c.name;
        // Position 3 survives the List reset, but over an empty order it names no entry, so there
        // is no source for it.
        EXPECT_FALSE(session.current_source()) << c.name;
    }
}

// The order has five entries, so positions run from 0 to 4. A refused move returns false and
// leaves the position where it was, with no wrap to the start.
TEST(ReferenceSession, SelectAdvanceAndRewindStayInTheOrder) {
    ReferenceSession session = listed_session();
    ASSERT_EQ(session.reference_order(), (std::vector<std::uint64_t>{0, 1, 2, 0, 1}));
    EXPECT_FALSE(session.select(5));
    EXPECT_EQ(session.reference_position(), 3u);
    ASSERT_TRUE(session.current_source());
    EXPECT_EQ(*session.current_source(), "/refs/a.jpg");
    ASSERT_TRUE(session.next_source());
    EXPECT_EQ(*session.next_source(), "/refs/b.jpg");

    EXPECT_TRUE(session.advance());
    EXPECT_EQ(session.reference_position(), 4u);
    EXPECT_FALSE(session.next_source());
    EXPECT_FALSE(session.advance()) << "the last position";
    EXPECT_EQ(session.reference_position(), 4u);

    session.rewind();
    EXPECT_EQ(session.reference_position(), 0u);
    session.reset(SessionReset::List);
    EXPECT_FALSE(session.advance()) << "an empty order";
    EXPECT_FALSE(session.select(0));
}

// In these cases skip_past settles on the first entry that differs from the seen path, or on 0
// when none does. One image with limit 3 gives three equal entries, so the position stays 0.
TEST(ReferenceSession, ASessionBeginsPastTheReferenceAlreadySeen) {
    struct Case {
        const char* name;
        std::vector<fs::path> listed;
        std::uint64_t limit;
        fs::path seen;
        std::uint64_t position;
    };
    // The last case holds because fs::path compares element by element: x//a.jpg equals x/a.jpg
    // although the strings differ, so the position moves to 1.
    const Case cases[] = {
        {"the first differs", {"a.jpg", "b.jpg"}, 2, "b.jpg", 0},
        {"the first is the one seen", {"a.jpg", "b.jpg"}, 2, "a.jpg", 1},
        {"every entry is the one seen", {"a.jpg"}, 3, "a.jpg", 0},
        {"one entry only", {"a.jpg"}, 1, "a.jpg", 0},
        {"compared as paths", {"x/a.jpg", "x/b.jpg"}, 2, "x//a.jpg", 1},
    };
    for (const Case& c : cases) {
        ReferenceSession session;
        OrderRules rules;
        rules.mode = ReferenceOrderMode::Sequential;
        rules.limit = c.limit;
        session.list_ready("x", c.listed, rules);
        session.skip_past(c.seen);
        EXPECT_EQ(session.reference_position(), c.position) << c.name;
    }
}

// Trimming shows in what trimmed_folder returns, not in the shown text, which keeps the outer
// blanks, the ideographic space U+3000 included.
TEST(ReferenceSession, TheFolderIsAPathAndItsTextIsDerived) {
    ReferenceSession session;
    session.choose_folder(path_from_utf8(" \t/refs/poses\u3000"));
    EXPECT_EQ(session.trimmed_folder(), fs::path("/refs/poses"));
    EXPECT_EQ(session.reference_folder_text(), " \t/refs/poses\u3000");
    session.choose_folder("/refs/poses");
    EXPECT_EQ(session.trimmed_folder(), fs::path("/refs/poses"));
#ifndef _WIN32
    // A name that is not text keeps every byte; only its shown text is lossy.
    session.choose_folder(fs::path(" /refs/\xff\xfe "));
    EXPECT_EQ(session.trimmed_folder().native(), "/refs/\xff\xfe");
    // Each of the two bytes that are not UTF-8 shows as U+FFFD, which is ef bf bd in UTF-8.
    EXPECT_EQ(session.reference_folder_text(), " /refs/\xef\xbf\xbd\xef\xbf\xbd ");
#endif
}

// The session takes both receivers and the test keeps the senders, so the test decides what each
// poll finds. The string passed to poll_build becomes the error only when the sender goes without
// a result; a failure that was sent keeps its own text.
TEST(ReferenceSession, ABuildEndsInItsPollAndTellsTheListItPrecededIt) {
    struct Case {
        const char* name;
        std::optional<SmallBuildResult> sent; // nothing: the build thread ends without a result
        bool succeeded;
        std::string error;
    };
    const Case cases[] = {
        {"success", SmallBuildResult(fs::path("/refs")), true, ""},
        {"failure", SmallBuildResult(Error{"a.jpg: bad"}), false, "a.jpg: bad"},
        {"vanished", std::nullopt, false, "Small build failed."},
    };
    for (const Case& c : cases) {
        ReferenceSession session = listed_session();
        auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
        auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
        session.start_build(3, std::move(result_rx), std::move(progress_rx));
        EXPECT_TRUE(session.reference_paths().empty()) << c.name;
        EXPECT_EQ(session.reference_position(), 0u) << c.name;
        EXPECT_EQ(session.small_progress_name(), std::string()) << c.name;
        EXPECT_EQ(session.small_progress_total(), 3u) << c.name;
        EXPECT_TRUE(session.build_running()) << c.name;

        EXPECT_FALSE(session.poll_build("Small build failed.").result) << c.name << ": nothing sent yet";
        ASSERT_TRUE(progress_tx.send(SmallBuildProgress{"b.jpg", 1, 3}));
        EXPECT_FALSE(session.poll_build("Small build failed.").result) << c.name;
        EXPECT_EQ(session.small_progress_name(), "b.jpg") << c.name;
        EXPECT_EQ(session.small_progress_done(), 1u) << c.name;

        // The sender goes before the next poll in all three cases, so a queued result must win
        // over the closed channel; otherwise a success would be reported as a failed build.
        if (c.sent) {
            ASSERT_TRUE(result_tx.send(*c.sent));
        }
        { auto gone = std::move(result_tx); }
        const SmallBuildPoll poll = session.poll_build("Small build failed.");
        ASSERT_TRUE(poll.result) << c.name;
        EXPECT_EQ(poll.result->ok(), c.succeeded) << c.name;
        if (!c.succeeded) {
            EXPECT_EQ(poll.result->error(), c.error) << c.name;
        }
        EXPECT_FALSE(session.build_running()) << c.name;
        EXPECT_FALSE(session.small_progress_rx()) << c.name;
        // A failed build's progress ends here; a finished one's stays for its list to see.
        EXPECT_EQ(session.converting(), c.succeeded) << c.name;
        if (c.succeeded) {
            // The first list after a finished build returns true and ends the converting state, so
            // the same call made again counts as a plain open.
            EXPECT_TRUE(session.list_ready("/refs", {"/refs/a.jpg"}, OrderRules{})) << "after a build";
            EXPECT_FALSE(session.converting());
            EXPECT_FALSE(session.list_ready("/refs", {"/refs/a.jpg"}, OrderRules{})) << "an open";
        }
    }
}

TEST(ReferenceSession, AnAbandonedBuildIsNoLongerRead) {
    ReferenceSession session;
    EXPECT_FALSE(session.abandon_build()) << "none ran";
    auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
    auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
    session.start_build(1, std::move(result_rx), std::move(progress_rx));
    EXPECT_TRUE(session.abandon_build());
    EXPECT_FALSE(session.converting());
    EXPECT_FALSE(result_tx.send(SmallBuildResult(fs::path("/refs")))) << "its receiver is gone";
    // Abandoning is not a failure: the poll yields no result at all, where a sender that vanished
    // would have given the fallback error.
    EXPECT_FALSE(session.poll_build("Small build failed.").result);
}

} // namespace
} // namespace tindrel
