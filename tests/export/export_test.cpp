#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "export/export.h"
#include "export/export_fixtures.h"
#include "platform/temp_name_fixtures.h"
#include "image/image_fixtures.h"
#include "image/codecs.h"
#include "platform/new_file.h"
#include "platform/path_text.h"
#include "support/harness.h"
#include "support/long_names.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::decode_gif;
using testing::folder_names;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportFrames : public ::testing::Test {
protected:
    testing::TempDir temp;
    fs::path dir = temp.path();
    std::vector<BitmapFrame> frames = testing::drawn_frames(3, true, false);

    ExportJob job(ExportFormat format, fs::path path, std::uint32_t scale = 100) {
        ExportJob j;
        j.frames = &frames;
        j.path = std::move(path);
        j.format = format;
        j.scale_percent = scale;
        return j;
    }
};

TEST_F(ExportFrames, NoFramesIsAnErrorForEveryFormat) {
    frames.clear();
    for (ExportFormat format : {ExportFormat::JpgSequence, ExportFormat::Gif, ExportFormat::JpgSpriteSheet}) {
        Result<fs::path> result = export_frames(job(format, dir / "out"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "There are no frames to export");
    }
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{});
}

TEST_F(ExportFrames, JpgSequenceWritesNumberedImagesIntoNewFolders) {
    const BitmapFrame first = frames[0];
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    ExportJob j = job(ExportFormat::JpgSequence, dir / "a" / "b" / "Tindrel_260314_0915", 10);
    j.progress = [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); };
    Result<fs::path> result = export_frames(j);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, dir / "a" / "b" / "Tindrel_260314_0915");
    EXPECT_EQ(folder_names(*result), (std::vector<std::string>{"001_1.jpg", "002_2.jpg", "003_3.jpg"}));
    for (const std::string& name : folder_names(*result)) {
        auto decoded = decode_image_file(*result / name);
        ASSERT_TRUE(decoded.ok()) << name;
        EXPECT_EQ(decoded->width, 108u);
        EXPECT_EQ(decoded->height, 144u);
    }
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(frames[0].black.pixels, first.black.pixels);
    EXPECT_EQ(frames[0].red->pixels, first.red->pixels);

    // Again with fewer frames at full size: the same names are replaced, the longer run's last image stays.
    frames.pop_back();
    ASSERT_TRUE(export_frames(job(ExportFormat::JpgSequence, *result)));
    EXPECT_EQ(folder_names(*result), (std::vector<std::string>{"001_1.jpg", "002_2.jpg", "003_3.jpg"}));
    EXPECT_EQ(decode_image_file(*result / "001_1.jpg").value().width, 1080u);
    EXPECT_EQ(decode_image_file(*result / "003_3.jpg").value().width, 108u);
}

TEST_F(ExportFrames, GifHoldsEveryFrameAtTheRatesDelayAndReplacesAnOldFile) {
    fs::create_directories(dir / "gifs");
    write_text(dir / "gifs" / "x.gif", "old");
    ExportJob j = job(ExportFormat::Gif, dir / "gifs" / "x.gif", 50);
    j.gif_rate = 12;
    Result<fs::path> result = export_frames(j);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, dir / "gifs" / "x.gif");
    EXPECT_EQ(folder_names(dir / "gifs"), std::vector<std::string>{"x.gif"});
    testing::DecodedGif gif = decode_gif(*result);
    EXPECT_EQ(gif.width, 540);
    EXPECT_EQ(gif.height, 720);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (const auto& frame : gif.frames) {
        EXPECT_EQ(frame.delay, 8);
        EXPECT_EQ(frame.disposal, DISPOSE_BACKGROUND);
        EXPECT_GT(frame.local_table_size, 0);
    }
    EXPECT_FALSE(gif.loop_extension);

    // A rate of 0 counts as 1; missing parent folders are made.
    j.gif_rate = 0;
    j.scale_percent = 10;
    j.path = dir / "new" / "deeper" / "y.gif";
    ASSERT_TRUE(export_frames(j));
    EXPECT_EQ(decode_gif(j.path).frames.at(0).delay, 100);
}

TEST_F(ExportFrames, AGifThatFailsPartWayLeavesTheOldFileAndNoTemporaryOne) {
    write_text(dir / "x.gif", "old");
    std::atomic<bool> stop{false};
    ExportJob j = job(ExportFormat::Gif, dir / "x.gif", 10);
    j.cancel = &stop;
    j.progress = [&](std::uint64_t done, std::uint64_t) {
        if (done == 2) stop = true;
    };
    Result<fs::path> result = export_frames(j);
    ASSERT_FALSE(result);
    EXPECT_EQ(read_text(dir / "x.gif"), "old");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"x.gif"});
}

