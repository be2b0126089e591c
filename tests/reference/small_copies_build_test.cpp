// Writing Small copies and thumbnails.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "image/image_fixtures.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

using testing::TempDir;
using namespace tindrel::testing;

// Takes the size from a full decode, so a matching size also shows that the file can be read as an
// image.
ImageSize size_of_file(const fs::path& p) {
    RgbaImage image = must_decode_file(p);
    return {image.width, image.height};
}

// A file that can't be opened reads as an empty string, so comparing it with a marker text fails
// the check instead of throwing.
std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An output stream doesn't create folders, so the parents are made first; every path passed here
// has a folder part. An existing file is truncated, and the temporary stream closes at the end of
// its statement, so the text is in the file before the next step reads it.
void put_text(const fs::path& p, const char* text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Leftover temporary files would be seen by the listing as clutter and never cleaned up.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted to let the tests compare whole
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BuildResizedReference, CopyIsScaledDownAndThumbnailIsSquare) {
    TempDir dir;
    fs::create_directories("F");
    write_jpeg_file("F/big.jpg", gradient_image(4000, 3000));
    write_jpeg_file("F/wide.jpg", gradient_image(1025, 10));
    write_png_file("F/small.png", gradient_image(300, 200));
    struct Case {
        const char* source;
        const char* stem;
        ImageSize copy;
    };
    // At a limit of 1024, 4000 x 3000 becomes 1024 x 768 (3000 * 1024 / 4000). For 1025 x 10 the
    // height comes to 9.99 and must round to 10, not be cut to 9. The 300 x 200 source already
    // fits and must not be enlarged.
    const Case cases[] = {{"F/big.jpg", "big", {1024, 768}}, {"F/wide.jpg", "wide", {1024, 10}}, {"F/small.png", "small", {300, 200}}};
    for (const Case& c : cases) {
        ASSERT_EQ(build_resized_reference(c.source, "F/Small", 1024, false).error(), "") << c.source;
        EXPECT_EQ(size_of_file(fs::path("F/Small") / (std::string(c.stem) + ".jpg")), c.copy) << c.source;
        // The thumbnail is 64 x 64 whatever the shape of the source, even for the 1025 x 10 strip.
        EXPECT_EQ(size_of_file(fs::path("F/Small/_thumbs") / (std::string(c.stem) + ".jpg")), (ImageSize{64, 64}));
        // The load went through the cache, which now holds the same size.
        EXPECT_EQ(size_of_file(reference_cache_path(c.source, 1024)), c.copy);
    }
    // The exact list also shows that the PNG source got a .jpg copy and that no temporary name was
    // left behind. The underscore sorts before lower-case letters, so _thumbs comes first.
    EXPECT_EQ(names_in("F/Small"), (std::vector<std::string>{"_thumbs", "big.jpg", "small.jpg", "wide.jpg"}));
    EXPECT_EQ(names_in("F/Small/_thumbs"), (std::vector<std::string>{"big.jpg", "small.jpg", "wide.jpg"}));
}

