#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A settings file that is there but can't be used must never be written over: it is kept aside, or, when
// it can't be, left alone and no settings are written in that run. Each case runs start-up's read and the
// first save in a child process as an unprivileged user: the suite may run as root, whose reads go past
// every mode. The case's folder and files are set up by this process, which afterwards looks for the
// original bytes.

#ifndef _WIN32

const char* const MAIN = SETTINGS_FILE_NAME;
const char* const LEGACY = LEGACY_SETTINGS_FILE_NAME;

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Settings worth losing: folders, favourites and exclusions gathered over months.
const std::string users_settings = [] {
    AppSettings s;
    s.help_seen = true;
    s.reference_folder = "/home/u/ポーズ";
    s.recent_reference_folders = {"/home/u/ポーズ", "/home/u/手"};
    s.excluded_reference_paths = {"/home/u/ポーズ/blurred.jpg"};
    return settings_to_json(s);
}();

std::string kept_name(int n) {
    std::string name = REJECTED_SETTINGS_FILE_NAME;
    if (n > 1) name.append("-").append(std::to_string(n));
    return name;
}

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

bool running_as_root() { return ::geteuid() == 0; }

// Gives the file to the user the child runs as (as root: nobody; else the file is this user's already).
void own(const fs::path& path) {
    if (running_as_root()) (void)!::lchown(path.c_str(), NOBODY, NOGROUP);
}

void mode(const fs::path& path, unsigned bits) { fs::permissions(path, fs::perms(bits), fs::perm_options::replace); }

// Runs body in a child process as the unprivileged user; its text comes back, or why it did not run.
std::string run_unprivileged(const std::function<std::string()>& body) {
    return testing::run_in_child([&]() -> std::string {
        if (running_as_root() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(NOGROUP) != 0 || ::setuid(NOBODY) != 0 || ::geteuid() == 0))
            return "could not drop root";
        return body();
    });
}

// Start-up's read and the first save of the changed settings, as the application does them; the answer
// says what came of it: "<loaded|defaults> <kept name|not kept> <held|free> <saved|save failed: why>".
std::string start_and_save() {
    SettingsFileState file;
    std::optional<AppSettings> loaded = load_settings_file(file);
    AppSettings live = loaded.value_or(AppSettings{});
    live.brush_size = 9.0f; // a change, so there is something to save
    Status saved = write_settings_file(file, live);
    std::string answer = loaded ? "loaded" : "defaults";
    answer += file.kept_as ? " " + file.kept_as->string() : " not kept";
    answer += file.writes_held ? " held" : " free";
    answer += saved ? " saved" : " save failed: " + saved.error();
    return answer;
}

std::string start_only() {
    SettingsFileState file;
    std::optional<AppSettings> loaded = load_settings_file(file);
    return loaded ? "loaded " + std::to_string(loaded->brush_size) : "defaults";
}

enum class Owner { User, Other };

struct UnreadableCase {
    const char* what;
    // The settings file: its bytes, its owner (the user the child runs as, or root) and its mode.
    std::string bytes;
    Owner owner;
    unsigned file_mode;
    // What else the case's folder holds, and the folder's mode (the child may write it unless 0555).
    std::function<void()> around;
    unsigned folder_mode;
    // What the child reports, and where the original bytes must be found afterwards.
    std::string expected;
    std::string original_at;
};

void valid_legacy() {
    AppSettings legacy;
    legacy.brush_size = 7.0f;
    put(LEGACY, settings_to_json(legacy));
}

void kept_names_taken(int count) {
    for (int n = 1; n <= count; ++n) fs::create_directory(kept_name(n));
}

void nothing_else() {}

const std::string HELD = "defaults not kept held save failed: the settings file could not be used and is left as it is";
const std::string MOVED = "defaults tindrel_settings.json.rejected free saved";
const std::string MOVED_TO_2 = "defaults tindrel_settings.json.rejected-2 free saved";
const std::string KEPT = REJECTED_SETTINGS_FILE_NAME;
const std::string KEPT_2 = kept_name(2);

