// Listing and making folders: the one listing every folder goes through, and folders made to last.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/new_file.h"
#include "platform/path_text.h"
#include "reference/library_fixtures.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> names_of(std::vector<fs::path> paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths) names.push_back(path_bytes(path.filename()));
    std::sort(names.begin(), names.end());
    return names;
}

bool is_long_path_refusal(const std::string& error) {
    return error.find("The path is longer than Windows allows") != std::string::npos;
}

// A folder of 300 characters and more (components of 100) holding images, picked while the working
// folder holds images of its own: every listing gives the long folder's names or, where the system
// won't take such paths, says so; never the working folder's. (The MinGW runtime's own iteration cut
// the path to 260 characters and listed the working folder; a build then failed on "blue.jpg".)
TEST(FolderListing, AFolderPastTheOldWindowsLimitIsListedAsItselfOrRefused) {
    TempDir dir;
    ASSERT_TRUE(testing::write_png("blue.jpg", 4, 4, {0, 0, 255}));
    ASSERT_TRUE(testing::write_png("green.png", 4, 4, {0, 255, 0}));
    const fs::path stale_here = ".tindrel-" + std::to_string(testing::dead_process_id()) + "-0.tmp";
    ASSERT_TRUE(testing::write_bytes(stale_here, "half a file"));
    fs::last_write_time(stale_here, fs::file_time_type::clock::now() - std::chrono::minutes(5));

    const fs::path folder = dir.path() / std::string(100, 'a') / std::string(100, 'b') / std::string(100, 'c');
    ASSERT_GE(folder.native().size(), 300u);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const bool made = !ec && testing::write_png(folder / "long1.png", 4, 4, {255, 0, 0}) &&
                      testing::write_png(folder / "long2.png", 4, 4, {255, 0, 0});
    const std::vector<std::string> long_names = {"long1.png", "long2.png"};

    Result<std::vector<fs::path>> listed = list_folder(folder);
    if (listed) {
        EXPECT_TRUE(made) << "a folder that could not be made is listed as having entries";
        EXPECT_EQ(names_of(*listed), made ? long_names : std::vector<std::string>{});
        for (const fs::path& entry : *listed) EXPECT_EQ(entry.parent_path(), folder);
    } else {
        EXPECT_TRUE(is_long_path_refusal(listed.error())) << listed.error();
    }

    // The listings built on it agree with it.
    Result<std::vector<fs::path>> images = read_reference_images(folder);
    EXPECT_EQ(images.ok(), listed.ok()) << images.error();
    if (images) {
        EXPECT_EQ(names_of(*images), names_of(listed ? *listed : std::vector<fs::path>{}));
    }
    EXPECT_EQ(count_image_entries(folder), listed ? listed->size() : 0u);

    // A build of it copies the long folder's images or says why it can't; it never converts the working
    // folder's.
    SmallBuildResult built = prepare_small_folder(folder, 64, true, false, std::nullopt, 2);
    if (built) {
        Result<std::vector<fs::path>> copies = list_folder(folder / "Small");
        ASSERT_TRUE(copies) << copies.error();
        EXPECT_EQ(names_of(*copies), (std::vector<std::string>{"_thumbs", "long1.jpg", "long2.jpg"}));
        EXPECT_TRUE(has_small_folder(folder));
    } else {
        EXPECT_EQ(built.error().find("blue.jpg"), std::string::npos) << built.error();
        EXPECT_TRUE(is_long_path_refusal(built.error())) << built.error();
    }
    EXPECT_FALSE(fs::exists("Small")) << "the working folder got a Small folder";

    // A cleanup of the long folder cleans there or nowhere.
    (void)remove_stale_temporaries(folder, FolderOwner::User);
    EXPECT_TRUE(fs::exists(stale_here)) << "the working folder was cleaned instead";
}

TEST(FolderListing, AFolderThatIsNotThereOrIsAFileHasNoEntries) {
    TempDir dir;
    ASSERT_TRUE(testing::write_bytes("file.txt", "x"));
    for (const char* path : {"gone", "file.txt", ""}) {
        Result<std::vector<fs::path>> listed = list_folder(path);
        ASSERT_TRUE(listed) << path << ": " << listed.error();
        EXPECT_TRUE(listed->empty()) << path;
    }
}

TEST(FolderListing, AVisitStopsWhenAsked) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(testing::write_bytes(fs::path("F") / name, "x"));
    int seen = 0;
    ASSERT_TRUE(visit_folder("F", [&](const fs::path&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

bool fail_folder_flush(FileStep step) { return step == FileStep::FolderSync; }

// A new folder's entry lives in the folder above it: the program flushes that, or a power cut can take
// the new folder away with every file flushed into it since. The flush is seen through the disk-fault
// seam: when it fails, making a new folder fails with it; a folder that is there already needs none.
TEST(FolderCreation, MakesTheMissingFoldersFlushesEachParentAndSaysWhichItMade) {
    TempDir dir;
    fs::create_directory("a");
    Result<std::vector<fs::path>> made = create_folders("a/b/c/");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, (std::vector<fs::path>{"a/b", "a/b/c"}));
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    made = create_folders("a/b/c");
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(made->empty());

    set_file_fault_hook(&fail_folder_flush);
    Result<std::vector<fs::path>> unflushed = create_folders("a/new");
    Result<std::vector<fs::path>> there = create_folders("a/b");
    set_file_fault_hook(nullptr);
#ifdef _WIN32
    // Windows keeps a new folder's entry itself: there is no flush to fail.
    EXPECT_TRUE(unflushed) << unflushed.error();
#else
    EXPECT_FALSE(unflushed) << "a new folder was made without flushing the folder above it";
#endif
    EXPECT_TRUE(there) << there.error();

    ASSERT_TRUE(testing::write_bytes("a/file", "x"));
    Result<std::vector<fs::path>> blocked = create_folders("a/file/d");
    EXPECT_FALSE(blocked);
    EXPECT_NE(blocked.error(), "");
    blocked = create_folders("a/file");
    EXPECT_FALSE(blocked);
    EXPECT_NE(blocked.error(), "");
}

// Only empty folders of the list go: one that holds anything, or that became a file, stays.
TEST(FolderCreation, OnlyEmptyFoldersAreRemoved) {
    TempDir dir;
    Result<std::vector<fs::path>> made = create_folders("x/y/z");
    ASSERT_TRUE(made) << made.error();
    remove_empty_folders(*made);
    EXPECT_TRUE(fs::exists(".")) << "the working folder";
    EXPECT_FALSE(fs::exists("x"));

    made = create_folders("p/q/r");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(testing::write_bytes("p/q/mine.txt", "the user's"));
    remove_empty_folders(*made);
    EXPECT_FALSE(fs::exists("p/q/r"));
    EXPECT_TRUE(fs::exists("p/q/mine.txt"));
}

} // namespace
} // namespace tindrel