TEST(BuildResizedReference, SkipsWhatIsAlreadyConvertedUnlessOverwriting) {
    TempDir dir;
    fs::create_directories("F");
    for (const char* name : {"a", "b", "c"}) write_jpeg_file(fs::path("F") / (std::string(name) + ".jpg"), gradient_image(80, 60));
    // Only a and b are really converted here; c gets hand-made files below, so its state can
    // differ from what a conversion would leave.
    for (const char* name : {"a", "b"}) ASSERT_EQ(build_resized_reference(fs::path("F") / (std::string(name) + ".jpg"), "F/Small", 512, false).error(), "");
    // c has a .png copy and a thumbnail, which counts as converted.
    put_text("F/Small/c.png", "png copy");
    put_text("F/Small/_thumbs/c.jpg", "thumb c");
    // Mark what exists so a rewrite shows.
    put_text("F/Small/a.jpg", "old a");
    put_text("F/Small/b.jpg", "old b");
    put_text("F/Small/_thumbs/a.jpg", "thumb a");
    // This leaves b with a copy but no thumbnail. A source is skipped only when it has both, so
    // the next pass must write b again.
    fs::remove("F/Small/_thumbs/b.jpg");

    // Still without overwriting: a and c have both a copy and a thumbnail and must be left alone.
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(build_resized_reference(fs::path("F") / (std::string(name) + ".jpg"), "F/Small", 512, false).error(), "");
    EXPECT_EQ(text_of("F/Small/a.jpg"), "old a");
    EXPECT_EQ(text_of("F/Small/_thumbs/a.jpg"), "thumb a");
    // The marker text "old b" is no image, so a successful decode proves that the copy itself was
    // rewritten along with the thumbnail.
    EXPECT_EQ(size_of_file("F/Small/b.jpg"), (ImageSize{80, 60})); // only b lost its thumbnail
    EXPECT_EQ(size_of_file("F/Small/_thumbs/b.jpg"), (ImageSize{64, 64}));
    EXPECT_FALSE(fs::exists("F/Small/c.jpg"));

    // Overwrite converts everything again; a stale copy of a source that is gone stays, as does the .png.
    put_text("F/Small/gone.jpg", "stale");
    // With overwriting on, c is converted although its .png copy and thumbnail exist, and it gains
    // a c.jpg beside the .png.
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(build_resized_reference(fs::path("F") / (std::string(name) + ".jpg"), "F/Small", 512, true).error(), "");
    EXPECT_EQ(size_of_file("F/Small/a.jpg"), (ImageSize{80, 60}));
    EXPECT_EQ(size_of_file("F/Small/c.jpg"), (ImageSize{80, 60}));
    EXPECT_EQ(size_of_file("F/Small/_thumbs/c.jpg"), (ImageSize{64, 64}));
    EXPECT_EQ(text_of("F/Small/gone.jpg"), "stale");
    EXPECT_EQ(text_of("F/Small/c.png"), "png copy");
}

TEST(BuildResizedReference, TransparentPixelsKeepTheirStoredColourInTheCopy) {
    TempDir dir;
    fs::create_directories("F");
    // JPEG has no alpha channel, so the copy must show the stored colour as it is. Blending alpha
    // 0 over a background would lose the 10, 200, 30 altogether.
    write_png_file("F/clear.png", solid_image(32, 32, 10, 200, 30, 0));
    ASSERT_EQ(build_resized_reference("F/clear.png", "F/Small", 1024, false).error(), "");
    RgbaImage copy = must_decode_file("F/Small/clear.jpg");
    // JPEG is lossy, so the copy's channels may be off by up to 4.
    EXPECT_NEAR(pixel(copy, 16, 16)[0], 10, 4);
    EXPECT_NEAR(pixel(copy, 16, 16)[1], 200, 4);
    EXPECT_NEAR(pixel(copy, 16, 16)[2], 30, 4);
    RgbaImage thumb = must_decode_file("F/Small/_thumbs/clear.jpg");
    EXPECT_NEAR(pixel(thumb, 5, 5)[1], 200, 4);
    RgbaImage cached = must_decode_file(reference_cache_path("F/clear.png", 1024));
    // The cache file is a PNG and keeps alpha, so the values must be exact here. Scaling with
    // premultiplied colour would have turned the green to 0 at alpha 0.
    EXPECT_EQ(pixel(cached, 16, 16)[3], 0);
    EXPECT_EQ(pixel(cached, 16, 16)[1], 200);
}

TEST(BuildResizedReference, FailuresAreTextsAndWriteNoCopy) {
    TempDir dir;
    // A folder with an image extension passes the name check and fails only when it is read. The
    // error text starts with the file name alone, not with the path.
    fs::create_directories("F/x.jpg");
    EXPECT_EQ(build_resized_reference("F/x.jpg", "F/Small", 1024, false).error(),
              "x.jpg: " + testing::folder_as_file_text());

    auto bytes = jpeg_bytes(gradient_image(200, 100));
    // Half a JPEG must give an error, not a copy of the part that could be decoded.
    bytes.resize(bytes.size() / 2);
    write_bytes("F/cut.jpg", bytes);
    EXPECT_NE(build_resized_reference("F/cut.jpg", "F/Small", 1024, false).error(), "");
    // PNG data under a .jpg name is an error: the content isn't used to pick another decoder.
    write_png_file("F/png_inside.jpg", gradient_image(20, 20));
    EXPECT_NE(build_resized_reference("F/png_inside.jpg", "F/Small", 1024, false).error(), "");
    // The output folders exist although each conversion failed, so they are made without waiting
    // for a successful load; only image files are held back.
    EXPECT_EQ(names_in("F/Small"), (std::vector<std::string>{"_thumbs"}));
    EXPECT_TRUE(names_in("F/Small/_thumbs").empty());

    // The thumbnail folder cannot be made where a file has its name.
    fs::create_directories("G");
    write_jpeg_file("G/ok.jpg", gradient_image(20, 20));
    // This makes G/Small a real folder and puts a plain file where its _thumbs folder would have
    // to go.
    put_text("G/Small/_thumbs", "file");
    EXPECT_NE(build_resized_reference("G/ok.jpg", "G/Small", 1024, false).error(), "");
}

