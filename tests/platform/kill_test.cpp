#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "reference/library_fixtures.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "settings/settings_file.h"
#include "support/harness.h"
#include "support/portable.h"

namespace tindrel {
namespace {

#ifdef _WIN32
// The writers run in children made with fork and are killed with SIGKILL.
TEST(KillDuringWrites, KillBetweenWriteAndRenameLeavesOnlyATemporary) { SKIP_ON_WINDOWS("needs fork and SIGKILL"); }
TEST(KillDuringWrites, RandomKillsDuringSavesAndBuildsLeaveWholeFiles) { SKIP_ON_WINDOWS("needs fork and SIGKILL"); }
#else

namespace fs = std::filesystem;

// The process dies by SIGKILL at random moments of its writes (and, through the seam, exactly between
// a finished temporary and its rename). Afterwards every file under its real name must read back whole,
// and the next start must remove what the dead process left.

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

[[noreturn]] void die_now(const fs::path&, const fs::path&) {
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

// Settings saves one after another, each with a long list so a write takes a while.
[[noreturn]] void keep_saving_settings() {
    AppSettings s;
    for (int i = 0;; ++i) {
        s.brush_size = 1.0f + static_cast<float>(i % 17);
        s.recent_reference_folders.assign(2000, "/folder/number/" + std::to_string(i));
        (void)write_settings_text(SETTINGS_FILE_NAME, settings_to_json(s));
    }
}

[[noreturn]] void keep_building() {
    for (;;) (void)prepare_small_folder("F", 1024, true, true, std::nullopt, 4);
}

template <class Work>
void run_and_kill(Work work, int max_delay_ms, std::mt19937& random) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) work();
    const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % (max_delay_ms + 1));
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < kill_at)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ended = waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

bool decodes(const fs::path& path) { return decode_image_file(path).ok(); }

std::vector<fs::path> temporaries_under(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (is_temp_file_name(entry.path().filename().string())) found.push_back(entry.path());
    return found;
}

// Every file under its real name reads back whole.
void expect_only_whole_files() {
    if (fs::exists(SETTINGS_FILE_NAME)) {
        EXPECT_TRUE(settings_from_json(text_of(SETTINGS_FILE_NAME)));
    }
    for (const char* folder : {"F/Small", "F/Small/_thumbs", kReferenceCacheFolder}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && is_supported_image(entry.path())) {
                EXPECT_TRUE(decodes(entry.path())) << entry.path();
            }
    }
}

// Runs this test program again, in the folder, as the next start of the program would: a new process,
// which builds the application state and opens the reference folder.
void start_again_in(const fs::path& folder) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TINDREL_NEXT_START_FOLDER", folder.c_str(), 1);
        ::execl("/proc/self/exe", "tindrel_tests", "--gtest_filter=KillDuringWrites.DISABLED_NextStart",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(KillDuringWrites, DISABLED_NextStart) {
    const char* folder = std::getenv("TINDREL_NEXT_START_FOLDER");
    ASSERT_TRUE(folder);
    fs::current_path(folder);
    testing::UiHarness ui(/*own_directory=*/false);
    ui.fakes.dialogs.answers.emplace_back(true); // build the Small folder if it has no copy yet
    AppState& app = ui.start();
    open_reference_folder(app, fs::path(folder) / "F");
    EXPECT_TRUE(testing::wait_until([&] {
        ui.frame();
        return !app.session.small_build_rx();
    }));
    EXPECT_TRUE(testing::wait_for_reference_threads());
}

TEST(KillDuringWrites, KillBetweenWriteAndRenameLeavesOnlyATemporary) {
    testing::TempDir dir;
    ASSERT_TRUE(testing::write_png("F/a.png", 40, 30, {10, 20, 30}));
    ASSERT_EQ(write_settings_text(SETTINGS_FILE_NAME, settings_to_json(AppSettings{})).error(), "");
    const std::string before = text_of(SETTINGS_FILE_NAME);
    std::mt19937 random(1);
    run_and_kill(
        [] {
            set_before_commit_hook(&die_now);
            AppSettings s;
            s.brush_size = 9.0f;
            (void)write_settings_text(SETTINGS_FILE_NAME, settings_to_json(s));
            _exit(0);
        },
        5000, random);
    run_and_kill(
        [] {
            set_before_commit_hook(&die_now);
            (void)build_resized_reference("F/a.png", "F/Small", 1024, true);
            _exit(0);
        },
        5000, random);
    // The old settings stand; the copy was never renamed into place.
    EXPECT_EQ(text_of(SETTINGS_FILE_NAME), before);
    EXPECT_FALSE(fs::exists("F/Small/a.jpg"));
    EXPECT_EQ(temporaries_under(".").size(), 2u);
    expect_only_whole_files();

    start_again_in(dir.path());
    EXPECT_TRUE(temporaries_under(".").empty());
    EXPECT_TRUE(fs::exists("F/Small/a.jpg")); // the next start converted it after all
}

TEST(KillDuringWrites, RandomKillsDuringSavesAndBuildsLeaveWholeFiles) {
    testing::TempDir dir;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(testing::write_jpeg("F/img" + std::to_string(i) + ".jpg", 640, 480, {90, 120, 150}, true));
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        run_and_kill(&keep_saving_settings, 30, random);
        run_and_kill(&keep_building, 150, random);
        expect_only_whole_files();
    }
    start_again_in(dir.path());
    EXPECT_TRUE(temporaries_under(".").empty());
    expect_only_whole_files();
}

#endif
} // namespace
} // namespace tindrel
