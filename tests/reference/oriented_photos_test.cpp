// Photos whose Exif orientation turns them (as phones store portraits) stand upright in every Small copy,
// thumbnail and load.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "image/image_fixtures.h"
#include "platform/file_stamp.h"
#include "platform/path_text.h"
#include "platform/siphash.h"
#include "reference/small_copies.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::TempDir;
using namespace tindrel::testing;
namespace fs = std::filesystem;

void expect_upright(const RgbaImage& image, const UprightCorner& u, std::uint32_t long_side, std::uint32_t short_side,
                    const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(image.width, u.swaps ? short_side : long_side);
    EXPECT_EQ(image.height, u.swaps ? long_side : short_side);
    EXPECT_EQ(red_corner(image), u.corner) << corner_name(red_corner(image));
}

// One 96 x 64 photo in each orientation, through the Small build (copy and thumbnail), the load of its
// Small copy, and the load of an original that has no Small copy (with the cache file it leaves).
TEST(OrientedPhotos, StandUprightInSmallCopiesThumbnailsAndLoads) {
    TempDir dir;
    for (const UprightCorner& u : kUprightCorners) {
        SCOPED_TRACE("orientation " + std::to_string(u.orientation));
        fs::remove_all("F");
        fs::remove_all("G");
        fs::remove_all(kReferenceCacheFolder);
        fs::create_directories("F");
        fs::create_directories("G");
        const std::vector<std::uint8_t> bytes = oriented_jpeg(96, 64, u.orientation);
        write_bytes("F/photo.jpg", bytes);
        write_bytes("G/photo.jpg", bytes);

        ASSERT_TRUE(build_resized_reference("F/photo.jpg", "F/Small", 48, true).ok());
        expect_upright(must_decode_file("F/Small/photo.jpg"), u, 48, 32, "Small copy");
        // The copy holds the upright pixels and no orientation, so anything that opens it sees it upright.
        const std::vector<std::uint8_t> copy = read_bytes("F/Small/photo.jpg");
        EXPECT_EQ(jpeg_orientation(copy.data(), copy.size()), 1);
        RgbaImage thumb = must_decode_file("F/Small/_thumbs/photo.jpg");
        EXPECT_EQ(thumb.width, 64u);
        EXPECT_EQ(red_corner(thumb), u.corner) << "thumbnail";
        expect_upright(reference_cache_image(resolve_reference_load_path("F/photo.jpg"), 48).value(), u, 48, 32,
                       "load of the Small copy");

        ASSERT_EQ(resolve_reference_load_path("G/photo.jpg"), fs::path("G/photo.jpg"));
        expect_upright(reference_cache_image("G/photo.jpg", 48).value(), u, 48, 32, "load without a Small copy");
        expect_upright(must_decode_file(reference_cache_path("G/photo.jpg", 48)), u, 48, 32, "its cache file");
        expect_upright(reference_cache_image("G/photo.jpg", 48).value(), u, 48, 32, "the load from the cache");
        expect_upright(reference_cache_image("G/photo.jpg", 1024).value(), u, 96, 64, "load at its own size");
    }
}

// A cache file that an earlier version wrote from a sideways decode has the plain key of (path, size,
// length, time): the file is unchanged, so that key would still find it. A turned photo's key differs, so
// neither a load nor a rebuild of the Small copy takes the sideways pixels from it.
TEST(OrientedPhotos, SidewaysCacheFromBeforeIsNotServed) {
    TempDir dir;
    fs::create_directories("F");
    write_bytes("F/photo.jpg", oriented_jpeg(96, 64, 6));
    const std::string text = path_display_text(fs::path("F/photo.jpg"));
    const std::uint64_t plain_key = siphash_1_3(reference_cache_key_bytes(text, 48, read_file_stamp("F/photo.jpg")));
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".png", plain_key);
    fs::create_directories(kReferenceCacheFolder);
    write_png_file(fs::path(kReferenceCacheFolder) / name, marked_image(48, 32, 16)); // as it lay before

    EXPECT_NE(reference_cache_key("F/photo.jpg", 48), plain_key);
    const UprightCorner six{6, Corner::TopRight, true};
    expect_upright(reference_cache_image("F/photo.jpg", 48).value(), six, 48, 32, "load");
    ASSERT_TRUE(build_resized_reference("F/photo.jpg", "F/Small", 48, true).ok());
    expect_upright(must_decode_file("F/Small/photo.jpg"), six, 48, 32, "rebuilt Small copy");
}

// Photos that stand as stored (orientation 1, no Exif block, a broken one, a PNG) keep the plain key and
// with it every cache file written for them before.
TEST(OrientedPhotos, PhotosStoredUprightKeepTheirCacheKey) {
    TempDir dir;
    write_bytes("tagged.jpg", oriented_jpeg(96, 64, 1));
    write_jpeg_file("plain.jpg", marked_image(96, 64, 32));
    write_bytes("broken.jpg", with_segments(jpeg_bytes(marked_image(96, 64, 32)), exif_segment(exif_tiff(9))));
    write_png_file("picture.png", marked_image(96, 64, 32));
    for (const char* file : {"tagged.jpg", "plain.jpg", "broken.jpg", "picture.png"}) {
        EXPECT_EQ(reference_cache_key(file, 1024),
                  siphash_1_3(reference_cache_key_bytes(file, 1024, read_file_stamp(file))))
            << file;
    }
}

} // namespace
} // namespace tindrel
