#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <thread>

#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/portable.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;
using testing::UiHarness;

// Folders nobody checked, opened, built, shown and thumbnailed through the application as the user
// drives it. Every bad file ends as an error text that names it; the session goes on and nothing hangs
// (a hang shows as the bounded waits failing, or as ctest's timeout).

[[maybe_unused]] std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    auto u32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>(v >> s));
    };
    u32(13);
    png += "IHDR";
    u32(width);
    u32(height);
    png += std::string("\x08\x06\x00\x00\x00", 5);
    u32(0); // the checksum does not matter: the size is refused first
    return png;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deletes what it can of a tree, one listing at a time: an entry that vanished or is held open is passed
// over. (The library's remove_all can loop for ever on Windows when another thread renames an entry away
// beneath it, as the build does with its finished copies.)
void remove_tree_once(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
        for (const fs::path& child : children) remove_tree_once(child);
    }
    fs::remove(path, ec);
}

// Deletes a tree another thread is writing into; true when it is gone before the time is up.
bool remove_tree_while_written(const fs::path& folder, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::error_code ec;
    while (fs::exists(fs::symlink_status(folder, ec))) {
        if (std::chrono::steady_clock::now() >= until) return false;
        remove_tree_once(folder);
    }
    return true;
}

class BadInputCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        ui.fakes.system.processors = 8;
        app = &ui.start();
        app->reference_order_mode = ReferenceOrderMode::Sequential;
        app->reference_limit = 100;
        folder = ui.dir->path() / "refs";
        fs::create_directories(folder);
    }
    void TearDown() override {
        clear_shown_reference(*app);
        (void)app->session.abandon_build();
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    // Opens the folder as the reference view does, answering Yes to building its Small folder, and runs
    // frames until any build has ended.
    void open_folder() {
        ui.fakes.dialogs.answers.emplace_back(true);
        open_reference_folder(*app, folder);
        ASSERT_TRUE(testing::wait_until([&] {
            ui.frame();
            return !app->session.small_build_rx();
        }));
    }
    // Shows each listed entry in turn; returns the status after each.
    std::vector<std::string> show_every_entry() {
        std::vector<std::string> statuses;
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(app->session.reference_order().size(), app->session.reference_paths().size()); ++i) {
            ReferenceSessionTestHook::set_position(app->session, i);
            clear_shown_reference(*app);
            app->status_message.clear();
            EXPECT_TRUE(testing::wait_until([&] {
                ui.frame();
                return is_current_reference_shown(*app) ||
                       app->status_message.rfind("Reference load failed: ", 0) == 0;
            })) << i;
            statuses.push_back(app->status_message);
        }
        return statuses;
    }

    UiHarness ui;
    AppState* app = nullptr;
    fs::path folder;
};

