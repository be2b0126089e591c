#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/path_text.h"
#include "platform/system.h"
#include "settings/settings_file.h"
#include "platform/process.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void put(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string read_error(const fs::path& path, std::uint64_t max_bytes) {
    Result<std::vector<std::uint8_t>> result = read_regular_file(path, max_bytes);
    if (!result) return result.error();
    return "read " + std::to_string(result->size()) + " bytes";
}

[[maybe_unused]] std::string error_text_of(const Result<std::vector<std::uint8_t>>& result) {
    return result ? "read" : result.error();
}

[[maybe_unused]] fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

void make_old(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Pipes, devices, directories, loops and huge files named like images or settings: each is an error
// text at once (a blocking open would hang the test until ctest's timeout), and nothing is allocated
// for a file beyond the limit.
TEST(RegularFileRead, HostileFilesAreErrorTextsWithoutBlockingOrAllocating) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("FIFOs, device links and sparse 6 GB files are POSIX file-system setups");
#else
    TempDir dir;
    ASSERT_EQ(mkfifo("pipe.jpg", 0644), 0);
    fs::create_symlink("/dev/zero", "zero.jpg");
    fs::create_directory("folder.jpg");
    fs::create_symlink("loop_b.jpg", "loop_a.jpg");
    fs::create_symlink("loop_a.jpg", "loop_b.jpg");
    {
        std::ofstream("sparse.jpg").flush();
        fs::resize_file("sparse.jpg", 6ull * 1024 * 1024 * 1024); // 6 GB, no blocks on disk
    }
    put("small.jpg", "12345");

    const std::uint64_t limit = 1024 * 1024;
    struct Case {
        const char* path;
        std::string error;
    } cases[] = {
        {"pipe.jpg", "Not a regular file"},
        {"zero.jpg", "Not a regular file"},
        {"folder.jpg", std::generic_category().message(EISDIR)},
        {"loop_a.jpg", std::generic_category().message(ELOOP)},
        {"missing.jpg", std::generic_category().message(ENOENT)},
        {"sparse.jpg", "File too large (6144 MB; at most 1 MB)"},
        {"small.jpg", "read 5 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.path, limit), c.error) << c.path;

    // The image reader applies its own limit the same way.
    EXPECT_EQ(error_text_of(read_file_bytes("sparse.jpg")), "File too large (6144 MB; at most 256 MB)");
    EXPECT_EQ(error_text_of(read_file_bytes("pipe.jpg")), "Not a regular file");
#endif
}

TEST(RegularFileRead, LimitIsInclusiveAndAGrownFileIsNoticed) {
    TempDir dir;
    put("exact.bin", std::string(100, 'x'));
    EXPECT_EQ(read_error("exact.bin", 100), "read 100 bytes");
    EXPECT_EQ(read_error("exact.bin", 99), "File too large (1 MB; at most 0 MB)");

    Result<RegularFile> opened = RegularFile::open("exact.bin", 150);
    ASSERT_TRUE(opened);
    put("exact.bin", std::string(200, 'y')); // grows past the limit after the open
    EXPECT_EQ(opened->read_all().error(), "File too large (1 MB; at most 0 MB)");
}

// The settings reader treats the same files as unreadable: the legacy file is tried, and with none
// the defaults hold. Nothing hangs and nothing aborts for want of memory.
TEST(SettingsRead, PipesDevicesAndHugeFilesAreUnreadable) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("FIFOs, device links and sparse 6 GB files are POSIX file-system setups");
#else
    for (int kind = 0; kind < 3; ++kind) {
        TempDir dir;
        if (kind == 0) {
            ASSERT_EQ(mkfifo(SETTINGS_FILE_NAME, 0644), 0);
        }
        if (kind == 1) fs::create_symlink("/dev/zero", SETTINGS_FILE_NAME);
        if (kind == 2) {
            std::ofstream(SETTINGS_FILE_NAME).flush();
            fs::resize_file(SETTINGS_FILE_NAME, 6ull * 1024 * 1024 * 1024);
        }
        EXPECT_FALSE(read_settings_text(SETTINGS_FILE_NAME)) << kind;
        SettingsFileState file;
        EXPECT_FALSE(load_settings_file(file)) << kind;

        AppSettings legacy;
        legacy.brush_size = 7.0f;
        put(LEGACY_SETTINGS_FILE_NAME, settings_to_json(legacy));
        auto loaded = load_settings_file(file);
        ASSERT_TRUE(loaded) << kind;
        EXPECT_EQ(loaded->brush_size, 7.0f);
    }
#endif
}

TEST(AtomicWrite, WritesThroughLinksToTheFinalFileAndKeepsItsMode) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("symbolic links need a privilege there, and files have no POSIX mode or umask");
#else
    TempDir dir;
    fs::create_directories("store/deeper");
    put("store/deeper/settings.json", "old");
    fs::permissions("store/deeper/settings.json", fs::perms(0600), fs::perm_options::replace);
    // A relative link to a link, as dotfile managers make them.
    fs::create_symlink("deeper/settings.json", "store/inner_link");
    fs::create_symlink("store/inner_link", "settings.json");

    ASSERT_EQ(write_file_atomic("settings.json", std::string_view("new")).error(), "");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("settings.json")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("store/inner_link")));
    EXPECT_EQ(text_of("store/deeper/settings.json"), "new");
    EXPECT_EQ(mode_of("store/deeper/settings.json"), fs::perms(0600));

    // A plain file keeps an unusual mode too, even bits the umask would take.
    put("plain.txt", "x");
    fs::permissions("plain.txt", fs::perms(0664), fs::perm_options::replace);
    mode_t old_mask = umask(077);
    EXPECT_EQ(write_file_atomic("plain.txt", std::string_view("y")).error(), "");
    umask(old_mask);
    EXPECT_EQ(mode_of("plain.txt"), fs::perms(0664));

    // A new file may be given its mode; a dangling link gets its target created.
    EXPECT_EQ(write_file_atomic("private.txt", std::string_view("p"), fs::perms(0600)).error(), "");
    EXPECT_EQ(mode_of("private.txt"), fs::perms(0600));
    fs::create_symlink("store/later.txt", "dangling");
    EXPECT_EQ(write_file_atomic("dangling", std::string_view("d")).error(), "");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("dangling")));
    EXPECT_EQ(text_of("store/later.txt"), "d");

    // Encoders that write their own temporary go through the same rules.
    fs::path temp = temp_path_for("settings.json");
    EXPECT_EQ(temp.parent_path(), fs::path("store/deeper"));
    put(temp, "encoded");
    EXPECT_EQ(commit_temp_file(temp, "settings.json").error(), "");
    EXPECT_EQ(text_of("store/deeper/settings.json"), "encoded");
    EXPECT_EQ(mode_of("store/deeper/settings.json"), fs::perms(0600));

    for (const auto& entry : fs::recursive_directory_iterator("."))
        EXPECT_FALSE(is_temp_file_name(entry.path().filename().string())) << entry.path();