// A GIF export killed part way left its temporary in the export folder for good; the next export into
// that folder cleans what dead writers left there. The folder is the user's (Documents, the desktop): of
// the names that look like temporaries, only the ones this program provably made go.
TEST_F(ExportFrames, AnExportCleansOnlyItsOwnStaleTemporariesOutOfItsFolder) {
    testing::IdleChild live_writer;
    const std::vector<testing::PlantedFile> planted =
        testing::user_folder_files(testing::dead_process_id(), live_writer.id());
    for (ExportFormat format : {ExportFormat::Gif, ExportFormat::JpgSpriteSheet, ExportFormat::JpgSequence}) {
        const fs::path folder = dir / std::to_string(static_cast<int>(format));
        testing::plant_old_files(folder, planted);
        const fs::path target = format == ExportFormat::JpgSequence ? folder : folder / "x.gif";
        ASSERT_TRUE(export_frames(job(format, target, 10))) << static_cast<int>(format);
        EXPECT_EQ(testing::misplaced_files(folder, planted), std::vector<std::string>{}) << static_cast<int>(format);
    }
}

// A legal name near the file system's limit of 255 bytes: the temporary the file is written under must
// fit wherever the name fits.
TEST_F(ExportFrames, ANameNearTheLengthLimitIsWritten) {
    const std::string stem = testing::long_stem("ab立ち姿"); // with ".gif", 240 bytes
    for (ExportFormat format : {ExportFormat::Gif, ExportFormat::JpgSpriteSheet}) {
        const fs::path target = dir / path_from_utf8(stem + (format == ExportFormat::Gif ? ".gif" : ".jpg"));
        Result<fs::path> written = export_frames(job(format, target, 10));
        ASSERT_TRUE(written) << written.error();
        EXPECT_GT(fs::file_size(target), 0u);
    }
    EXPECT_EQ(folder_names(dir).size(), 2u); // the two files, no temporary
}

// Frames are reduced on many threads and written in order: the file is the one a single thread writes,
// byte for byte, for frames of a few colours (exact tables) and of many (learned tables) alike.
TEST(GifInParallel, TheFileIsByteForByteTheSerialOne) {
    testing::TempDir temp;
    std::vector<BitmapFrame> frames = testing::drawn_frames(5, true, true);
    std::vector<BitmapFrame> black = testing::drawn_frames(2);
    frames.insert(frames.begin() + 2, black.begin(), black.end());
    ExportJob j;
    j.frames = &frames;
    j.format = ExportFormat::Gif;
    j.scale_percent = 25;
    std::vector<std::string> files;
    for (unsigned threads : {1u, 3u, 16u}) {
        j.gif_threads = threads;
        j.path = temp.path() / ("t" + std::to_string(threads) + ".gif");
        std::vector<std::uint64_t> progress;
        j.progress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_EQ(total, frames.size());
            progress.push_back(done);
        };
        Result<fs::path> result = export_frames(j);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(progress, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7})) << threads;
        files.push_back(read_text(j.path));
    }
    EXPECT_EQ(decode_gif(j.path).frames.size(), 7u);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
}

TEST_F(ExportFrames, SpriteSheetIsJpegWhateverTheNameSays) {
    write_text(dir / "sheet.png", "old");
    ExportJob j = job(ExportFormat::JpgSpriteSheet, dir / "sheet.png");
    frames.resize(1);
    Result<fs::path> result = export_frames(j);
    ASSERT_TRUE(result) << result.error();
    std::vector<std::uint8_t> bytes = testing::read_bytes(dir / "sheet.png");
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    auto decoded = decode_jpeg(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.ok());
    const RgbaImage& sheet = *decoded;
    EXPECT_EQ(sheet.width, 1600u);
    EXPECT_EQ(sheet.height, 1067u);
    // The right half is the empty cell.
    for (std::uint32_t y = 0; y < sheet.height; y += 50) EXPECT_GE(sheet.pixels[(y * 1600 + 1500) * 4], 250);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"sheet.png"});

    j.sheet_mode = ExportSheetMode::AutoTall;
    j.path = dir / "more" / "s.jpg";
    frames = testing::drawn_frames(4);
    ASSERT_TRUE(export_frames(j));
    auto tall = decode_image_file(j.path);
    EXPECT_EQ(tall->width, 1200u);
    EXPECT_EQ(tall->height, 1600u);
}

TEST_F(ExportFrames, ADestinationThatCantBeWrittenGivesTheSystemsReason) {
    // A plain file where a folder should be: no user can create anything below it.
    write_text(dir / "file", "x");
    for (ExportFormat format : {ExportFormat::JpgSequence, ExportFormat::Gif, ExportFormat::JpgSpriteSheet}) {
        Result<fs::path> result = export_frames(job(format, dir / "file" / "inner" / "out.jpg", 10));
        ASSERT_FALSE(result) << int(format);
        EXPECT_FALSE(result.error().empty());
        EXPECT_NE(result.error(), "There are no frames to export");
    }
    // A folder where the file should be.
    fs::create_directories(dir / "taken.gif" / "x");
    Result<fs::path> result = export_frames(job(ExportFormat::Gif, dir / "taken.gif", 10));
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(dir / "taken.gif" / "x"));
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"file", "taken.gif"}));
}

