/*
 * Checks that an image with a very long, non-ASCII file name reaches the Small folder as a copy
 * and a thumbnail, with no temporary file left behind. The same steps run twice, once as a build
 * and once as an open, and both results must keep the full name and decode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/long_names.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Many file systems cap a name at 255 bytes, which leaves 17 here, so a temporary name made by
// appending a longer suffix would not fit.
const std::string image_name = testing::long_stem("立ち姿.jpg"); // 78 characters, 238 bytes

bool decodes(const fs::path& path) { return decode_image_file(path).ok(); }

bool no_temporaries_under(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (is_temp_file_name(path_bytes(entry.path().filename()))) return false;
    return true;
}

// A build copies the image; so does the open of a folder that has a Small folder already (its first
// images on the calling thread).
TEST(LongNames, TheImageIsCopiedByABuildAndByAnOpen) {
    for (bool build : {true, false}) {
        TempDir dir;
        const fs::path folder = "F";
        if (!build) {
            ASSERT_TRUE(testing::write_jpeg(folder / "Small" / "other.jpg", 20, 20, {1, 2, 3}));
        }
        ASSERT_TRUE(testing::write_jpeg(folder / path_from_utf8(image_name), 40, 30, {200, 10, 10}));
        ASSERT_EQ(has_small_folder(folder), !build);
        SmallBuildResult prepared = prepare_small_folder(folder, 1024, build, false, std::nullopt, 2);
        ASSERT_TRUE(prepared) << prepared.error();
        // Work may still be running on other threads; a look taken earlier could miss a copy or
        // find a temporary file.
        EXPECT_TRUE(testing::wait_for_reference_threads());
        EXPECT_TRUE(decodes(folder / "Small" / path_from_utf8(image_name))) << build;
        EXPECT_TRUE(decodes(folder / "Small" / "_thumbs" / path_from_utf8(image_name))) << build;
        EXPECT_TRUE(no_temporaries_under(folder)) << build;
    }
}

} // namespace
} // namespace tindrel