#endif
}

TEST(AtomicWrite, NeverReplacesWhatIsNotARegularFile) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("FIFOs and symbolic-link loops are POSIX file-system setups");
#else
    TempDir dir;
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    fs::create_symlink("pipe", "to_pipe");
    fs::create_directory("folder");
    fs::create_symlink("loop2", "loop1");
    fs::create_symlink("loop1", "loop2");
    for (const char* target : {"pipe", "to_pipe", "folder", "loop1"})
        EXPECT_NE(write_file_atomic(target, std::string_view("x")).error(), "") << target;
    EXPECT_TRUE(fs::is_fifo(fs::status("pipe")));
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("to_pipe")));
#endif
}

// Both writers create their temporary through NewFile; the name being taken must stop them at the
// system call, on every system, and leave what holds the name as it was (no truncation, no write through).
TEST(AtomicWrite, ATemporaryNameAlreadyTakenIsRefused) {
    TempDir dir;
    const fs::path temp = temp_path_for("target.json");

    Result<NewFile> first = NewFile::create(temp);
    ASSERT_TRUE(first) << first.error();
    Result<NewFile> second = NewFile::create(temp);
    EXPECT_FALSE(second) << "a second temporary of the same name was opened while the first was open";
    EXPECT_NE(second.error(), "");
    ASSERT_TRUE(first->write("first", 5)) << "the refusal must not disturb the first writer";
    ASSERT_TRUE(first->close());
    EXPECT_FALSE(NewFile::create(temp)) << "a closed temporary still holds its name";
    EXPECT_EQ(text_of(temp), "first");

    // A file planted under a temporary name, as another process could.
    const fs::path planted = temp_path_for("other.json");
    put(planted, "planted");
    EXPECT_FALSE(NewFile::create(planted));
    EXPECT_EQ(text_of(planted), "planted");
#ifndef _WIN32
    // A link planted there is not followed, even when what it names does not exist yet.
    const fs::path linked = temp_path_for("third.json");
    fs::create_symlink("elsewhere.txt", linked);
    EXPECT_FALSE(NewFile::create(linked));
    EXPECT_FALSE(fs::exists("elsewhere.txt"));
#endif

    // The writer a creation failed for reports it and touches nothing.
    AtomicFileWriter writer(dir.path() / "missing_folder" / "out.gif");
    EXPECT_FALSE(writer.open());
    EXPECT_FALSE(writer.write("x", 1));
    EXPECT_NE(writer.commit().error(), "");
}

// The writer gathers small writes; large and small ones mixed must come out in order, whole.
TEST(AtomicWrite, WriterKeepsEveryByteInOrder) {
    TempDir dir;
    std::string expected;
    AtomicFileWriter writer("out.bin");
    ASSERT_TRUE(writer.open());
    for (std::size_t size : {std::size_t(1), std::size_t(3000), std::size_t(700000), std::size_t(5), std::size_t(262144),
                             std::size_t(262143), std::size_t(2)}) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>((expected.size() + i) * 131 % 251);
        ASSERT_TRUE(writer.write(piece.data(), piece.size()));
        expected += piece;
    }
    EXPECT_FALSE(fs::exists("out.bin")) << "nothing under the real name before the commit";
    ASSERT_EQ(writer.commit().error(), "");
    EXPECT_TRUE(text_of("out.bin") == expected);
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_FALSE(is_temp_file_name(entry.path().filename().string())) << entry.path();
}

