#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "platform/temp_name_fixtures.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "settings/settings_file.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;
using testing::TempDir;
using testing::UiHarness;

RgbaImage decoded(const fs::path& path) {
    auto result = decode_image_file(path);
    EXPECT_TRUE(result.ok()) << path;
    if (result) return *result;
    return {};
}

// The middle pixel's colour, near enough for a JPEG.
bool looks_like(const RgbaImage& image, Rgb colour) {
    if (image.width == 0) return false;
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4];
    auto near = [](int a, int b) { return a - b < 12 && b - a < 12; };
    return near(p[0], colour.r) && near(p[1], colour.g) && near(p[2], colour.b);
}

std::string error_of(const SmallBuildResult& result) {
    return result ? "success" : result.error();
}

// A temporary as a killed run leaves it: written by a process that is gone, before this one started.
fs::path stale_temp(const fs::path& folder, const std::string& name) {
    static const std::string dead = std::to_string(testing::dead_process_id());
    fs::path path = folder / (name + "." + dead + "-7-0.tmp");
    testing::write_bytes(path, "half a file");
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    return path;
}

TEST(SmallBuildJobs, SourcesSharingACopyNameAreOneJobInListingOrder) {
    const std::vector<fs::path> listed = {"/r/A.jpeg", "/r/a.jpg", "/r/a.png", "/r/b.png", "/r/c.d.jpg",
                                          "/r/c.d.png", "/r/e.png"};
    const std::deque<std::vector<fs::path>> expected = {
        {"/r/A.jpeg", "/r/a.jpg", "/r/a.png"}, {"/r/b.png"}, {"/r/c.d.jpg", "/r/c.d.png"}, {"/r/e.png"}};
    EXPECT_EQ(group_by_copy_name(listed), expected);
}

// a.jpg and a.png write the same Small/a.jpg and thumbnail. With one converter per processor they used
// to be converted at once, leaving a copy of one and a thumbnail of the other; now both always come
// from a.png, the later of the two in listing order.
TEST(SmallBuildJobs, CopyAndThumbnailOfASharedStemAlwaysMatch) {
    TempDir dir;
    const Rgb purple{150, 30, 160}, yellow{240, 220, 20};
    ASSERT_TRUE(testing::write_jpeg("F/a.jpg", 64, 48, purple));
    ASSERT_TRUE(testing::write_png("F/a.png", 64, 48, yellow));
    for (char c = 'b'; c <= 'h'; ++c) ASSERT_TRUE(testing::write_png(fs::path("F") / (std::string(1, c) + ".png"), 64, 48, purple));
    for (int run = 0; run < 12; ++run) {
        ASSERT_EQ(error_of(prepare_small_folder("F", 1024, true, true, std::nullopt, 8)), "success");
        EXPECT_TRUE(looks_like(decoded("F/Small/a.jpg"), yellow)) << run;
        EXPECT_TRUE(looks_like(decoded("F/Small/_thumbs/a.jpg"), yellow)) << run;
    }
}

TEST(SmallBuildErrors, NameTheFileTheyAreAbout) {
    TempDir dir;
    ASSERT_TRUE(testing::write_png("F/good.png", 20, 20, {1, 2, 3}));
    fs::create_directories("F/x.jpg");
    EXPECT_EQ(error_of(prepare_small_folder("F", 1024, true, false, std::nullopt, 4)),
              "x.jpg: " + testing::folder_as_file_text());

    TempDir second;
    ASSERT_TRUE(testing::write_png("F/b.png", 20, 20, {1, 2, 3}));
    fs::create_directories("F/Small/_thumbs/b.jpg");
    EXPECT_EQ(error_of(prepare_small_folder("F", 1024, true, false, std::nullopt, 4)),
              path_display_text(fs::path("Small") / "_thumbs" / "b.jpg") + ": Not a regular file");

    TempDir third;
    ASSERT_TRUE(testing::write_bytes("F/cut.jpg", "\xFF\xD8\xFF"));
    std::string error = error_of(prepare_small_folder("F", 1024, true, false, std::nullopt, 4));
    EXPECT_EQ(error.rfind("cut.jpg: ", 0), 0u) << error;
}

