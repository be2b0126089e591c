// Paths, listing and the Small folder layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/path_text.h"
#include "reference/small_copies.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

using testing::TempDir;

// A bare file name has no parent folder to create, hence the check. The content is no image, which
// is enough here because the rules under test look only at names and at what exists.
void touch(const fs::path& p) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(SupportedImage, ExtensionRule) {
    struct Case {
        const char* path;
        bool supported;
    };
    // Case is ignored, and only the part after the last dot counts, so "a.b.jpg" is accepted and
    // "photo.jpg.bak" isn't. A name such as ".jpg" is all stem and has no extension. The stem
    // needn't be valid text, but the extension must match exactly.
    const Case cases[] = {
        {"photo.JPG", true},    {"photo.Jpeg", true},   {"x.PNG", true},         {"dir/a.b.jpg", true},
        {"\xff\xfe.jpg", true}, {"photo.jpe", false},   {"photo.gif", false},    {".jpg", false},
        {"photo.", false},      {"photo", false},       {"photo.j\xffg", false}, {"dir/.png", false},
        {"", false},            {"photo.jpg.bak", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_supported_image(c.path), c.supported) << c.path;
}

TEST(SmallFolder, ParentNamedSmallInAnyCase) {
    struct Case {
        const char* path;
        bool in_small;
    };
    // Only the name of the direct parent counts, and it must match in full. "F/Small" is itself an
    // entry of F, so it isn't inside a Small folder, and "a.jpg" has no parent to test. None of
    // these paths exists on disk.
    const Case cases[] = {
        {"F/Small/a.jpg", true},  {"F/SMALL/a.jpg", true}, {"Small/a.jpg", true},    {"/x/sMaLl/a.png", true},
        {"F/smalls/a.jpg", false}, {"F/smal/a.jpg", false}, {"a.jpg", false},         {"F/\xff/a.jpg", false},
        {"F/Small", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_in_small_folder(c.path), c.in_small) << c.path;
}

TEST(SmallFolder, SmallCopyPath) {
    struct Case {
        fs::path source;
        std::optional<fs::path> copy;
    };
    // Only the last extension is replaced, so "a.b" stays whole as the stem, and a new copy gets
    // .jpg whatever the source was. An image already in a Small folder gives its own path back,
    // .png included. An empty optional means that no stem can be formed or that it isn't text.
    const Case cases[] = {
        {"F/a.b.jpg", fs::path("F/Small/a.b.jpg")},
        {"F/photo.PNG", fs::path("F/Small/photo.jpg")},
        {"F/small/a.png", fs::path("F/small/a.png")}, // a Small folder's images are their own copies
        {"a.jpg", fs::path("Small/a.jpg")},
        {"F/.jpg", fs::path("F/Small/.jpg.jpg")}, // no extension: the whole name is the stem
        {testing::untextual_path("F/", ".jpg"), std::nullopt}, // stem is not text
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(small_copy_path(c.source), c.copy) << c.source;
}

TEST(SmallFolder, ThumbnailPath) {
    struct Case {
        fs::path listed;
        const char* thumb;
    };
    // An image inside Small uses the _thumbs folder beside it and not a second Small. A bare name
    // gives a path starting with "./", which matters because path comparison goes element by
    // element and "./Small" isn't equal to "Small". A stem that isn't text becomes "image".
    const Case cases[] = {
        {"F/a.b.jpg", "F/Small/_thumbs/a.b.jpg"},
        {"F/Small/a.png", "F/Small/_thumbs/a.jpg"},
        {"a.jpg", "./Small/_thumbs/a.jpg"},
        {testing::untextual_path("F/", ".jpg"), "F/Small/_thumbs/image.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(thumbnail_path(c.listed), fs::path(c.thumb)) << c.listed;
}

TEST(SmallFolder, ResolveLoadPathPrefersJpegCopyThenPngCopyThenSource) {
    TempDir dir;
    touch("F/a.jpg");
    EXPECT_EQ(resolve_reference_load_path("F/a.jpg"), fs::path("F/a.jpg"));
    // The files are added from the least preferred to the most preferred, so each new one must
    // change the answer.
    touch("F/Small/a.png");
    EXPECT_EQ(resolve_reference_load_path("F/a.jpg"), fs::path("F/Small/a.png"));
    touch("F/Small/a.jpg");
    EXPECT_EQ(resolve_reference_load_path("F/a.jpg"), fs::path("F/Small/a.jpg"));

    touch("S/SMALL/b.png");
    // A file already in a Small folder, in any case, is loaded as it is; no second Small folder is
    // looked up below it.
    EXPECT_EQ(resolve_reference_load_path("S/SMALL/b.png"), fs::path("S/SMALL/b.png"));

    // A stem that is not text has no Small copy to find, even where one was written under "image".
    touch("F/Small/image.jpg");
    touch("F/\xff.jpg");
    // All stems that aren't text share the name "image", so loading that copy could show a
    // different source's picture.
    EXPECT_EQ(resolve_reference_load_path("F/\xff.jpg"), fs::path("F/\xff.jpg"));

    // A Japanese name finds its PNG copy on every system (Windows names are UTF-16).
    const fs::path photo = path_from_utf8("F/\xE5\x86\x99\xE7\x9C\x9F.jpg"); // 写真
    touch(photo);
    touch(path_from_utf8("F/Small/\xE5\x86\x99\xE7\x9C\x9F.png"));
    EXPECT_EQ(resolve_reference_load_path(photo), path_from_utf8("F/Small/\xE5\x86\x99\xE7\x9C\x9F.png"));
}

TEST(SmallFolder, HasSmallFolderNeedsAnImageDirectlyInside) {
    TempDir dir;
    EXPECT_FALSE(has_small_folder("none"));
    touch("file/Small"); // a file named Small
    EXPECT_FALSE(has_small_folder("file"));
    touch("thumbs_only/Small/_thumbs/a.jpg");
    // Neither the thumbnail one level further down nor a file that isn't an image makes the folder
    // count.
    touch("thumbs_only/Small/notes.txt");
    EXPECT_FALSE(has_small_folder("thumbs_only"));
    touch("thumbs_only/Small/b.PNG");
    EXPECT_TRUE(has_small_folder("thumbs_only"));
#ifndef _WIN32 // links to folders need a privilege on Windows
    fs::create_directories("linked/real");
    touch("linked/real/c.jpg");
    // A relative link target is resolved from the folder that holds the link, so "real" means
    // linked/real.
    fs::create_directory_symlink("real", "linked/Small");
    EXPECT_TRUE(has_small_folder("linked"));
#endif
}

TEST(Listing, SupportedImagesSortedByBytes) {
    TempDir dir;
    for (const char* name : {"B.jpg", "a.jpg", "10.jpg", "2.jpg", "a b.jpg", "notes.txt", ".jpg", "photo.jpe"})
        touch(fs::path("F") / name);
    fs::create_directories("F/x.jpg"); // a directory is listed like a file
    fs::create_directories("F/Small");

    std::vector<fs::path> expected;
    // Bytes are compared, not numbers or letters of a language: "10" comes before "2", capitals
    // before lower case, and "a b.jpg" before "a.jpg" because a space (0x20) is less than a dot
    // (0x2E).
    for (const char* name : {"10.jpg", "2.jpg", "B.jpg", "a b.jpg", "a.jpg", "x.jpg"}) expected.push_back(fs::path("F") / name);
    EXPECT_EQ(list_reference_images("F"), expected);
    EXPECT_EQ(count_image_entries("F"), 6u);
    // All entries count here: the eight files, the x.jpg directory and Small. The image count
    // above leaves out notes.txt, .jpg, photo.jpe and Small, which gives 6.
    EXPECT_EQ(list_folder_entries("F").size(), 10u);

    EXPECT_TRUE(list_reference_images("missing").empty());
    EXPECT_EQ(count_image_entries("missing"), 0u);
    // A path to a file, like a missing folder, gives an empty list and not an error.
    EXPECT_TRUE(list_folder_entries("F/a.jpg").empty());
    EXPECT_FALSE(any_image_entry(std::nullopt));
    // F/x.JPEG was never created, so the name alone decides.
    EXPECT_TRUE(any_image_entry(fs::path("F/x.JPEG")));
}

TEST(Listing, PathsMissingSmallCopyKeepsOrderAndTestsOnlyTheJpegCopy) {
    TempDir dir;
    touch("F/Small/a.jpg");
    touch("F/Small/c.png");
    touch("F/Small/_thumbs/d.jpg");
    touch("S/small/x.jpg");
    std::vector<fs::path> sources = {"F/d.jpg", "F/a.jpg", "F/c.jpg", testing::untextual_path("F/", ".jpg"),
                                     "S/small/x.jpg", "F/b.png"};
    // d has only a thumbnail and c only a .png copy, so both still miss their JPEG copy, and b has
    // nothing at all. a has its copy, and S/small/x.jpg is its own. The name that isn't text is
    // dropped because no copy path can be formed for it.
    std::vector<fs::path> expected = {"F/d.jpg", "F/c.jpg", "F/b.png"};
    EXPECT_EQ(paths_missing_small_copy(sources), expected);
}

} // namespace
} // namespace tindrel
