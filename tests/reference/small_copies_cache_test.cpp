// The reference cache: its key, its files and its recovery.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "image/image_fixtures.h"
#include "platform/siphash.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

using testing::TempDir;
using namespace tindrel::testing;

// Turns pairs of hex digits into bytes, so "43 3A" gives 0x43 and 0x3A. Spaces may stand only
// between pairs, and a single digit left at the end is ignored.
std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

void set_mtime(const fs::path& p, long long seconds, long nanoseconds) {
    testing::set_modified_time(p, seconds, nanoseconds);
}

// A failed result is recorded as a test failure and gives a default size, so the caller's
// comparison can still run without touching a missing image.
ImageSize size_of(const Result<RgbaImage>& result) {
    if (!result) {
        ADD_FAILURE() << result.error();
        return {};
    }
    const RgbaImage& image = *result;
    // Each pixel takes four bytes. The std::size_t operand comes first so that the whole product
    // is computed in that type.
    EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 4);
    return {image.width, image.height};
}

std::string error_text(const Result<RgbaImage>& result) {
    return result.error();
}

std::vector<std::string> cache_names() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form gives an empty listing when the folder doesn't exist instead of
    // throwing. The failure tests rely on this, as their loads may never create the folder.
    for (const auto& e : fs::directory_iterator(kReferenceCacheFolder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CacheKey, WorkedExample) {
    FileStamp stamp{1000, FileStamp::Time{1'700'000'000, 500'000'000}};
    std::string bytes = reference_cache_key_bytes("C:\\r\\a.jpg", 1024, stamp);
    // The layout is the path text, an FF byte, the size in 4 bytes, the file length in 8, the
    // seconds in 8 and the nanoseconds in 4, all little-endian. So 1024 is 00 04 00 00, 1000
    // starts with E8 03, 1,700,000,000 starts with 00 F1 53 65 and 500,000,000 is 00 65 CD 1D. FF
    // never occurs in UTF-8, so it marks the end of the path without doubt.
    EXPECT_EQ(bytes, hex_bytes("43 3A 5C 72 5C 61 2E 6A 70 67 FF 00 04 00 00 00 E8 03 00 00 00 00 00 00 "
                               "00 F1 53 65 00 00 00 00 00 65 CD 1D"));
    // Pins the hash as well as the layout: any other result would give an unchanged source a new
    // key, and its existing cache file would no longer be found.
    EXPECT_EQ(siphash_1_3(bytes), 0xcb2366c2a7a9d0ffull);
}

TEST(CacheKey, ReadsLengthAndTimeFromTheFileAndHashesThePathAsGiven) {
    TempDir dir;
    // The length of 1000 bytes and the time set next match the worked example, so only the path
    // part of the expected bytes differs.
    std::ofstream("a.jpg") << std::string(1000, 'x');
    set_mtime("a.jpg", 1'700'000'000, 500'000'000);
    EXPECT_EQ(reference_cache_key("a.jpg", 1024),
              siphash_1_3(hex_bytes("61 2E 6A 70 67 FF 00 04 00 00 00 E8 03 00 00 00 00 00 00 "
                                    "00 F1 53 65 00 00 00 00 00 65 CD 1D")));
    // The path isn't normalised, so two spellings of one file have different keys and are cached
    // separately.
    EXPECT_NE(reference_cache_key("./a.jpg", 1024), reference_cache_key("a.jpg", 1024));
    EXPECT_NE(reference_cache_key("a.jpg", 512), reference_cache_key("a.jpg", 1024));

    // No metadata: the path and size alone.
    EXPECT_EQ(reference_cache_key("missing.jpg", 64), siphash_1_3(hex_bytes("6D 69 73 73 69 6E 67 2E 6A 70 67 FF 40 00 00 00 00")));

    // Written before 1970: the length without a time.
    set_mtime("a.jpg", -5, 0);
    EXPECT_EQ(reference_cache_key("a.jpg", 1024), siphash_1_3(hex_bytes("61 2E 6A 70 67 FF 00 04 00 00 00 E8 03 00 00 00 00 00 00")));

    // Rewriting the file changes the key.
    std::uint64_t before = reference_cache_key("a.jpg", 1024);
    // Appending a byte raises the length to 1001 and also moves the modification time, and both
    // are part of the key.
    std::ofstream("a.jpg", std::ios::app) << "y";
    EXPECT_NE(reference_cache_key("a.jpg", 1024), before);

    // The name is always 16 digits long, so small keys must be padded with zeros. generic_string
    // gives forward slashes on every system, as the pattern expects.
    std::string name = reference_cache_path("a.jpg", 1024).generic_string();
    EXPECT_TRUE(std::regex_match(name, std::regex("reference_cache/[0-9a-f]{16}\\.png"))) << name;
}

TEST(CacheKey, PathTextReplacesEachBrokenSequenceOnce) {
#ifdef _WIN32
    // Names are UTF-16 there: a lone surrogate is the one thing that is not text.
    EXPECT_EQ(path_display_text(testing::untextual_path("a", ".jpg")), "a\xef\xbf\xbd.jpg");
    SKIP_ON_WINDOWS("names are UTF-16, so there are no broken byte sequences to replace");
#endif
    struct Case {
        const char* path;
        const char* text;
    };
    // EF BF BD is U+FFFD, the replacement character. Bytes that form a valid start of a sequence
    // are replaced together, while a byte that can't begin or continue one is replaced by itself.
    // So E6 97 gives one mark, but ED A0 80 gives three, because A0 may not follow ED.
    const Case cases[] = {
        {"plain/\xc3\xa9\xe6\x97\xa5.jpg", "plain/\xc3\xa9\xe6\x97\xa5.jpg"},
        {"\xff.jpg", "\xef\xbf\xbd.jpg"},
        {"\xe6\x97.jpg", "\xef\xbf\xbd.jpg"},                                 // a cut three-byte sequence is one
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},             // a surrogate: three
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                             // an overlong form: two
        {"\xf0\x9f\x98", "\xef\xbf\xbd"},                                     // a cut four-byte sequence at the end
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // past U+10FFFF
        {"a\x80z", "a\xef\xbf\xbdz"},
    };
    for (const Case& c : cases) EXPECT_EQ(path_display_text(c.path), c.text) << c.path;
}

TEST(ReferenceCache, MissWritesTheScaledImageAndHitReturnsTheFileUnchanged) {
    TempDir dir;
    write_jpeg_file("big.jpg", gradient_image(4000, 3000));
    EXPECT_EQ(size_of(reference_cache_image("big.jpg", 1024)), (ImageSize{1024, 768}));
    fs::path cached = reference_cache_path("big.jpg", 1024);
    ASSERT_TRUE(fs::exists(cached));
    EXPECT_EQ(must_decode_file(cached).width, 1024u);
    EXPECT_EQ(cache_names().size(), 1u); // nothing left under a temporary name

    // A hit decodes the cache file alone: whatever it holds is what the load gets.
    write_png_file(cached, solid_image(5, 6, 1, 2, 3, 4));
    auto hit = reference_cache_image("big.jpg", 1024);
    EXPECT_EQ(size_of(hit), (ImageSize{5, 6}));

    // A changed source gets a new file; the old one stays.
    write_jpeg_file("big.jpg", gradient_image(400, 300));
    // A fixed time far from that of the first write makes the key differ even where the file
    // system's clock is coarse.
    set_mtime("big.jpg", 1'800'000'000, 0);
    EXPECT_EQ(size_of(reference_cache_image("big.jpg", 1024)), (ImageSize{400, 300}));
    EXPECT_EQ(cache_names().size(), 2u);
    EXPECT_TRUE(fs::exists(cached));
}

// The cache is never pruned: its files are compressed, and those an earlier version wrote uncompressed
// are read as they are.
TEST(ReferenceCache, WritesCompressedFilesAndReadsTheUncompressedOnesOfEarlierVersions) {
    TempDir dir;
    write_jpeg_file("photo.jpg", gradient_image(1200, 900));
    Result<RgbaImage> loaded = reference_cache_image("photo.jpg", 1024);
    ASSERT_EQ(size_of(loaded), (ImageSize{1024, 768}));
    const fs::path cached = reference_cache_path("photo.jpg", 1024);
    // The pixels take 1024 * 768 * 4 = 3,145,728 bytes, so the file must stay under 1,572,864. A
    // stored, uncompressed PNG would be larger than the pixels themselves.
    EXPECT_LT(fs::file_size(cached), loaded->pixels.size() / 2);
    EXPECT_EQ(must_decode_file(cached).pixels, loaded->pixels) << "the file holds what the load returned";

    RgbaImage earlier = gradient_image(1024, 768);
    // The altered byte marks this picture, so the comparison below shows that its pixels came from
    // the planted file and not from the source.
    earlier.pixels[0] = 1;
    write_bytes(cached, *encode_png_rgba(earlier, PngCompression::Stored));
    Result<RgbaImage> hit = reference_cache_image("photo.jpg", 1024);
    ASSERT_TRUE(hit.ok()) << hit.error();
    EXPECT_EQ(hit->pixels, earlier.pixels);
}

TEST(ReferenceCache, SizesAtTheEdgesOfScaling) {
    TempDir dir;
    write_png_file("square.png", gradient_image(1024, 1024));
    write_png_file("line.png", gradient_image(5000, 1));
    write_jpeg_file("wide.jpg", gradient_image(1025, 10));
    EXPECT_EQ(size_of(reference_cache_image("square.png", 1024)), (ImageSize{1024, 1024}));
    EXPECT_EQ(must_decode_file(reference_cache_path("square.png", 1024)).width, 1024u); // written unscaled too
    // The height would scale to 512 / 5000, about 0.1, and round to 0; it must be held at 1, as an
    // image can't have an empty side.
    EXPECT_EQ(size_of(reference_cache_image("line.png", 512)), (ImageSize{512, 1}));
    EXPECT_EQ(size_of(reference_cache_image("wide.jpg", 1024)), (ImageSize{1024, 10}));
    // The requested size is part of the key, so the cached 1024 version isn't returned for a
    // request of 64.
    EXPECT_EQ(size_of(reference_cache_image("square.png", 64)), (ImageSize{64, 64}));
}

// What a cache file can be after a power cut when its bytes were never flushed but its rename was (the
// cache skips the flush: a file is only a copy): empty, cut short, or of full length with blocks that
// never got their data. A load finds each one, decodes the source again, gives its true pixels and
// writes the file anew; none of them passes for an image.
TEST(ReferenceCache, ACacheFileTornByAPowerCutIsDecodedAgainFromTheSource) {
    TempDir dir;
    RgbaImage source = gradient_image(900, 600);
    // Mixes bits derived from the index into the colour bytes, so the picture compresses badly and
    // its file fills several blocks. Every fourth byte is alpha and stays as it was.
    for (std::size_t i = 0; i < source.pixels.size(); ++i)
        if (i % 4 != 3) source.pixels[i] = static_cast<std::uint8_t>(source.pixels[i] ^ ((i * 2654435761u) >> 27));
    write_png_file("a.png", source);
    // The cache is still empty, so these pixels come from the source; each later load is compared
    // with them.
    const Result<RgbaImage> first = reference_cache_image("a.png", 512);
    ASSERT_TRUE(first.ok()) << first.error();
    const fs::path cached = reference_cache_path("a.png", 512);
    const std::vector<std::uint8_t> whole = read_bytes(cached);
    constexpr std::size_t block = 4096;
    // More than 16,384 bytes are needed so that the zeroed block from 8192 to 12,287 lies inside
    // the file with data after it.
    ASSERT_GT(whole.size(), 4 * block);

    // Returns a copy of the good file with the bytes from the first position up to, but not
    // including, the second set to zero. The length stays the same, so a check of the file size
    // alone would miss the damage.
    auto zeroed = [&](std::size_t from, std::size_t to) {
        std::vector<std::uint8_t> bytes = whole;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
        return bytes;
    };
    // The last 12 bytes of a PNG are its closing IEND chunk, so that case keeps all the image data
    // and lacks only the end mark. In the last case the division rounds down to a block boundary:
    // for a file of 20,000 bytes the zeros start at 16,384.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } torn[] = {
        {"empty", {}},
        {"cut after the first block", std::vector<std::uint8_t>(whole.begin(), whole.begin() + block)},
        {"cut in the middle", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
        {"cut before its last 12 bytes", std::vector<std::uint8_t>(whole.begin(), whole.end() - 12)},
        {"full length, all zeros", zeroed(0, whole.size())},
        {"full length, the tail zeroed from a block", zeroed(2 * block, whole.size())},
        {"full length, one block in the middle zeroed", zeroed(2 * block, 3 * block)},
        {"full length, the last partial block zeroed", zeroed(whole.size() / block * block, whole.size())},
    };
    for (const auto& t : torn) {
        // The source is never touched in this loop, so its key and cache path stay the same and
        // each load meets the damaged file.
        write_bytes(cached, t.bytes);
        const Result<RgbaImage> loaded = reference_cache_image("a.png", 512);
        ASSERT_TRUE(loaded.ok()) << t.what << ": " << loaded.error();
        EXPECT_TRUE(loaded->pixels == first->pixels) << t.what;
        // Reads the cache file directly, without the cache. This separates a file that was
        // repaired from a load that merely fell back to the source and left the damage in place.
        const Result<RgbaImage> rewritten = decode_image_file(cached);
        ASSERT_TRUE(rewritten.ok()) << t.what << ": " << rewritten.error();
        EXPECT_TRUE(rewritten->pixels == first->pixels) << t.what;
    }
}

TEST(ReferenceCache, FailuresAreTextsAndLeaveNoCacheFile) {
    TempDir dir;
    auto cut = jpeg_bytes(gradient_image(200, 100));
    cut.resize(cut.size() - 100);
    write_bytes("cut.jpg", cut);
    write_png_file("png_inside.jpg", gradient_image(20, 20));
    // Creates an empty file, which has a supported name but no data to decode.
    std::ofstream("empty.png").flush();
    fs::create_directory("dir.jpg");

    EXPECT_NE(error_text(reference_cache_image("cut.jpg", 1024)), "");
    EXPECT_NE(error_text(reference_cache_image("png_inside.jpg", 1024)), "");
    EXPECT_NE(error_text(reference_cache_image("empty.png", 1024)), "");
    // The system's own message follows the name. ENOENT is 2, which is also the Windows code for a
    // file that isn't found, so the expected text holds on both systems.
    EXPECT_EQ(error_text(reference_cache_image("missing.jpg", 1024)),
              "missing.jpg: " + std::system_category().message(ENOENT));
    EXPECT_EQ(error_text(reference_cache_image("dir.jpg", 1024)), "dir.jpg: " + testing::folder_as_file_text());
    // Holds after all five loads: a cache file may be written only once its source has been
    // decoded.
    EXPECT_TRUE(cache_names().empty());
}

TEST(ReferenceCache, HugeHeaderIsAnErrorText) {
    TempDir dir;
    auto jpeg = jpeg_bytes(solid_image(16, 16, 1, 2, 3));
    // Finds the FF C0 frame header. Two bytes of length and one of precision follow the marker, so
    // the height is at offsets 5 and 6 and the width at 7 and 8. The loop bound keeps these four
    // writes inside the data.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xEA; // 60138 x 60138
            break;
        }
    write_bytes("huge.jpg", jpeg);
    // At four bytes a pixel, 60138 x 60138 would need over 14 GB, so the size must be refused
    // before the pixels are allocated. Looking for "too large" keeps some other decoding error
    // from passing the test.
    EXPECT_NE(error_text(reference_cache_image("huge.jpg", 1024)).find("too large"), std::string::npos);
}

TEST(ReferenceCache, AnUnwritableCacheOnlyCostsTheNextLoadADecode) {
    TempDir dir;
    // A plain file holds the folder's name, so the folder can't be created and nothing can be
    // cached.
    std::ofstream(kReferenceCacheFolder) << "a file where the folder should be";
    write_jpeg_file("a.jpg", gradient_image(300, 200));
    // The height is 200 * 100 / 300 = 66.67, which rounds to 67. The second load must give the
    // same result by decoding the source again.
    EXPECT_EQ(size_of(reference_cache_image("a.jpg", 100)), (ImageSize{100, 67}));
    EXPECT_EQ(size_of(reference_cache_image("a.jpg", 100)), (ImageSize{100, 67}));
}

} // namespace
} // namespace tindrel
