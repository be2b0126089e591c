// The Linux dialogs run a dialog program found on PATH; these tests put small stand-in programs there.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class DialogProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        bin_ = dir_.path() / "bin";
        fs::create_directories(bin_);
        ::setenv("PATH", bin_.c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    // A stand-in dialog program: records its arguments, one per line, then runs the body.
    void program(const std::string& name, const std::string& body) {
        const fs::path file = bin_ / name;
        std::ofstream out(file);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_.path() / (name + ".args")).string() << "'\n"
            << body << "\n";
        out.close();
        ::chmod(file.c_str(), 0755);
    }
    std::vector<std::string> args_of(const std::string& name) const {
        std::ifstream in(dir_.path() / (name + ".args"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempDir dir_;
    fs::path bin_;
    std::string saved_path_;
    SystemDialogs dialogs;
};

TEST_F(DialogProgramsTest, AnswersOfThePickerProgram) {
    struct Case {
        const char* body;
        std::optional<std::string> path;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"printf '/refs/poses\\n'; exit 0", "/refs/poses", std::nullopt},
        // Only the line break the program adds goes: a name may end in spaces.
        {"printf '/refs/a b \\n'; exit 0", "/refs/a b ", std::nullopt},
        {"exit 1", std::nullopt, std::nullopt},                  // cancelled, or the dialog closed
        {"printf ''; exit 0", std::nullopt, std::nullopt},       // nothing chosen
        {"exit 5", std::nullopt, "zenity ended with status 5"},  // failed
        {"kill -SEGV $$", std::nullopt, "zenity was ended by signal 11"},
    };
    for (const Case& c : cases) {
        program("zenity", c.body);
        PathAnswer answer = dialogs.pick_folder(std::nullopt, std::nullopt);
        if (c.error) {
            EXPECT_EQ(answer.error(), *c.error) << c.body;
        } else {
            ASSERT_TRUE(answer.ok()) << c.body << ": " << answer.error();
            EXPECT_EQ(*answer, c.path ? std::optional<fs::path>(*c.path) : std::nullopt) << c.body;
        }
    }
}

TEST_F(DialogProgramsTest, ArgumentsReachTheProgramVerbatim) {
    program("zenity", "exit 1");
    // Shell syntax in a folder name must stay text: no shell ever sees it.
    const fs::path start = dir_.path() / "it's \"$(touch pwned)\" `touch pwned2`; *";
    (void)dialogs.pick_folder(std::string("Choose"), start);
    EXPECT_EQ(args_of("zenity"), (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose",
                                                           "--filename=" + start.string() + "/"}));
    EXPECT_FALSE(fs::exists(dir_.path() / "pwned"));
    EXPECT_FALSE(fs::exists(dir_.path() / "pwned2"));
    EXPECT_FALSE(fs::exists("pwned"));

    // A relative start folder is made absolute, so it can never be read as an option.
    (void)dialogs.save_file("exports", "-rf.gif");
    EXPECT_EQ(args_of("zenity"), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                           "--filename=" + (dir_.path() / "exports").string() +
                                                               "/-rf.gif"}));
}

TEST_F(DialogProgramsTest, FallsBackToTheSecondProgramAndReportsWhenNoneIsInstalled) {
    program("kdialog", "printf '/refs/kde\\n'");
    PathAnswer answer = dialogs.pick_folder(std::nullopt, fs::path("/refs"));
    EXPECT_EQ(*answer, fs::path("/refs/kde"));
    EXPECT_EQ(args_of("kdialog"), (std::vector<std::string>{"--getexistingdirectory", "/refs"}));

    PathAnswer saved = dialogs.save_file("/out", "Tindrel_260314_0915.gif");
    EXPECT_EQ(args_of("kdialog"), (std::vector<std::string>{"--getsavefilename", "/out/Tindrel_260314_0915.gif"}));
    EXPECT_EQ(*saved, fs::path("/refs/kde"));

    fs::remove(bin_ / "kdialog");
    PathAnswer none = dialogs.pick_folder(std::nullopt, std::nullopt);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().find("zenity or kdialog"), std::string::npos);

    // A program that is there but can't be run is a failure, not a reason to try the next one.
    program("zenity", "exit 0");
    program("kdialog", "printf '/refs/kde\\n'");
    ::chmod((bin_ / "zenity").c_str(), 0644);
    PathAnswer refused = dialogs.pick_folder(std::nullopt, std::nullopt);
    EXPECT_FALSE(refused.ok());
}

