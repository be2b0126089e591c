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

TEST_F(DialogProgramsTest, TheQuestionFallsBackToADialogProgramWhenSdlCannotShowIt) {
    // Without an initialised video system (and no zenity for SDL's own fallback) SDL's box can't show,
    // as on an X server without core fonts.
    program("kdialog", "exit 0");
    YesNoAnswer yes = dialogs.ask_yes_no("Small フォルダー作成", "Small を作成してから読み込みますか？",
                                         YesNoButtons{"はい", "いいえ"});
    ASSERT_TRUE(yes.ok()) << yes.error();
    EXPECT_TRUE(*yes);
    EXPECT_EQ(args_of("kdialog"),
              (std::vector<std::string>{"--title", "Small フォルダー作成", "--yes-label", "はい", "--no-label", "いいえ",
                                        "--yesno", "Small を作成してから読み込みますか？"}))
        << "the buttons speak the question's language";
    program("kdialog", "exit 1");
    YesNoAnswer no = dialogs.ask_yes_no("t", "q", YesNoButtons{});
    ASSERT_TRUE(no.ok());
    EXPECT_FALSE(*no);
    fs::remove(bin_ / "kdialog");
    YesNoAnswer none = dialogs.ask_yes_no("t", "q", YesNoButtons{});
    EXPECT_FALSE(none.ok());
}

} // namespace
} // namespace tindrel
#endif
