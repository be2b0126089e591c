/*
 * Follows the settings file from start-up to close in a real folder on disk, with a fake clock for
 * the timed saves. Loading prefers the main file and turns to the legacy one when the main file is
 * absent or cannot be read as text. Applying brings loaded values into range but keeps the record
 * as read in last_saved_settings. Auto-save compares the live settings with that record, so a
 * corrected value counts as a change to write. File names are relative, so the working folder must
 * be in place before a helper touches a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "shell/app_state.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::UiHarness;

// Both names are relative and resolve against the current directory, the same one folder_entries
// lists. In sorted order the main name comes first, the rejected copy's name next and the legacy
// name last, and the expected folder lists rely on that.
const char* const MAIN = "tindrel_settings.json";
const char* const LEGACY = "vestrand_settings.json";

// Binary mode keeps line endings exactly as given, so a later file_text can be compared byte for
// byte. The stream closes on return, so the file is complete before the next step reads it.
void put_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened gives nullopt, while an empty one gives an empty text, so a test
// can tell a missing file from an empty one.
std::optional<std::string> file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    // Inserting an empty buffer sets the fail bit on s, but str() still returns the empty text,
    // which is the wanted result for an empty file.
    s << in.rdbuf();
    return s.str();
}

// The defaults file with one key's value replaced by raw JSON.
std::string with_value(const std::string& key, const std::string& raw, AppSettings base = {}) {
    std::string text = settings_to_json(base);
    // The quotes and the colon make the match cover a whole key, so reference_folder is not found
    // inside recent_reference_folders.
    std::string needle = "\"" + key + "\": ";
    std::size_t from = text.find(needle);
    EXPECT_NE(from, std::string::npos) << key;
    from += needle.size();
    // A value ends at its comma or, for the last key, at the line end. For pose_duration_secs with
    // raw 45, only the 30 in front of the comma is replaced. A base text holding a comma would be
    // cut short here.
    std::size_t to = text.find_first_of(",\n", from);
    // A filled list spreads over several lines, so its end is the closing bracket and not the
    // first comma or newline. This needs list items without a bracket in them.
    if (text[from] == '[') to = text.find(']', from) + 1;
    text.replace(from, to - from, raw);
    return text;
}

std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator yields entries in no set order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A missing or rejected file is recorded as a failure, but the test goes on with the default
// settings, so later expectations may fail as a result of the first one. The error text is only
// evaluated when the expectation fails.
AppSettings read_back(const fs::path& path) {
    std::optional<std::string> text = file_text(path);
    EXPECT_TRUE(text);
    Result<AppSettings> s = settings_from_json(text.value_or(""));
    EXPECT_TRUE(s) << s.error() << "\n" << text.value_or("");
    return s ? *s : AppSettings{};
}

// ---------------------------------------------------------------------------------------------------
// load_settings_file

// A start-up's read, with a fresh record of what it found.
std::optional<AppSettings> load_settings() {
    SettingsFileState file;
    return load_settings_file(file);
}

TEST(SettingsLoad, NoFileGivesNothingAndWritesNothing) {
    TempDir dir;
    EXPECT_FALSE(load_settings());
    // An empty folder rules out a main file, a rejected copy and a temporary file in one check.
    EXPECT_TRUE(folder_entries().empty());
}

TEST(SettingsLoad, MainFileIsReadAsIs) {
    TempDir dir;
    put_file(MAIN, with_value("brush_size", "0.5"));
    auto s = load_settings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->brush_size, 0.5f); // clamps come later, when the values enter the state
}

// A main file that was read but does not parse still counts as the user's choice: the legacy file
// is ignored and the main file stays as it was.
TEST(SettingsLoad, RejectedMainFileNeverFallsBackToLegacy) {
    const std::string d = settings_to_json(AppSettings{});
    // The four texts are an empty file, a byte order mark before valid JSON, a trailing comma and
    // a second closing brace. The defaults end in a newline and a brace, so dropping two
    // characters leaves room for the comma and a new ending.
    const std::string rejected[] = {"", "\xEF\xBB\xBF" + d, d.substr(0, d.size() - 2) + ",\n}", d + "}"};
    for (const std::string& main_text : rejected) {
        // Each case gets its own folder, otherwise the copy kept by one case would still be listed
        // in the next.
        TempDir dir;
        put_file(MAIN, main_text);
        // The legacy file is valid, so a fallback to it would return settings and fail the next
        // expectation.
        put_file(LEGACY, with_value("theme_mode", "\"Dark\""));
        EXPECT_FALSE(load_settings());
        EXPECT_EQ(file_text(MAIN), main_text);
        // The rejected text is kept beside it (an empty file holds nothing to keep).
        if (main_text.empty()) {
            EXPECT_EQ(folder_entries(), (std::vector<std::string>{MAIN, LEGACY}));
        } else {
            EXPECT_EQ(folder_entries(), (std::vector<std::string>{MAIN, REJECTED_SETTINGS_FILE_NAME, LEGACY}));
            EXPECT_EQ(file_text(REJECTED_SETTINGS_FILE_NAME), main_text);
        }
    }
}

TEST(SettingsLoad, LegacyFileIsMigrated) {
    TempDir dir;
    // Another form than the writer's: positional order broken, an unknown key, a one-member enum object.
    std::string legacy = with_value("theme_mode", "{\"Dark\": null}", AppSettings{});
    // The last newline and brace are cut off, the unknown key is added after a comma, and the
    // object is closed again.
    legacy = legacy.substr(0, legacy.size() - 2) + ",\n  \"old_key\": [1, {\"x\": 2}]\n}";
    // 17 is the length of the quoted key, the colon, the space and 2.5, so exactly the old member
    // is replaced and its comma stays.
    legacy.replace(legacy.find("\"brush_size\": 2.5"), 17, "\"brush_size\": 0.5");
    put_file(LEGACY, legacy);

    auto s = load_settings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->theme_mode, ThemeMode::Dark);
    EXPECT_EQ(s->brush_size, 0.5f); // as read, unclamped
    // The new main file holds the settings in the writer's own form, not a copy of the legacy
    // bytes: the unknown key is gone and the theme is a plain string.
    EXPECT_EQ(file_text(MAIN), settings_to_json(*s));
    EXPECT_EQ(file_text(LEGACY), legacy);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{MAIN, LEGACY}));

    // The next run reads the new file and leaves the legacy one alone.
    put_file(LEGACY, with_value("theme_mode", "\"Light\""));
    auto again = load_settings();
    ASSERT_TRUE(again);
    // The legacy file now says Light, so Dark can only have come from the main file.
    EXPECT_EQ(again->theme_mode, ThemeMode::Dark);
}

// A main file whose bytes the reader turns away before parsing: not UTF-8, or more than it reads.
struct TurnedAway {
    const char* what;
    // Writes the main file into the current directory, so it must be called after the test has set
    // up its folder.
    std::function<void()> make_main;
};

// The folders differ from the defaults, so a surviving copy of this text can be told from a main
// file written with default settings.
const std::string settings_with_folders = [] {
    AppSettings s;
    s.reference_folder = "/home/u/ポーズ";
    s.recent_reference_folders = {"/home/u/ポーズ", "/home/u/手"};
    return settings_to_json(s);
}();

const TurnedAway turned_away_cases[] = {
    {"not UTF-8", [] { put_file(MAIN, settings_with_folders + "\xff"); }},
    {"over 64 MiB", [] {
         put_file(MAIN, settings_with_folders);
         // Growing the file pads it with zero bytes to one byte over the limit, so its size alone
         // puts it out of the reader's bounds.
         fs::resize_file(MAIN, MAX_SETTINGS_FILE_BYTES + 1);
     }},
};

// Unlike a text that fails to parse, a main file that could not be read as text does not block the
// legacy file. Its settings are used and written as the new main file.
TEST(SettingsLoad, UnreadableMainFileFallsBackToLegacy) {
    for (const TurnedAway& c : turned_away_cases) {
        TempDir dir;
        c.make_main();
        // Size and head are taken before the load, because the load replaces the main file.
        const std::uintmax_t size = fs::file_size(MAIN);
        // One byte more than the settings text takes in the first byte of the tail, 0xff in one
        // case and a zero byte in the other. Together with the size this stands in for comparing
        // over 64 MiB.
        const std::string head = file_text(MAIN)->substr(0, settings_with_folders.size() + 1);
        put_file(LEGACY, with_value("pose_duration_secs", "45"));
        auto s = load_settings();
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->pose_duration_secs, 45u) << c.what;
        EXPECT_EQ(file_text(MAIN), settings_to_json(*s)) << c.what;
        // The user's file is kept whole beside the one the legacy settings replaced it with.
        EXPECT_EQ(folder_entries(), (std::vector<std::string>{MAIN, REJECTED_SETTINGS_FILE_NAME, LEGACY})) << c.what;
        EXPECT_EQ(fs::file_size(REJECTED_SETTINGS_FILE_NAME), size) << c.what;
        EXPECT_EQ(file_text(REJECTED_SETTINGS_FILE_NAME)->substr(0, head.size()), head) << c.what;
    }
    TempDir dir;
    // A directory under the main name can be neither read nor replaced, so the legacy settings are
    // returned without a migrated copy on disk.
    fs::create_directory(MAIN);
    put_file(LEGACY, with_value("pose_duration_secs", "45"));
    auto s = load_settings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pose_duration_secs, 45u);
    EXPECT_TRUE(fs::is_directory(MAIN)); // the copy failed, which is ignored
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{MAIN, LEGACY})); // no temporary, nothing moved
}

// Without a legacy file the defaults are used and the first auto-save writes the main file: the user's
// file is still there beside it.
TEST(SettingsLoad, TurnedAwayMainFileIsKeptThroughTheFirstAutoSave) {
    for (const TurnedAway& c : turned_away_cases) {
        TempDir dir;
        c.make_main();
        const std::uintmax_t size = fs::file_size(MAIN);
        {
            UiHarness ui(false);
            ui.start();
            // 5000 ms is well past the 400 ms save interval, so the frame that follows may write
            // at once.
            ui.fakes.clock.advance(Millis(5000));
            ui.frame();
        }
        // The user's text had a reference folder, so an empty one shows that the main file was
        // written anew from the defaults.
        EXPECT_EQ(read_back(MAIN).reference_folder, "") << c.what; // the defaults
        ASSERT_TRUE(fs::exists(REJECTED_SETTINGS_FILE_NAME)) << c.what;
        EXPECT_EQ(fs::file_size(REJECTED_SETTINGS_FILE_NAME), size) << c.what;
        EXPECT_EQ(file_text(REJECTED_SETTINGS_FILE_NAME)->substr(0, settings_with_folders.size()), settings_with_folders)
            << c.what;
    }
}

TEST(SettingsLoad, RejectedLegacyGivesNothingAndWritesNothing) {
    TempDir dir;
    // An empty object is valid JSON but lacks the required keys, so there are no settings to
    // return or to migrate.
    put_file(LEGACY, "{}");
    EXPECT_FALSE(load_settings());
    EXPECT_FALSE(fs::exists(MAIN));
}

// 1e39 is beyond the largest float, about 3.4e38, and is read as infinity. JSON has no infinity
// and the writer would give null, which the reader refuses, so the migrated file must hold values
// brought into range: 18 for the brush and 4 for the playback rate.
TEST(SettingsLoad, LegacyFloatBeyondRangeMigratesToAReadableFile) {
    TempDir dir;
    std::string legacy = with_value("brush_size", "1e39");
    // 20 is the length of the quoted key, the colon, the space and 12.0.
    legacy.replace(legacy.find("\"playback_fps\": 12.0"), 20, "\"playback_fps\": -1e39");
    put_file(LEGACY, legacy);
    auto s = load_settings();
    ASSERT_TRUE(s);
    EXPECT_TRUE(std::isinf(s->brush_size)); // returned as read
    AppSettings copy = read_back(MAIN);
    EXPECT_EQ(copy.brush_size, 18.0f);
    EXPECT_EQ(copy.playback_fps, 4.0f);
}

// ---------------------------------------------------------------------------------------------------
// apply_loaded_settings, through start-up

struct StartWith {
    // The members are built before this body runs, so the harness is already set up when the main
    // file is written. The write must come before start(), which reads the file.
    explicit StartWith(const std::string& main_text) {
        put_file(MAIN, main_text);
        app = &ui.start();
    }
    UiHarness ui;
    // Points at the state returned by start(), so it is null until the constructor body has run.
    AppState* app = nullptr;
};

TEST(SettingsApply, LoadClamps) {
    // raw is the JSON text put in place of the key's default, and live tests the state after
    // start-up.
    struct Case {
        const char* key;
        const char* raw;
        std::function<bool(const AppState&)> live;
    };
    // Sizes, rates and scales stop at the nearest limit, for example 1 to 18 for the brush and 6
    // to 64 for the eraser. Rotation wraps by four instead: 7 becomes 3, 4 becomes 0 and 255
    // becomes 3. Durations, the reference limit and repeated folders pass through as they are.
    const Case cases[] = {
        {"brush_size", "0.5", [](const AppState& a) { return a.brush_size == 1.0f; }},
        {"brush_size", "1e39", [](const AppState& a) { return a.brush_size == 18.0f; }},
        {"brush_size", "-1e39", [](const AppState& a) { return a.brush_size == 1.0f; }},
        {"brush_size", "7.25", [](const AppState& a) { return a.brush_size == 7.25f; }},
        {"eraser_size", "100", [](const AppState& a) { return a.eraser_size == 64.0f; }},
        {"eraser_size", "0", [](const AppState& a) { return a.eraser_size == 6.0f; }},
        {"canvas_reference_overlay_alpha", "0.01",
         [](const AppState& a) { return a.canvas_reference_overlay_alpha == 0.05f; }},
        {"canvas_reference_overlay_alpha", "1",
         [](const AppState& a) { return a.canvas_reference_overlay_alpha == 0.9f; }},
        {"playback_fps", "100", [](const AppState& a) { return a.playback_fps == 24.0f; }},
        {"playback_fps", "-3", [](const AppState& a) { return a.playback_fps == 4.0f; }},
        {"reference_rotation_quadrants", "7", [](const AppState& a) { return a.reference_rotation_quadrants == 3; }},
        {"reference_rotation_quadrants", "4", [](const AppState& a) { return a.reference_rotation_quadrants == 0; }},
        {"reference_rotation_quadrants", "255", [](const AppState& a) { return a.reference_rotation_quadrants == 3; }},
        {"export_sheet_width_px", "5000", [](const AppState& a) { return a.export_sheet_width_px == 2000; }},
        {"export_sheet_width_px", "0", [](const AppState& a) { return a.export_sheet_width_px == 256; }},
        {"reference_cache_max_dim", "2048", [](const AppState& a) { return a.reference_cache_max_dim == 1024; }},
        {"reference_cache_max_dim", "100", [](const AppState& a) { return a.reference_cache_max_dim == 512; }},
        {"export_jpg_scale_percent", "0", [](const AppState& a) { return a.export_jpg_scale_percent == 5; }},
        {"export_jpg_scale_percent", "101", [](const AppState& a) { return a.export_jpg_scale_percent == 100; }},
        {"export_gif_scale_percent", "5", [](const AppState& a) { return a.export_gif_scale_percent == 10; }},
        {"export_gif_scale_percent", "4294967295", [](const AppState& a) { return a.export_gif_scale_percent == 100; }},
        {"export_gif_fps", "3", [](const AppState& a) { return a.export_gif_fps == 4; }},
        {"export_gif_fps", "30", [](const AppState& a) { return a.export_gif_fps == 24; }},
        {"pose_duration_secs", "0", [](const AppState& a) { return a.pose_duration_secs == 0; }},
        {"interval_duration_secs", "100000", [](const AppState& a) { return a.interval_duration_secs == 100000; }},
        {"reference_limit", "1000000", [](const AppState& a) { return a.reference_limit == 1000000; }},
        {"language", "\"Japanese\"", [](const AppState& a) { return a.language == Language::Japanese; }},
        {"recent_reference_folders", "[\"b\", \"a\", \"b\"]",
         [](const AppState& a) {
             return a.recent_reference_folders == std::vector<std::string>{"b", "a", "b"};
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string text = with_value(c.key, c.raw);
        StartWith s(text);
        EXPECT_TRUE(c.live(*s.app)) << c.key << " " << c.raw;
        // The record as read stays what the file is taken to hold.
        EXPECT_TRUE(settings_equal(s.app->last_saved_settings, *settings_from_json(text))) << c.key;
    }
}

TEST(SettingsApply, HelpWindowFollowsHelpSeen) {
    {
        TempDir dir;
        StartWith s(with_value("help_seen", "true"));
        EXPECT_TRUE(s.app->help_seen);
        EXPECT_FALSE(s.app->show_help);
    }
    {
        TempDir dir;
        StartWith s(with_value("help_seen", "false"));
        EXPECT_TRUE(s.app->show_help);
    }
}

// Red ink needs the red layer, and blue ink needs both layers. When the needed layers are off the
// live colour becomes black, so red off, blue on and a stored blue gives black.
TEST(SettingsApply, InkRule) {
    struct Case {
        bool red, blue;
        InkColor stored, live;
    };
    const Case cases[] = {
        {false, true, InkColor::Blue, InkColor::Black}, {true, false, InkColor::Blue, InkColor::Black},
        {true, true, InkColor::Blue, InkColor::Blue},   {false, false, InkColor::Red, InkColor::Black},
        {false, true, InkColor::Red, InkColor::Black},  {true, false, InkColor::Red, InkColor::Red},
        {true, true, InkColor::Red, InkColor::Red},     {false, false, InkColor::Black, InkColor::Black},
    };
    UiHarness ui;
    AppState& app = ui.start();
    // One app serves all cases, because each apply sets both layer flags and the colour again.
    for (const Case& c : cases) {
        AppSettings s;
        s.red_layer_enabled = c.red;
        s.blue_layer_enabled = c.blue;
        s.active_ink_color = c.stored;
        apply_loaded_settings(app, s);
        EXPECT_EQ(app.active_ink_color, c.live) << c.red << c.blue << static_cast<int>(c.stored);
        // The record keeps the stored colour, so a colour that fell back to black differs from it
        // and will be written by a later save.
        EXPECT_EQ(app.last_saved_settings.active_ink_color, c.stored);
    }
}

// With no file read, the saved record equals the live settings right after start-up. Without that
// equality an untouched app would have something to write.
TEST(SettingsApply, WithoutRecordTheFileIsTakenToHoldTheDefaults) {
    UiHarness ui;
    AppState& app = ui.start();
    EXPECT_TRUE(app.show_help);
    EXPECT_TRUE(settings_equal(app.last_saved_settings, snapshot_settings(app)));
}

TEST(SettingsApply, ClampedValueIsWrittenBackByTheFirstAutoSave) {
    TempDir dir;
    // The base record is built in place with a brush of 0.5. help_seen is set to true so that the
    // clamped brush is the change under test.
    StartWith s(with_value("help_seen", "true", [] {
        AppSettings b;
        b.brush_size = 0.5f;
        return b;
    }()));
    auto_save_settings(*s.app);
    EXPECT_EQ(read_back(MAIN).brush_size, 0.5f); // not yet: under 400 ms
    s.ui.fakes.clock.advance(Millis(400));
    auto_save_settings(*s.app);
    EXPECT_EQ(read_back(MAIN).brush_size, 1.0f);
}

// ---------------------------------------------------------------------------------------------------
// auto_save_settings

TEST(SettingsAutoSave, NothingIsWrittenWhileNothingChanged) {
    UiHarness ui;
    AppState& app = ui.start();
    // The interval is long over, so only the lack of a change can hold the write back.
    ui.fakes.clock.advance(Millis(5000));
    auto_save_settings(app);
    EXPECT_FALSE(fs::exists(MAIN));
}

TEST(SettingsAutoSave, FirstChangeIsWrittenAfter400ms) {
    UiHarness ui;
    AppState& app = ui.start();
    // The first interval counts from the instant that start-up left here, even though nothing has
    // been written yet.
    Instant start = app.last_settings_save;
    app.help_seen = true;
    auto_save_settings(app);
    // 399 ms is still too early and one more makes the write due, so the limit of 400 ms is
    // inclusive.
    ui.fakes.clock.advance(Millis(399));
    auto_save_settings(app);
    EXPECT_FALSE(fs::exists(MAIN));
    ui.fakes.clock.advance(Millis(1));
    auto_save_settings(app);
    EXPECT_EQ(file_text(MAIN), settings_to_json(snapshot_settings(app)));
    EXPECT_TRUE(settings_equal(app.last_saved_settings, snapshot_settings(app)));
    // The stamp is the time of the write, not the time of the change.
    EXPECT_EQ(app.last_settings_save, start + Millis(400));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{MAIN});
}

// The interval counts from the last write, and further changes do not push it back. After that
// write the brush changes at 200 ms and the rate at 300 ms, nothing is written at 399 ms, and both
// go out together at 400 ms.
TEST(SettingsAutoSave, TwoQuickChangesMakeOneWrite) {
    UiHarness ui;
    AppState& app = ui.start();
    app.help_seen = true;
    ui.fakes.clock.advance(Millis(400));
    auto_save_settings(app);
    const std::string first = file_text(MAIN).value();

    ui.fakes.clock.advance(Millis(200));
    app.brush_size = 5.0f;
    auto_save_settings(app);
    ui.fakes.clock.advance(Millis(100));
    app.playback_fps = 20.0f;
    auto_save_settings(app);
    ui.fakes.clock.advance(Millis(99));
    auto_save_settings(app);
    EXPECT_EQ(file_text(MAIN), first);
    ui.fakes.clock.advance(Millis(1));
    auto_save_settings(app);
    AppSettings written = read_back(MAIN);
    EXPECT_EQ(written.brush_size, 5.0f);
    EXPECT_EQ(written.playback_fps, 20.0f);
}

TEST(SettingsAutoSave, AChangeHeldBackByTheIntervalIsWrittenAtTheClose) {
    UiHarness ui;
    AppState& app = ui.start();
    app.help_seen = true;
    ui.fakes.clock.advance(Millis(400));
    auto_save_settings(app);
    ui.fakes.clock.advance(Millis(100));
    app.brush_size = 5.0f;
    auto_save_settings(app);
    EXPECT_NE(read_back(MAIN).brush_size, 5.0f) << "held back by the interval";
    // Only 100 ms have passed since the last write, so the close must save without waiting for the
    // interval.
    EXPECT_TRUE(request_close(app));
    EXPECT_EQ(read_back(MAIN).brush_size, 5.0f);
}

TEST(SettingsAutoSave, EqualValuesAreNeverRewritten) {
    UiHarness ui;
    AppState& app = ui.start();
    app.help_seen = true;
    ui.fakes.clock.advance(Millis(400));
    auto_save_settings(app);
    // Any write would replace this marker. It also shows that the comparison is made with the
    // record in memory and not with the file's content.
    put_file(MAIN, "written by someone else");
    // A change undone before the next save is no change.
    app.brush_size = 9.0f;
    // 2.5 is the default and so the value last written, which makes the live settings equal to the
    // record again.
    app.brush_size = 2.5f;
    app.recent_reference_folders = {};
    ui.fakes.clock.advance(Millis(10000));
    auto_save_settings(app);
    EXPECT_EQ(file_text(MAIN), "written by someone else");
}

TEST(SettingsAutoSave, FailedWriteIsRetriedAtEveryUpdate) {
    UiHarness ui;
    AppState& app = ui.start();
    fs::create_directory(MAIN); // nothing can be renamed onto a directory, not even by root
    // A failed write must leave both the record and the stamp alone. A new record would hide the
    // change, and a new stamp would delay the next try.
    const AppSettings before = app.last_saved_settings;
    const Instant saved_at = app.last_settings_save;
    app.help_seen = true;
    for (int i = 0; i < 3; ++i) {
        ui.fakes.clock.advance(Millis(400));
        auto_save_settings(app);
        EXPECT_TRUE(settings_equal(app.last_saved_settings, before));
        EXPECT_EQ(app.last_settings_save, saved_at);
    }
    EXPECT_EQ(folder_entries(), std::vector<std::string>{MAIN}); // no temporary file left behind
    fs::remove(MAIN);
    ui.fakes.clock.advance(Millis(16)); // the 400 ms count from the last success, long past
    auto_save_settings(app);
    EXPECT_TRUE(read_back(MAIN).help_seen);
    EXPECT_EQ(app.last_settings_save, ui.fakes.clock.now());
}

TEST(SettingsAutoSave, ReadOnlyFileIsLeftAloneAndRetried) {
    UiHarness ui;
    AppState& app = ui.start();
    app.help_seen = true;
    ui.fakes.clock.advance(Millis(400));
    auto_save_settings(app);
    const std::string first = file_text(MAIN).value();
    // On POSIX systems a rename onto a file is governed by the folder's permissions, so the file's
    // own read-only mode would not by itself stop a replacement.
    fs::permissions(MAIN, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    app.onion_skin_enabled = true;
    for (int i = 0; i < 3; ++i) {
        ui.fakes.clock.advance(Millis(500));
        auto_save_settings(app);
        EXPECT_EQ(file_text(MAIN), first);
    }
    // The close's write fails the same way, and the window closes all the same.
    EXPECT_FALSE(save_settings_now(app));
    EXPECT_TRUE(request_close(app));
    EXPECT_EQ(file_text(MAIN), first);
    fs::permissions(MAIN, fs::perms::owner_write, fs::perm_options::add);
    ui.fakes.clock.advance(Millis(16));
    auto_save_settings(app);
    EXPECT_TRUE(read_back(MAIN).onion_skin_enabled);
}

// Without input the window draws no frames, so a pending write asks to be woken when it falls due, and a
// failed one asks again at a slow pace; with nothing to write nothing is asked.
TEST(SettingsAutoSave, PendingWriteWakesTheLoop) {
    UiHarness ui;
    AppState& app = ui.start();
    // A reference to the list in the fake, so requests made by later calls show up here, and
    // clearing it starts a new count.
    std::vector<Millis>& asked = ui.fakes.repaint.requests;
    ui.fakes.clock.advance(Millis(100));
    auto_save_settings(app);
    EXPECT_TRUE(asked.empty()) << "nothing to write";

    app.help_seen = true;
    auto_save_settings(app);
    // 100 of the 400 ms are already over, so the wake-up is asked for in 300 ms.
    EXPECT_EQ(asked, std::vector<Millis>{Millis(300)});
    ui.fakes.clock.advance(Millis(300));
    asked.clear();
    auto_save_settings(app);
    EXPECT_TRUE(read_back(MAIN).help_seen);
    EXPECT_TRUE(asked.empty()) << "written: nothing more is due";

    fs::permissions(MAIN, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Without write permission on the folder no new file can be created in it or renamed into
    // place. The execute bit stays so that read_back can still open the main file.
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    app.brush_size = 7.0f;
    ui.fakes.clock.advance(Millis(400));
    auto_save_settings(app);
    const bool write_failed = read_back(MAIN).brush_size != 7.0f; // a superuser writes anyway
    // The permissions are put back before the expectation, so the folder can be changed again
    // whatever the result.
    fs::permissions(".", fs::perms::owner_all);
    fs::permissions(MAIN, fs::perms::owner_write, fs::perm_options::add);
    if (write_failed) {
        EXPECT_EQ(asked, std::vector<Millis>{Millis(1000)}) << "a failed write is retried at a slow pace";
    }
}

// The folder outlives both harnesses, so the second run starts from the file that the first one
// left.
TEST(SettingsAutoSave, FirstRunWritesTheFileAndTheNextRunHasNoHelpWindow) {
    TempDir dir;
    {
        UiHarness ui(false);
        ui.fakes.environment.vars["LANG"] = "ja_JP.UTF-8";
        AppState& app = ui.start();
        EXPECT_TRUE(app.show_help);
        ui.frame();
        EXPECT_FALSE(fs::exists(MAIN));
        ui.fakes.clock.advance(Millis(400));
        ui.frame();
        std::string text = file_text(MAIN).value_or("");
        // 36 line breaks make 37 lines: two braces and 35 settings, with the empty lists on one
        // line each.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 36);
        EXPECT_EQ(text.back(), '}');
        AppSettings written = read_back(MAIN);
        EXPECT_TRUE(written.help_seen);
        EXPECT_EQ(written.language, Language::Japanese);
    }
    {
        // The test sets no LANG for this run, so Japanese must come from the file.
        UiHarness ui(false);
        AppState& app = ui.start();
        EXPECT_FALSE(app.show_help);
        EXPECT_EQ(app.language, Language::Japanese);
    }
}

// ---------------------------------------------------------------------------------------------------
// What the auto-save mends so the file always reads back

TEST(SettingsMend, LiveFloatsAreWrittenInsideTheirLoadRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // The two member pointers name the same setting in the live state and in the saved record,
        // so one loop can set the first and check the second.
        float AppState::*live;
        float AppSettings::*saved;
        float value;
        float written;
    };
    // Infinities and values out of range go to the nearest limit, so 40 becomes 18. NaN has no
    // nearest limit and becomes the default, for example 2.5 for the brush.
    const Case cases[] = {
        {"brush +inf", &AppState::brush_size, &AppSettings::brush_size, inf, 18.0f},
        {"brush -inf", &AppState::brush_size, &AppSettings::brush_size, -inf, 1.0f},
        {"brush NaN", &AppState::brush_size, &AppSettings::brush_size, nan, 2.5f},
        {"brush typed past the slider", &AppState::brush_size, &AppSettings::brush_size, 40.0f, 18.0f},
        {"eraser NaN", &AppState::eraser_size, &AppSettings::eraser_size, nan, 18.0f},
        {"eraser +inf", &AppState::eraser_size, &AppSettings::eraser_size, inf, 64.0f},
        {"alpha NaN", &AppState::canvas_reference_overlay_alpha, &AppSettings::canvas_reference_overlay_alpha, nan,
         0.22f},
        {"alpha -inf", &AppState::canvas_reference_overlay_alpha, &AppSettings::canvas_reference_overlay_alpha, -inf,
         0.05f},
        {"fps NaN", &AppState::playback_fps, &AppSettings::playback_fps, nan, 12.0f},
        {"fps +inf", &AppState::playback_fps, &AppSettings::playback_fps, inf, 24.0f},
    };
    for (const Case& c : cases) {
        UiHarness ui;
        AppState& app = ui.start();
        app.help_seen = true; // a change, so that a NaN that mends to the default still gets a write
        app.*c.live = c.value;
        ui.fakes.clock.advance(Millis(400));
        auto_save_settings(app);
        AppSettings written = read_back(MAIN);
        EXPECT_EQ(written.*c.saved, c.written) << c.what;
        // Written once: the mended value counts as what the file holds, so no write every 400 ms follows.
        put_file(MAIN, "kept");
        ui.fakes.clock.advance(Millis(1000));
        auto_save_settings(app);
        EXPECT_EQ(file_text(MAIN), "kept") << c.what;
    }
}

// NaN is unequal even to itself, so comparing the raw live value would report a change at every
// update. Mending comes before the comparison, and 2.5 then equals the recorded 2.5.
TEST(SettingsMend, NaNAloneNeverCausesWrites) {
    UiHarness ui;
    AppState& app = ui.start();
    app.brush_size = std::numeric_limits<float>::quiet_NaN();
    ui.fakes.clock.advance(Millis(1000));
    auto_save_settings(app);
    EXPECT_FALSE(fs::exists(MAIN)); // mends to the default, which the file is taken to hold already
}

// A path with a NUL or with bytes that are not UTF-8 cannot be kept. A single path becomes empty,
// while a list drops the bad item and keeps the others in order.
TEST(SettingsMend, UnusablePathsAreWrittenAsNoPath) {
    UiHarness ui;
    AppState& app = ui.start();
    // The length is given because the text would otherwise end at the NUL: seven characters, the
    // NUL and the x make 9.
    const std::string with_nul("C:\\Refs\0x", 9);
    app.session.choose_folder(with_nul);
    app.recent_reference_folders = {"/ok", with_nul, "/ok2"};
    app.favorite_reference_paths = {with_nul};
    app.excluded_reference_paths = {"\xff\xfe", "/x.jpg"};
    ui.fakes.clock.advance(Millis(400));
    auto_save_settings(app);
    AppSettings written = read_back(MAIN);
    EXPECT_EQ(written.reference_folder, "");
    EXPECT_EQ(written.recent_reference_folders, (std::vector<std::string>{"/ok", "/ok2"}));
    EXPECT_TRUE(written.favorite_reference_paths.empty());
    EXPECT_EQ(written.excluded_reference_paths, std::vector<std::string>{"/x.jpg"});
}

TEST(SettingsMend, LoadedPathWithNulIsNoPath) {
    TempDir dir;
    std::string text = with_value("reference_folder", R"("C:\\Refs\u0000\\Small")");
    // 30 is the length of the quoted key, the colon, the space and the empty brackets. The raw
    // string passes the NUL as a JSON escape, so it only comes into being when the text is parsed.
    text = text.replace(text.find("\"recent_reference_folders\": []"), 30,
                        R"("recent_reference_folders": ["/a", "/b\u0000", "/c"])");
    StartWith s(text);
    EXPECT_EQ(s.app->session.reference_folder(), "");
    EXPECT_EQ(s.app->recent_reference_folders, (std::vector<std::string>{"/a", "/c"}));
    // The file still holds the texts as read until the first auto-save replaces them.
    EXPECT_EQ(s.app->last_saved_settings.reference_folder, std::string("C:\\Refs\0\\Small", 14));
    // The live paths now differ from the record as read, so this save is due without any change by
    // the user.
    s.ui.fakes.clock.advance(Millis(400));
    auto_save_settings(*s.app);
    AppSettings written = read_back(MAIN);
    EXPECT_EQ(written.reference_folder, "");
    EXPECT_EQ(written.recent_reference_folders, (std::vector<std::string>{"/a", "/c"}));
}

// The four floats sit exactly on a limit, so the limits are part of the allowed range. An empty
// item and a repeated one in a list are kept too.
TEST(SettingsMend, SoundValuesPassUnchanged) {
    AppSettings s;
    s.brush_size = 1.0f;
    s.eraser_size = 64.0f;
    s.canvas_reference_overlay_alpha = 0.9f;
    s.playback_fps = 4.0f;
    s.reference_folder = "C:\\Refs\\ポーズ";
    s.recent_reference_folders = {"", "/a", "/a"};
    EXPECT_TRUE(settings_equal(settings_for_save(s), s));
}

} // namespace
} // namespace tindrel