TEST_F(DialogProgramsTest, TheWindowIsLookedAfterWhileTheDialogIsOpen) {
    program("zenity", "/bin/sleep 0.3; printf '/refs/late\\n'");
    int calls = 0;
    dialogs.while_waiting = [&] {
        ++calls;
        return true;
    };
    PathAnswer answer = dialogs.pick_folder(std::nullopt, std::nullopt);
    EXPECT_EQ(*answer, fs::path("/refs/late"));
    EXPECT_GE(calls, 3);
}

TEST_F(DialogProgramsTest, ADialogThatNeverAnswersIsGivenUpWhenTheWindowCloses) {
    // Holds its output open and never exits, like a dialog stuck without a window.
    program("zenity", "exec /bin/sleep 600");
    int calls = 0;
    dialogs.while_waiting = [&] { return ++calls < 5; };
    PathAnswer answer = dialogs.pick_folder(std::nullopt, std::nullopt);
    ASSERT_TRUE(answer.ok());
    EXPECT_FALSE(*answer) << "given up counts as cancelled";
    EXPECT_EQ(calls, 5);
}

TEST_F(DialogProgramsTest, TheQuestionGoesToADialogProgramWithButtonsInItsLanguage) {
    // The dialog programs draw with the desktop's fonts, so they come before SDL's box, which draws with the
    // X server's core fonts; zenity before kdialog, as for the pickers.
    const std::vector<std::string> zenity_args{"--question", "--no-markup", "--title=Small フォルダー作成",
                                               "--text=Small を作成してから読み込みますか？", "--ok-label=はい",
                                               "--cancel-label=いいえ"};
    const std::vector<std::string> kdialog_args{"--title", "Small フォルダー作成", "--yes-label", "はい",
                                                "--no-label", "いいえ", "--yesno",
                                                "Small を作成してから読み込みますか？"};
    struct Case {
        const char* zenity;  // body, or nullptr when not installed
        const char* kdialog; // likewise
        const char* asked;   // the program expected to run
        std::optional<bool> yes;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"exit 0", "exit 1", "zenity", true, std::nullopt},
        {"exit 1", "exit 0", "zenity", false, std::nullopt}, // No, or the dialog closed
        {nullptr, "exit 0", "kdialog", true, std::nullopt},
        {nullptr, "exit 1", "kdialog", false, std::nullopt},
        // A program that is there but fails is reported, not passed over for another box.
        {"exit 5", "exit 0", "zenity", std::nullopt, "zenity ended with status 5"},
        {nullptr, "kill -TERM $$", "kdialog", std::nullopt, "kdialog was ended by signal 15"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"zenity", "kdialog"}) {
            fs::remove(bin_ / name);
            fs::remove(dir_.path() / (std::string(name) + ".args"));
        }
        if (c.zenity) program("zenity", c.zenity);
        if (c.kdialog) program("kdialog", c.kdialog);
        YesNoAnswer answer = dialogs.ask_yes_no({"Small フォルダー作成", "Small を作成してから読み込みますか？",
                                                 {"はい", "いいえ"}},
                                                {"Create Small folder", "Create Small first?", {"Yes", "No"}});
        const std::string label = std::string(c.asked) + ": " + (std::string(c.asked) == "zenity" ? c.zenity : c.kdialog);
        if (c.error) {
            EXPECT_EQ(answer.error(), *c.error) << label;
        } else {
            ASSERT_TRUE(answer.ok()) << label << ": " << answer.error();
            EXPECT_EQ(*answer, *c.yes) << label;
        }
        const bool zenity_asked = std::string(c.asked) == "zenity";
        EXPECT_EQ(args_of("zenity"), zenity_asked ? zenity_args : std::vector<std::string>{}) << label;
        EXPECT_EQ(args_of("kdialog"), zenity_asked ? std::vector<std::string>{} : kdialog_args) << label;
    }
}

TEST_F(DialogProgramsTest, TheQuestionIsGivenUpWhenTheWindowCloses) {
    program("zenity", "exec /bin/sleep 600");
    int calls = 0;
    dialogs.while_waiting = [&] { return ++calls < 5; };
    YesNoAnswer answer = dialogs.ask_yes_no({"t", "q", {}}, {"t", "q", {}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_FALSE(*answer) << "given up counts as No";
}

TEST_F(DialogProgramsTest, WithoutADialogProgramSdlsBoxIsTheLastResort) {
    // No program on PATH, and no display for SDL's box either: the failure names what to install.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string saved_display = display ? display : "", saved_wayland = wayland ? wayland : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    YesNoAnswer answer = dialogs.ask_yes_no({"t", "q", {}}, {"t", "q", {}});
    if (display) ::setenv("DISPLAY", saved_display.c_str(), 1);
    if (wayland) ::setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("install zenity or kdialog"), std::string::npos) << answer.error();
}

} // namespace
} // namespace tindrel
#endif
