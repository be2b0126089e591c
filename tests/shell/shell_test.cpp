/*
 * Checks the state the application is in right after start-up, for different saved settings and
 * system languages. Each test makes a harness, prepares its fake environment, settings file or
 * image folders, and only then calls start(), because start-up is when they are taken into
 * account. The AppState it returns is then inspected, mostly before any frame is drawn.
 */
#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "reference/library_fixtures.h"
#include "settings/settings_json.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::UiHarness;

TEST(Startup, DefaultsWithoutSettings) {
    UiHarness ui;
    AppState& app = ui.start();
    EXPECT_EQ(app.frames.size(), 1u);
    EXPECT_EQ(app.frames[0].name, "1");
    // The stamp is the fake clock's fixed time: tm_year 126 gives 26, the zero-based tm_mon 2
    // gives 03, day 14 follows, and 9:15 becomes 0915.
    EXPECT_EQ(app.export_base_name, "Tindrel_260314_0915");
    // Help counts as seen only after a frame has drawn its window, so start() alone is not enough.
    ui.frame();
    EXPECT_TRUE(app.help_seen);
}

} // namespace
} // namespace tindrel

namespace tindrel {
namespace {

TEST(Startup, LoadedLanguageBeatsTheSystemLanguage) {
    UiHarness ui;
    // Both system hints are set, so the saved English has to win over each of them.
    ui.fakes.environment.ui_language = 0x0411;
    ui.fakes.environment.vars["LANG"] = "ja_JP.UTF-8";
    AppSettings settings;
    settings.language = Language::English;
    // Without the file, start() would fall back to the system language, so a failed write ends the
    // test here.
    ASSERT_EQ(write_file_atomic("tindrel_settings.json", settings_to_json(settings)).error(), "");
    AppState& app = ui.start();
    EXPECT_EQ(app.language, Language::English);
    EXPECT_EQ(app.status_message, "Bitmap mode ready. B pen, E erase, Z fill, X lasso fill, F new frame.");
}

TEST(Startup, JapaneseStartText) {
    UiHarness ui;
    // No settings file is written, which leaves the system's LANG to decide the language.
    ui.fakes.environment.vars["LANG"] = "ja_JP.UTF-8";
    AppState& app = ui.start();
    EXPECT_EQ(app.language, Language::Japanese);
    EXPECT_EQ(app.status_message, "ビットマップモード準備完了。B: ペン / E: 消し / Z: 塗り / X: 投縄塗 / F: 新規フレーム");
}

TEST(Startup, FirstFrameHasNoColourLayersEvenWhenEnabled) {
    UiHarness ui;
    AppSettings settings;
    settings.red_layer_enabled = true;
    settings.blue_layer_enabled = true;
    ASSERT_EQ(write_file_atomic("tindrel_settings.json", settings_to_json(settings)).error(), "");
    AppState& app = ui.start();
    EXPECT_TRUE(app.red_layer_enabled);
    // The switches are restored from the settings, yet the first frame is made without either
    // layer.
    EXPECT_FALSE(app.frames[0].red);
    EXPECT_FALSE(app.frames[0].blue);
    EXPECT_EQ(app.frame_textures.size(), 1u);
    // No frame has been drawn yet, so the one texture slot still waits for its upload.
    EXPECT_TRUE(app.frame_textures[0].dirty);
}

TEST(Startup, FolderWithoutSmallCopiesIsNotReopened) {
    UiHarness ui;
    // The folder exists but has no Small folder inside, so start-up has nothing to show from it.
    std::filesystem::create_directories("refs");
    AppSettings settings;
    settings.reference_folder = (ui.dir->path() / "refs").string();
    settings.recent_reference_folders = {settings.reference_folder};
    ASSERT_EQ(write_file_atomic("tindrel_settings.json", settings_to_json(settings)).error(), "");
    AppState& app = ui.start();
    EXPECT_TRUE(ui.fakes.dialogs.asked.empty()) << "no dialog at start-up";
    EXPECT_TRUE(app.session.reference_paths().empty());
    // The folder and the recent list survive although no image was opened; start-up must not wipe
    // the user's choice.
    EXPECT_EQ(app.session.reference_folder(), settings.reference_folder);
    EXPECT_EQ(app.recent_reference_folders, settings.recent_reference_folders);
    EXPECT_EQ(app.status_message, "Bitmap mode ready. B pen, E erase, Z fill, X lasso fill, F new frame.");
}

TEST(Startup, ReopensASmallFolderNamedWithSurroundingSpaces) {
    UiHarness ui;
    ASSERT_TRUE(testing::write_jpeg(ui.dir->path() / "refs" / "Small" / "a.jpg", 40, 30, {200, 10, 10}));
    ASSERT_TRUE(testing::write_jpeg(ui.dir->path() / "refs" / "Small" / "b.jpg", 40, 30, {10, 200, 10}));
    AppSettings settings;
    // The spaces around the path must be trimmed before the folder is looked up. The path names
    // the Small folder itself, whose two images both count.
    settings.reference_folder = " " + (ui.dir->path() / "refs" / "Small").string() + " ";
    ASSERT_EQ(write_file_atomic("tindrel_settings.json", settings_to_json(settings)).error(), "");
    AppState& app = ui.start();
    EXPECT_TRUE(ui.fakes.dialogs.asked.empty());
    EXPECT_EQ(app.session.reference_paths().size(), 2u);
    // Reference images are loaded on other threads; wait for them before the harness and its
    // folder go away.
    EXPECT_TRUE(testing::wait_for_reference_threads());
}

TEST(Startup, ReopensAFolderWhoseSmallFolderHoldsImages) {
    // The settings hold the folder as UTF-8 text, whatever the system's own encoding of names.
    for (const char* name : {"refs", "\xE5\x8F\x82\xE7\x85\xA7" /* 参照 */}) {
        // A new harness for each name keeps the settings and images of one round out of the next.
        UiHarness ui;
        const std::filesystem::path folder = ui.dir->path() / path_from_utf8(name);
        ASSERT_TRUE(testing::write_jpeg(folder / "a.jpg", 80, 60, {200, 10, 10}));
        // The same file name in both places is one picture with its small copy, so one reference
        // path is expected and not two.
        ASSERT_TRUE(testing::write_jpeg(folder / "Small" / "a.jpg", 40, 30, {200, 10, 10}));
        AppSettings settings;
        settings.reference_folder = path_bytes(folder);
        ASSERT_EQ(write_file_atomic("tindrel_settings.json", settings_to_json(settings)).error(), "");
        AppState& app = ui.start();
        EXPECT_TRUE(ui.fakes.dialogs.asked.empty()) << name;
        EXPECT_EQ(app.session.reference_paths().size(), 1u) << name;
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
}

} // namespace
} // namespace tindrel