// The disk fails at the flush of the file after the first syncs_left ones (a full disk fails its writes
// the same way, earlier); the user's file named by plant_on_failure appears in the export's folder just then.
int syncs_left = 0;
fs::path plant_on_failure;
bool fail_after_syncs(FileStep step) {
    if (step != FileStep::Sync || syncs_left-- > 0) return false;
    if (!plant_on_failure.empty()) write_text(plant_on_failure, "the user's");
    return true;
}

// An export that fails leaves no empty folder of its own making behind (a Tindrel_<date> folder whose
// first image found the disk full); a folder that was there before, or that holds anything, stays.
TEST_F(ExportFrames, AFailedExportLeavesNoEmptyFolderOfItsOwnMaking) {
    struct Case {
        const char* what;
        ExportFormat format;
        fs::path target;         // below dir
        fs::path there_before;   // a folder that exists before the export, or nothing
        int syncs_left;          // files written before the disk fails
        const char* planted;     // the user's file put into the target folder as the disk fails, or nothing
        fs::path first_gone;     // the outermost folder that must be gone, or nothing
        fs::path kept;           // a folder that must stay
        std::vector<std::string> kept_names;
    };
    const std::vector<Case> cases = {
        {"a new sequence folder, the first image fails", ExportFormat::JpgSequence, "docs/Tindrel_1", "docs", 0, nullptr,
         "docs/Tindrel_1", "docs", {}},
        {"new folders all the way down", ExportFormat::JpgSequence, "new/deeper/Tindrel_2", "", 0, nullptr, "new", "", {}},
        {"the sequence folder was there before", ExportFormat::JpgSequence, "docs/Tindrel_3", "docs/Tindrel_3", 0, nullptr,
         "", "docs/Tindrel_3", {}},
        {"the second image fails", ExportFormat::JpgSequence, "docs/Tindrel_4", "docs", 1, nullptr, "",
         "docs/Tindrel_4", {"001_1.jpg"}},
        {"the user put a file into it meanwhile", ExportFormat::JpgSequence, "docs/Tindrel_5", "docs", 0, "notes.txt", "",
         "docs/Tindrel_5", {"notes.txt"}},
        {"a GIF in a new folder", ExportFormat::Gif, "gifs/x.gif", "", 0, nullptr, "gifs", "", {}},
        {"a sheet in a new folder", ExportFormat::JpgSpriteSheet, "sheets/x.jpg", "", 0, nullptr, "sheets", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.there_before.empty()) fs::create_directories(dir / c.there_before);
        const fs::path target = dir / c.target;
        const fs::path folder = c.format == ExportFormat::JpgSequence ? target : target.parent_path();
        syncs_left = c.syncs_left;
        plant_on_failure = c.planted ? folder / c.planted : fs::path();
        set_file_fault_hook(&fail_after_syncs);
        Result<fs::path> result = export_frames(job(c.format, target, 10));
        set_file_fault_hook(nullptr);
        plant_on_failure.clear();
        EXPECT_FALSE(result);
        if (!c.first_gone.empty()) {
            EXPECT_FALSE(fs::exists(dir / c.first_gone));
        }
        if (!c.kept.empty()) {
            EXPECT_TRUE(fs::is_directory(dir / c.kept));
            if (c.kept != "docs") {
                EXPECT_EQ(folder_names(dir / c.kept), c.kept_names);
            }
        }
        fs::remove_all(dir / "docs");
        EXPECT_EQ(folder_names(dir), std::vector<std::string>{});
    }
}

// "Permission denied" alone leaves the user to guess which folder refused: every export names the folder
// it could not make or the file it could not write, and keeps the system's reason after it.
TEST_F(ExportFrames, AFailedExportNamesWhatItCouldNotWrite) {
    write_text(dir / "file", "x"); // a plain file where a folder should be: nothing can be made below it
    fs::create_directories(dir / "seq" / "001_1.jpg" / "x"); // a folder where the first image goes
    fs::create_directories(dir / "taken.gif" / "x");
    fs::create_directories(dir / "taken.jpg" / "x");
    struct Case {
        ExportFormat format;
        fs::path path;
        fs::path named;
    };
    const Case cases[] = {
        {ExportFormat::JpgSequence, dir / "file" / "inner" / "seq", dir / "file" / "inner" / "seq"},
        {ExportFormat::JpgSequence, dir / "seq", dir / "seq" / "001_1.jpg"},
        {ExportFormat::Gif, dir / "file" / "inner" / "out.gif", dir / "file" / "inner"},
        {ExportFormat::Gif, dir / "taken.gif", dir / "taken.gif"},
        {ExportFormat::JpgSpriteSheet, dir / "file" / "inner" / "sheet.jpg", dir / "file" / "inner"},
        {ExportFormat::JpgSpriteSheet, dir / "taken.jpg", dir / "taken.jpg"},
    };
    for (const Case& c : cases) {
        Result<fs::path> result = export_frames(job(c.format, c.path, 10));
        ASSERT_FALSE(result) << path_display_text(c.path);
        const std::string named = path_display_text(c.named) + ": ";
        EXPECT_EQ(result.error().rfind(named, 0), 0u) << result.error();
        EXPECT_GT(result.error().size(), named.size()) << "the system's reason follows: " << result.error();
    }
}

} // namespace
} // namespace tindrel