const UnreadableCase unreadable_cases[] = {
    {"the user's own file, mode 200", users_settings, Owner::User, 0200, nothing_else, 0777, MOVED, KEPT},
    {"the user's own file, mode 000", users_settings, Owner::User, 0000, nothing_else, 0777, MOVED, KEPT},
    {"another user's file, mode 600", users_settings, Owner::Other, 0600, nothing_else, 0777, MOVED, KEPT},
    {"another user's file, mode 600, in a folder with the sticky bit (so it can't be moved)", users_settings,
     Owner::Other, 0600, nothing_else, 01777, HELD, MAIN},
    {"the user's own file, mode 200, in a read-only folder", users_settings, Owner::User, 0200, nothing_else, 0555,
     HELD, MAIN},
    {"the user's own file, mode 200, the kept name taken by a folder", users_settings, Owner::User, 0200,
     [] { kept_names_taken(1); }, 0777, MOVED_TO_2, KEPT_2},
    {"the user's own file, mode 200, every kept name taken by a folder", users_settings, Owner::User, 0200,
     [] { kept_names_taken(1 + REJECTED_SETTINGS_FILE_SPARES); }, 0777, HELD, MAIN},
    {"the user's own file, mode 200, and a valid legacy file", users_settings, Owner::User, 0200, valid_legacy, 0777,
     "loaded tindrel_settings.json.rejected free saved", KEPT},
    {"the user's own file, mode 200, and a valid legacy file, in a read-only folder", users_settings, Owner::User,
     0200, valid_legacy, 0555, "loaded not kept held save failed: the settings file could not be used and is left as it is",
     MAIN},
    {"bytes that are not UTF-8, the kept name taken by a folder", users_settings + "\xff", Owner::User, 0644,
     [] { kept_names_taken(1); }, 0777, MOVED_TO_2, KEPT_2},
    {"text the reader rejects, the kept name taken by a folder", users_settings + ",", Owner::User, 0644,
     [] { kept_names_taken(1); }, 0777, MOVED_TO_2, KEPT_2},
    {"text the reader rejects, every kept name taken by a folder", users_settings + ",", Owner::User, 0644,
     [] { kept_names_taken(1 + REJECTED_SETTINGS_FILE_SPARES); }, 0777, HELD, MAIN},
};

#endif

TEST(UnreadableSettings, AreKeptAsideOrLeftAloneNeverWrittenOver) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("the cases are POSIX modes, owners and folders, run as another user");
#else
    int ran = 0;
    for (const UnreadableCase& c : unreadable_cases) {
        if (c.owner == Owner::Other && !running_as_root()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": only root can make a file of another user\n";
            continue;
        }
        TempDir dir;
        c.around();
        put(MAIN, c.bytes);
        if (c.owner == Owner::User) own(MAIN);
        mode(MAIN, c.file_mode);
        mode(dir.path(), c.folder_mode);

        const std::string answer = run_unprivileged(start_and_save);
        mode(dir.path(), 0777); // the checks below and the removal run as this process's user
        EXPECT_EQ(answer, c.expected) << c.what;

        // The original bytes are where the case says, whole, with their mode.
        EXPECT_EQ(fs::status(c.original_at).permissions() & fs::perms::mask, fs::perms(c.file_mode)) << c.what;
        if (!running_as_root()) mode(c.original_at, 0600);
        EXPECT_EQ(text_of(c.original_at), c.bytes) << c.what;

        // What was saved reads back at the next start, by the same user.
        if (answer.ends_with(" saved")) {
            EXPECT_EQ(run_unprivileged(start_only), "loaded 9.000000") << c.what;
        }
        ++ran;
    }
    EXPECT_GT(ran, 0);
#endif
}

} // namespace
} // namespace tindrel
