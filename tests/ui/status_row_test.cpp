// The status row at the bottom right: what it draws of a text too long for it, and the notice it keeps
// while the settings are not being saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/new_file.h"
#include "reference/library.h"
#include "settings/settings_file.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::UiHarness;

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text item drawn under this label in the status row of the last frame, or null.
const UiProbe::Item* drawn(const UiHarness& ui, const char* label) { return ui.find("##status_line", label); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Inside the bottom panel: below its top edge and above its bottom padding, left of the window's edge.
void expect_inside_bottom_panel(const AppState& app, const UiProbe::Item& item, ImVec2 display, const std::string& what) {
    const float bottom = display.y - ImGui::GetStyle().WindowPadding.y;
    EXPECT_GE(item.min.y, display.y - app.bottom_panel_height) << what;
    EXPECT_LE(item.max.y, bottom + 0.5f) << what;
    EXPECT_LE(item.max.x, display.x + 0.5f) << what;
    EXPECT_GE(item.min.x, 0.0f) << what;
}

// A path of 300-letter folder names is refused by the system; its error names the cause first and the path
// last. Drawn in the row, both the cause and the path's last folder are in view, whatever the window's size.
TEST(StatusRow, ALongPathErrorShowsItsCauseAndItsLastFolder) {
    const ImVec2 displays[] = {{1366, 768}, {1280, 980}, {800, 600}};
    for (Language language : {Language::English, Language::Japanese}) {
        for (ImVec2 display : displays) {
            UiHarness ui(true, display);
            AppState& app = ui.start();
            app.show_help = false;
            app.language = language;
            const fs::path path = ui.dir->path() / std::string(300, 'a') / std::string(300, 'b') / "poses_final";
            const std::string reason = "File name too long";
            app.status_message = reference_folder_error_text(language, path, reason);
            ui.frames(2);
            const std::string what = std::to_string(int(display.x)) + "x" + std::to_string(int(display.y)) +
                                     (language == Language::Japanese ? " Japanese" : " English");
            const UiProbe::Item* status = drawn(ui, "status");
            ASSERT_TRUE(status) << what;
            EXPECT_TRUE(contains(status->text, reason)) << what << ": " << status->text;
            const std::string last_folder = std::string(1, char(fs::path::preferred_separator)) + "poses_final";
            EXPECT_TRUE(status->text.ends_with(last_folder)) << what << ": " << status->text;
            EXPECT_TRUE(status->text.starts_with(app.status_message.substr(0, 20))) << what << ": " << status->text;
            expect_inside_bottom_panel(app, *status, display, what);
        }
    }
}

TEST(StatusRow, AShortStatusIsDrawnWhole) {
    UiHarness ui(true, ImVec2(1366, 768));
    AppState& app = ui.start();
    app.status_message = "Exported: exports/Tindrel_260314_0915";
    ui.frame();
    const UiProbe::Item* status = drawn(ui, "status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, app.status_message);
    EXPECT_FALSE(drawn(ui, "settings notice")) << "nothing to say about the settings";
}

FileStep failing_step = FileStep::Sync;
bool fail_the_flush(FileStep step) { return step == failing_step; }

// A write that fails while the program runs is said in the window at once, above the status, and stays
// there while later statuses come and go; it goes once a write succeeds.
TEST(StatusRow, AFailedSettingsSaveIsShownUntilASaveSucceeds) {
    struct Case {
        const char* what;
        std::function<void()> break_it;
        std::function<void()> mend_it;
        const char* reason;
    };
    const Case cases[] = {
        // Nothing replaces a folder, not even root.
        {"a folder in the file's place", [] { fs::create_directory(SETTINGS_FILE_NAME); },
         [] { fs::remove(SETTINGS_FILE_NAME); }, "Not a regular file"},
        {"a disk failing at the flush", [] { set_file_fault_hook(&fail_the_flush); },
         [] { set_file_fault_hook(nullptr); }, nullptr},
    };
    for (const Case& c : cases) {
        UiHarness ui(true, ImVec2(1366, 768));
        AppState& app = ui.start();
        ui.frame(); // the Help window sets help_seen: a change to save
        c.break_it();
        ui.fakes.clock.advance(Millis(400));
        ui.frame();
        ui.frame(); // the notice is drawn from the frame after the failed write
        const UiProbe::Item* notice = drawn(ui, "settings notice");
        ASSERT_TRUE(notice) << c.what;
        EXPECT_TRUE(notice->text.starts_with("Settings could not be saved (")) << notice->text;
        if (c.reason) {
            EXPECT_TRUE(contains(notice->text, c.reason)) << notice->text;
        }
        EXPECT_TRUE(notice->text.ends_with("tindrel_settings.json")) << notice->text;
        expect_inside_bottom_panel(app, *notice, ImVec2(1366, 768), c.what);
        // The status is still drawn below it, and a later status does not hide it.
        app.status_message = "Loaded. Showing 1/3.";
        ui.fakes.clock.advance(Millis(1000));
        ui.frame();
        ASSERT_TRUE(drawn(ui, "settings notice")) << c.what;
        const UiProbe::Item* status = drawn(ui, "status");
        ASSERT_TRUE(status) << c.what;
        EXPECT_EQ(status->text, "Loaded. Showing 1/3.");
        EXPECT_GE(status->min.y, drawn(ui, "settings notice")->max.y) << c.what;
        EXPECT_FALSE(fs::is_regular_file(SETTINGS_FILE_NAME) && settings_from_json(text_of(SETTINGS_FILE_NAME)))
            << c.what;

        c.mend_it();
        ui.fakes.clock.advance(Millis(16));
        ui.frames(2);
        EXPECT_FALSE(drawn(ui, "settings notice")) << c.what;
        EXPECT_FALSE(app.settings_file.save_error) << c.what;
        Result<AppSettings> saved = settings_from_json(text_of(SETTINGS_FILE_NAME));
        ASSERT_TRUE(saved) << c.what;
        EXPECT_TRUE(saved->help_seen);
    }
}

// A settings file that could be neither used nor kept aside is said to be left alone, in the window, for
// the whole run; nothing writes over it, not the auto-save and not the close.
TEST(StatusRow, ASettingsFileLeftAloneIsSaidAndNeverWritten) {
    for (Language language : {Language::English, Language::Japanese}) {
        UiHarness ui(true, ImVec2(1920, 1080));
        AppSettings mine;
        mine.language = language;
        mine.recent_reference_folders = {"/art/poses"};
        const std::string typo = settings_to_json(mine) + ",";
        std::ofstream(SETTINGS_FILE_NAME, std::ios::binary) << typo;
        fs::create_directory(REJECTED_SETTINGS_FILE_NAME);
        for (int n = 2; n < 2 + REJECTED_SETTINGS_FILE_SPARES; ++n) {
            std::string name = REJECTED_SETTINGS_FILE_NAME;
            fs::create_directory(name.append("-").append(std::to_string(n)));
        }
        ui.fakes.environment.vars["LANG"] = language == Language::Japanese ? "ja_JP.UTF-8" : "C";

        AppState& app = ui.start();
        app.brush_size = 9.0f;
        for (int i = 0; i < 5; ++i) {
            ui.fakes.clock.advance(Millis(500));
            ui.frame();
        }
        const UiProbe::Item* notice = drawn(ui, "settings notice");
        ASSERT_TRUE(notice);
        const std::string expected_start = language == Language::Japanese
                                               ? "設定を保存していません。ファイルを使えないため（設定として読めません）"
                                               : "Settings are not saved: their file can't be used (not valid settings)";
        EXPECT_TRUE(notice->text.starts_with(expected_start)) << notice->text;
        EXPECT_TRUE(notice->text.ends_with("settings.json")) << notice->text; // the path's end, maybe shortened
        EXPECT_TRUE(request_close(app));
        EXPECT_EQ(text_of(SETTINGS_FILE_NAME), typo);
    }
}

// Settings back at their defaults say where the file they came from went.
TEST(StatusRow, AKeptSettingsFileIsNamedAtStart) {
    UiHarness ui;
    std::ofstream(SETTINGS_FILE_NAME, std::ios::binary) << "{\"language\": \"English\"}";
    AppState& app = ui.start();
    EXPECT_TRUE(app.status_message.starts_with("The settings file could not be used (not valid settings) and was kept as: "))
        << app.status_message;
    EXPECT_TRUE(app.status_message.ends_with(REJECTED_SETTINGS_FILE_NAME)) << app.status_message;
}

} // namespace
} // namespace tindrel