TEST(TempFiles, NamePatternIsRecognisedExactly) {
    unsigned long long pid = 0;
    EXPECT_TRUE(is_temp_file_name(temp_path_for("x/tindrel_settings.json").filename().string()));
    EXPECT_TRUE(is_temp_file_name(".tindrel-321-0.tmp", &pid));
    EXPECT_EQ(pid, 321u);
    EXPECT_TRUE(is_earlier_temp_file_name("a.jpg.123-456-7.tmp", &pid));
    EXPECT_EQ(pid, 123u);
    // Each form is its own: the earlier one proves nothing in a user's folder, so it is never taken for
    // the one written now.
    EXPECT_FALSE(is_temp_file_name("a.jpg.123-456-7.tmp"));
    EXPECT_FALSE(is_earlier_temp_file_name(".tindrel-321-0.tmp"));
    for (const char* name : {"a.tmp", "a.jpg", "a.1-2.tmp", "a.1-2-3-4.tmp", "a.1-x-3.tmp", ".1-2-3.tmp",
                             "a.1--3.tmp", "a.1-2-3.tmp.jpg", "a.1-2-.tmp", ".tindrel-1.tmp", ".tindrel-1-2-3.tmp",
                             ".tindrel--2.tmp", ".tindrel-1-x.tmp", ".tindrel-1-2.tmp.jpg", ".tindrel-.tmp"}) {
        EXPECT_FALSE(is_temp_file_name(name)) << name;
        EXPECT_FALSE(is_earlier_temp_file_name(name)) << name;
    }
}

// A temporary's name is its own and short, so it fits in any folder where its target's name fits, however
// near the limit of 255 bytes that name is; it never ends in an image extension.
TEST(TempFiles, NamesAreShortWhateverTheTarget) {
    for (const std::string& target : {std::string("a.jpg"), std::string(250, 'x') + ".jpg", std::string("x/y.png")}) {
        const std::string name = path_bytes(temp_path_for(path_from_utf8(target)).filename());
        EXPECT_LE(name.size(), 54u) << target;
        EXPECT_TRUE(is_temp_file_name(name)) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    }
    EXPECT_NE(temp_path_for("a.jpg"), temp_path_for("a.jpg"));
}

// In a folder of the program's own, where the form earlier versions wrote is taken too.
TEST(TempFiles, OnlyStaleTemporariesOfDeadWritersAreRemoved) {
    TempDir dir;
    const std::string dead = std::to_string(testing::dead_process_id());
    const std::string self = std::to_string(current_process_id());
    put("a.jpg." + dead + "-1-0.tmp", "stale");
    make_old("a.jpg." + dead + "-1-0.tmp");
    put("b.jpg." + self + "-1-0.tmp", "an earlier run with our id");
    make_old("b.jpg." + self + "-1-0.tmp");
    put("c.jpg." + self + "-1-1.tmp", "ours, being written now");
    testing::IdleChild writer;
    const std::string live = std::to_string(writer.id());
    put("d.jpg." + live + "-1-0.tmp", "a live writer");
    make_old("d.jpg." + live + "-1-0.tmp");
    put("e.jpg." + dead + "-1-0.tmp", "written after this process started");
    // File times come from a coarse clock: make "after" plain.
    fs::last_write_time("e.jpg." + dead + "-1-0.tmp", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    put("notes.tmp", "not ours");
    make_old("notes.tmp");
    put("f.jpg", "an image");
    make_old("f.jpg");
    fs::create_directory("g.jpg." + dead + "-1-0.tmp");

    const std::size_t removed = remove_stale_temporaries(".", FolderOwner::Program);
    EXPECT_EQ(removed, 2u);
    EXPECT_FALSE(fs::exists("a.jpg." + dead + "-1-0.tmp"));
    EXPECT_FALSE(fs::exists("b.jpg." + self + "-1-0.tmp"));
    for (std::string kept : {"c.jpg." + self + "-1-1.tmp", "d.jpg." + live + "-1-0.tmp", "e.jpg." + dead + "-1-0.tmp",
                             std::string("notes.tmp"), std::string("f.jpg"), "g.jpg." + dead + "-1-0.tmp"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(remove_stale_temporaries("missing-folder", FolderOwner::Program), 0u);
}

// Whole files come back byte for byte, whatever their size; what can't be opened is absent.
TEST(WholeFileRead, GivesEveryByte) {
    TempDir dir;
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
    for (const std::string& content : {std::string(), std::string("a\0b", 3), large}) {
        put("file.bin", content);
        std::optional<std::string> read = read_whole_file("file.bin");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), content.size());
        EXPECT_TRUE(*read == content);
    }
    EXPECT_FALSE(read_whole_file("missing.bin"));
}

} // namespace
} // namespace tindrel