TEST_F(BadInputCorpus, EveryBadFileIsAnErrorNamingItAndTheSessionGoesOn) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("the corpus holds a FIFO, symbolic-link loops, a link to /dev/zero and a name that is not UTF-8");
#else
    const Rgb grey{128, 128, 128};
    ASSERT_TRUE(testing::write_jpeg(folder / "good1.jpg", 64, 48, grey, true));
    ASSERT_TRUE(testing::write_png(folder / "good2.png", 48, 64, grey));
    ASSERT_TRUE(testing::write_jpeg(folder / "\xff\xfe name.jpg", 32, 32, grey)); // not UTF-8
    std::string jpeg = file_bytes(folder / "good1.jpg");
    ASSERT_TRUE(testing::write_bytes(folder / "truncated.jpg", jpeg.substr(0, jpeg.size() / 2)));
    ASSERT_TRUE(testing::write_bytes(folder / "empty.jpg", ""));
    ASSERT_TRUE(testing::write_bytes(folder / "png_inside.jpg", file_bytes(folder / "good2.png")));
    ASSERT_TRUE(testing::write_bytes(folder / "huge.png", png_header_only(65500, 65500)));
    fs::create_directory(folder / "directory.jpg");
    fs::create_symlink("loop_b.jpg", folder / "loop_a.jpg");
    fs::create_symlink("loop_a.jpg", folder / "loop_b.jpg");
    ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder / "zero.jpg");
    const std::vector<std::string> bad = {"truncated.jpg", "empty.jpg", "png_inside.jpg", "huge.png", "directory.jpg",
                                          "loop_a.jpg",    "loop_b.jpg", "pipe.jpg",      "zero.jpg"};
    const bool root = ::geteuid() == 0;
    if (!root) {
        ASSERT_TRUE(testing::write_jpeg(folder / "locked.jpg", 16, 16, grey));
        fs::permissions(folder / "locked.jpg", fs::perms::none);
    }
    auto names_a_bad_file = [&](const std::string& text) {
        for (const std::string& name : bad)
            if (text.find(name + ": ") != std::string::npos) return true;
        return !root && text.find("locked.jpg: ") != std::string::npos;
    };

    // The build converts what it can and fails with the first error, which names its file.
    open_folder();
    EXPECT_TRUE(names_a_bad_file(app->status_message)) << app->status_message;
    EXPECT_TRUE(app->session.reference_paths().empty());
    EXPECT_TRUE(fs::exists(folder / "Small" / "good1.jpg"));
    EXPECT_TRUE(fs::exists(folder / "Small" / "_thumbs" / "good2.jpg"));
    EXPECT_TRUE(fs::exists(folder / "Small" / "image.jpg")); // the name that is not UTF-8

    // Opened again it has a Small folder: listed at once, every entry shown or failed by name.
    open_folder();
    const std::size_t listed = app->session.reference_paths().size();
    EXPECT_EQ(listed, 12u + (root ? 0 : 1));
    std::vector<std::string> statuses = show_every_entry();
    std::size_t failed = 0;
    for (const std::string& status : statuses) {
        if (status.rfind("Reference load failed: ", 0) != 0) continue;
        ++failed;
        EXPECT_TRUE(names_a_bad_file(status)) << status;
    }
    EXPECT_EQ(failed, bad.size() + (root ? 0 : 1)) << ::testing::PrintToString(statuses);

    // Thumbnails, as the strip decodes them: the good ones exist, the rest fail by name.
    for (const fs::path& listed_path : app->session.reference_paths()) {
        auto thumb = reference_cache_image(thumbnail_path(listed_path), 64);
        if (!thumb) {
            EXPECT_NE(thumb.error().find(".jpg: "), std::string::npos) << thumb.error();
        }
    }

    // And the session goes on: a good folder opens and shows after all this.
    folder = ui.dir->path() / "fine";
    ASSERT_TRUE(testing::write_png(folder / "ok.png", 20, 20, grey));
    open_folder();
    ASSERT_EQ(app->session.reference_paths().size(), 1u);
    EXPECT_TRUE(testing::wait_until([&] {
        ui.frame();
        return is_current_reference_shown(*app);
    }));
#endif
}

TEST_F(BadInputCorpus, FolderDeletedDuringTheBuildEndsItWithAnErrorNamingAFile) {
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(testing::write_jpeg(folder / ("p" + std::to_string(i) + ".jpg"), 200, 150, {9, 9, 9}, true));
    ui.fakes.dialogs.answers.emplace_back(true);
    open_reference_folder(*app, folder);
    ASSERT_TRUE(testing::wait_until([&] {
        ui.frame();
        return app->session.small_progress_done() > 0 || !app->session.small_build_rx();
    }));
    // Windows refuses to delete a file the build holds open: what is left goes once the build lets go.
    const bool gone_at_once = remove_tree_while_written(folder, std::chrono::seconds(10));
    ASSERT_TRUE(testing::wait_until([&] {
        ui.frame();
        return !app->session.small_build_rx();
    }));
    // The build ends with a result: an error naming the image or the folder it couldn't write (unless
    // every image was done before the folder went), never the vanished build's bare failure.
    EXPECT_NE(app->status_message, "Small build failed.");
    EXPECT_FALSE(app->status_message.empty());
    if (app->status_message.find("Failed") != std::string::npos || app->status_message.find("No such") != std::string::npos) {
        EXPECT_NE(app->status_message.find(": "), std::string::npos) << app->status_message;
    }
    EXPECT_FALSE(app->timer.waiting_for_reference());
    EXPECT_TRUE(gone_at_once || remove_tree_while_written(folder, std::chrono::seconds(10)))
        << "the folder could not be deleted even after the build ended";
}

TEST_F(BadInputCorpus, FiveThousandTinyImagesBuildAndList) {
    SKIP_ON_WINDOWS("five thousand files take minutes to write under Wine, past the test's waits");
    std::string tiny;
    ASSERT_TRUE(testing::write_jpeg(folder / "seed.jpg", 4, 4, {50, 60, 70}));
    tiny = file_bytes(folder / "seed.jpg");
    fs::remove(folder / "seed.jpg");
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(testing::write_bytes(folder / ("t" + std::to_string(i) + ".jpg"), tiny));
    open_folder();
    EXPECT_EQ(app->session.reference_paths().size(), 5000u) << app->status_message;
    EXPECT_TRUE(testing::wait_until([&] {
        ui.frame();
        return is_current_reference_shown(*app);
    }));
}

} // namespace
} // namespace tindrel
