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

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Legal names near the file system's limit of 255 bytes a name: every file written under such a name
// goes through a temporary, which must fit wherever the name itself fits.
std::string long_stem(const std::string& tail) {
    std::string stem;
    for (int i = 0; i < 15; ++i) stem += "ポーズ資料";
    return stem + tail;
}

const std::string image_name = long_stem("立ち姿.jpg"); // 78 characters, 238 bytes

bool decodes(const fs::path& path) { return decode_image_file(path).ok(); }

bool no_temporaries_under(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (is_temp_file_name(path_bytes(entry.path().filename()))) return false;
    return true;
}

TEST(LongNames, TheNameIsAsLongAsTheCaseNeeds) {
    EXPECT_EQ(image_name.size(), 238u);
}

TEST(LongNames, ASmallBuildCopiesTheImage) {
    TempDir dir;
    const fs::path folder = "F";
    ASSERT_TRUE(testing::write_jpeg(folder / path_from_utf8(image_name), 40, 30, {200, 10, 10}));
    SmallBuildResult built = prepare_small_folder(folder, 1024, true, false, std::nullopt, 2);
    ASSERT_TRUE(built) << built.error();
    EXPECT_TRUE(decodes(folder / "Small" / path_from_utf8(image_name)));
    EXPECT_TRUE(decodes(folder / "Small" / "_thumbs" / path_from_utf8(image_name)));
    EXPECT_TRUE(no_temporaries_under(folder));
}

TEST(LongNames, OpeningAFolderWithASmallFolderCopiesTheImage) {
    TempDir dir;
    const fs::path folder = "F";
    ASSERT_TRUE(testing::write_jpeg(folder / "Small" / "other.jpg", 20, 20, {1, 2, 3}));
    ASSERT_TRUE(testing::write_jpeg(folder / path_from_utf8(image_name), 40, 30, {200, 10, 10}));
    ASSERT_TRUE(has_small_folder(folder));
    ASSERT_TRUE(prepare_small_folder(folder, 1024, false, false, std::nullopt, 1));
    EXPECT_TRUE(testing::wait_for_reference_threads());
    EXPECT_TRUE(decodes(folder / "Small" / path_from_utf8(image_name)));
    EXPECT_TRUE(decodes(folder / "Small" / "_thumbs" / path_from_utf8(image_name)));
    EXPECT_TRUE(no_temporaries_under(folder));
}

} // namespace
} // namespace tindrel