TEST(BuildResizedReference, UnsupportedSourcesAreSkippedAndUntextualStemsBecomeImage) {
    TempDir dir;
    put_text("F/notes.txt", "hello");
    // An unsupported extension counts as a skip, not a failure: the error is empty and the output
    // folder isn't even created.
    EXPECT_EQ(build_resized_reference("F/notes.txt", "F/Small", 1024, false).error(), "");
    EXPECT_FALSE(fs::exists("F/Small"));

    const fs::path untextual = testing::untextual_path("F/", ".jpg");
    // Opening the file for writing tests whether the file system accepts the name. Where it does,
    // the empty file left by this probe is replaced by a real JPEG below.
    if (!std::ofstream(untextual).is_open())
        GTEST_SKIP() << "this file system can't hold a name that is not text (Wine keeps names as UTF-8)";
    write_jpeg_file(untextual, gradient_image(40, 30));
    ASSERT_EQ(build_resized_reference(untextual, "F/Small", 1024, false).error(), "");
    EXPECT_EQ(size_of_file("F/Small/image.jpg"), (ImageSize{40, 30}));
    EXPECT_EQ(size_of_file("F/Small/_thumbs/image.jpg"), (ImageSize{64, 64}));
}

TEST(BuildResizedReference, SourcesSharingAStemNeverLeaveAHalfWrittenCopy) {
    TempDir dir;
    fs::create_directories("F");
    write_jpeg_file("F/a.jpg", gradient_image(300, 200));
    write_png_file("F/a.png", solid_image(300, 200, 50, 60, 70));
    std::atomic<bool> done{false};
    std::atomic<int> failed_reads{0};
    std::atomic<int> reads{0};
    // Reads the copy over and over while the writers replace it, and counts each read that doesn't
    // decode as a JPEG. The counters are atomic because the main thread shares them.
    std::thread reader([&] {
        while (!done) {
            if (!fs::exists("F/Small/a.jpg")) continue;
            auto bytes = read_bytes("F/Small/a.jpg");
#ifdef _WIN32
            // Windows may refuse the open while a rename replaces the file; what opens must be whole.
            if (bytes.empty()) continue;
#endif
            ++reads;
            if (!(decode_jpeg(bytes.data(), bytes.size())).ok()) ++failed_reads;
        }
    });
    std::vector<std::thread> writers;
    // Odd threads convert a.jpg and even ones a.png, and both sources map to F/Small/a.jpg. With 4
    // threads of 15 rounds that makes 60 competing conversions; overwriting is on, since otherwise
    // the later ones would be skipped.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 15; ++i)
                EXPECT_EQ(build_resized_reference(t % 2 ? "F/a.jpg" : "F/a.png", "F/Small", 256, true).error(), "");
        });
    for (auto& w : writers) w.join();
    // The flag is set only after the writers have ended, so the reader covers their whole run. The
    // reader must be joined before the counters are checked and before the locals it refers to go
    // away.
    done = true;
    reader.join();
    // Without at least one read, the check for zero failed reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(failed_reads.load(), 0);
    EXPECT_EQ(names_in("F/Small"), (std::vector<std::string>{"_thumbs", "a.jpg"}));
    EXPECT_EQ(names_in("F/Small/_thumbs"), (std::vector<std::string>{"a.jpg"}));
}

} // namespace
} // namespace tindrel