// A file that can't be an image says so, not in a decoder's words; a folder the build can't make is named.
TEST(SmallBuildErrors, SayWhatIsWrongWithTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    std::string png_bytes;
    {
        TempDir scratch;
        ASSERT_TRUE(testing::write_png("p.png", 4, 4, {1, 2, 3}));
        std::ifstream in("p.png", std::ios::binary);
        png_bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const Case cases[] = {
        {"empty.jpg", "", "empty.jpg: The file is empty"},
        {"empty.png", "", "empty.png: The file is empty"},
        {"notes.jpg", "just some text", "notes.jpg: Not a JPEG image"},
        {"notes.png", "just some text", "notes.png: Not a PNG image"},
        {"photo.jpg", png_bytes, "photo.jpg: Not a JPEG image"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(testing::write_bytes(fs::path("F") / c.name, c.bytes));
        EXPECT_EQ(error_of(prepare_small_folder("F", 1024, true, false, std::nullopt, 2)), c.error) << c.name;
    }

    // The Small folder can't be made (here a file holds its name; a read-only folder fails the same way).
    TempDir dir;
    ASSERT_TRUE(testing::write_png("F/a.png", 4, 4, {1, 2, 3}));
    ASSERT_TRUE(testing::write_bytes("F/Small", "a file"));
    const std::string error = error_of(prepare_small_folder("F", 1024, true, false, std::nullopt, 2));
    EXPECT_EQ(error.rfind(path_display_text(fs::path("F") / "Small") + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), path_display_text(fs::path("F") / "Small").size() + 2) << error;
}

TEST(StaleTemporaries, GoBeforeABuildAndInTheOpenMode) {
    for (bool build : {true, false}) {
        TempDir dir;
        ASSERT_TRUE(testing::write_png("F/a.png", 20, 20, {1, 2, 3}));
        fs::path copy_temp = stale_temp("F/Small", "a.jpg");
        fs::path thumb_temp = stale_temp("F/Small/_thumbs", "a.jpg");
        fs::path source_folder_temp = stale_temp("F", "a.png"); // not a folder the program writes
        // The short form temporaries have now.
        const fs::path short_temp = fs::path("F/Small") / (".tindrel-" + std::to_string(testing::dead_process_id()) + "-3.tmp");
        testing::write_bytes(short_temp, "half a file");
        fs::last_write_time(short_temp, fs::file_time_type::clock::now() - std::chrono::minutes(5));
        ASSERT_EQ(error_of(prepare_small_folder("F", 1024, build, false, std::nullopt, 2)), "success");
        EXPECT_FALSE(fs::exists(copy_temp));
        EXPECT_FALSE(fs::exists(thumb_temp));
        EXPECT_FALSE(fs::exists(short_temp));
        EXPECT_TRUE(fs::exists(source_folder_temp));
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
}

// The working folder is the user's (a desktop launcher starts the program in the home folder): of the
// names there that look like temporaries, only the stale ones this program provably made go at start.
// The cache is the program's own folder: what earlier versions left there goes too.
TEST(StaleTemporaries, GoAtStartOnlyWhereTheyAreProvablyOurs) {
    UiHarness ui;
    testing::IdleChild live_writer;
    const std::vector<testing::PlantedFile> planted =
        testing::user_folder_files(testing::dead_process_id(), live_writer.id());
    testing::plant_old_files(".", planted);
    fs::path cache_temp = stale_temp(kReferenceCacheFolder, "0123456789abcdef.png");
    ui.start();
    EXPECT_EQ(testing::misplaced_files(".", planted), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(cache_temp));
}

// A hand edit with one typo used to be overwritten by the first auto-save without a trace.
TEST(RejectedSettings, AreKeptBesideTheFileBeforeTheAutoSaveReplacesThem) {
    UiHarness ui;
    AppSettings mine;
    mine.recent_reference_folders = {"/art/poses", "/art/hands"};
    std::string typo = settings_to_json(mine);
    typo.insert(typo.find("\"recent_reference_folders\""), ",");
    ASSERT_TRUE(testing::write_bytes(SETTINGS_FILE_NAME, typo));
    fs::permissions(SETTINGS_FILE_NAME, fs::perms(0600), fs::perm_options::replace);
    ASSERT_TRUE(testing::write_bytes(REJECTED_SETTINGS_FILE_NAME, "an older rejected file"));

    AppState& app = ui.start();
    EXPECT_TRUE(app.recent_reference_folders.empty()); // the defaults, as before
    ui.frame();
    ui.fakes.clock.advance(Millis(400));
    ui.frame();

    auto text = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(text(REJECTED_SETTINGS_FILE_NAME), typo);
#ifndef _WIN32 // no POSIX modes there
    EXPECT_EQ(fs::status(REJECTED_SETTINGS_FILE_NAME).permissions() & fs::perms::mask, fs::perms(0600));
#endif
    EXPECT_NE(text(SETTINGS_FILE_NAME), typo);
    EXPECT_TRUE(settings_from_json(text(SETTINGS_FILE_NAME)));
}

} // namespace
} // namespace tindrel
