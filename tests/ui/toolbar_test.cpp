// The toolbar and the menu bar, driven through the headless harness by their labels.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reference/library_fixtures.h"
#include "settings/settings_file.h"
#include "shell/layout.h"
#include "shell/top_panel.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::UiHarness;

// Drives the toolbar and menu bar by label, reading both the application state and the rectangles
// the probe recorded for the last frame. The fixture starts a harness with the Help window closed
// and one recent folder, and the tests change state directly or by clicks and draw frames to see
// the result. Because a frame is laid out in sequence, a click can already show in widgets laid
// out after it while earlier ones keep their old text until the next frame. Settings are checked
// through the file on disk, after the fake clock has moved on and a frame has run. A narrow
// variant reuses the fixture to check wrapping.
struct Labels {
    const char* english;
    const char* japanese;
};

// Every control of the toolbar and the menu bar, by its label in each language.
const Labels CONTROLS[] = {
    {"New", "新規"},
    {"Recent", "最近"},
    {"Flip", "反転"},
    {"Rotate Left", "左回転"},
    {"Rotate Right", "右回転"},
    {"Reset Rotation", "回転リセット"},
    {"Reset View", "表示リセット"},
    {"Brush", "ブラシ"},
    {"Eraser", "消しゴム"},
    {"Pen Pressure", "筆圧"},
    {"Onion Skin", "オニオン"},
    {"Smooth Preview", "なめらか表示"},
    {"Tips", "Tips"},
    {"Help", "ヘルプ"},
    {"Theme", "テーマ"},
    {"English", "English"},
    {"日本語", "日本語"},
};

// The display size is a constructor parameter so that a derived fixture can run the same setup in
// another window size. GoogleTest builds a new fixture for each test, so no test sees the state
// left by another.
class Toolbar : public ::testing::Test {
protected:
    explicit Toolbar(ImVec2 display = ImVec2(1280, 980)) : ui(true, display) {
        app = &ui.start();
        app->show_help = false;
        // The Recent button is only drawn when there are entries, and the tests that walk CONTROLS
        // expect to find it. The folder does not have to exist for that.
        app->recent_reference_folders = {"/nowhere/refs"};
        ui.frames(3);
    }
    // Follows the language the app has at the moment of the call, so a test that switches language
    // must also draw a frame before the returned label can be found.
    const char* label(const Labels& l) const {
        return app->language == Language::Japanese ? l.japanese : l.english;
    }
    // Gives the whole settings file as text, or an empty string when it cannot be opened.
    std::string settings_text() const {
        std::ifstream in(SETTINGS_FILE_NAME);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    UiHarness ui;
    AppState* app = nullptr;
};

TEST_F(Toolbar, EveryControlIsThereAndInsideTheWindowInBothLanguages) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
        ui.frames(2);
        for (const Labels& control : CONTROLS) {
            const UiProbe::Item* item = ui.find(label(control));
            ASSERT_TRUE(item) << label(control);
            EXPECT_GE(item->min.x, 0.0f) << label(control);
            EXPECT_LE(item->max.x, 1280.0f) << label(control);
            EXPECT_LE(item->max.y, app->top_panel_height) << label(control);
        }
        // The menu bar sits against the right edge with Tips rightmost, Language leftmost.
        const float padding = ImGui::GetStyle().WindowPadding.x;
        // The right edge is the window width less the padding: with a padding of 8, Tips has to
        // end at 1272, give or take one point.
        EXPECT_NEAR(ui.find("Tips")->max.x, 1280.0f - padding, 1.0f);
        const UiProbe::Item* caption = ui.find(language == Language::Japanese ? "言語" : "Language");
        ASSERT_TRUE(caption);
        EXPECT_LT(caption->max.x, ui.find("日本語")->min.x);
        // Selectables reach into the spacing between them, so these two touch.
        EXPECT_LE(ui.find("日本語")->max.x, ui.find("English")->min.x);
        // From here on the comparison is strict: real space has to remain between the entries.
        EXPECT_LT(ui.find("English")->max.x, ui.find(label({"Theme", "テーマ"}))->min.x);
        EXPECT_LT(ui.find(label({"Theme", "テーマ"}))->max.x, ui.find(label({"Help", "ヘルプ"}))->min.x);
        EXPECT_LT(ui.find(label({"Help", "ヘルプ"}))->max.x, ui.find("Tips")->min.x);
    }
}

TEST_F(Toolbar, RecentAndItsSeparatorOnlyWithEntries) {
    // The gap a single separator makes: item spacing on both sides and 6 points for the separator
    // itself. With a spacing of 8 that is 2 * 8 + 6 = 22.
    const float one_separator = 2.0f * ImGui::GetStyle().ItemSpacing.x + 6.0f;
    ASSERT_TRUE(ui.find("Recent"));
    EXPECT_LT(ui.find("New")->max.x, ui.find("Recent")->min.x);
    EXPECT_LT(ui.find("Recent")->max.x, ui.find("Flip")->min.x);
    EXPECT_NEAR(ui.find("Flip")->min.x - ui.find("Recent")->max.x, one_separator, 0.5f);

    app->recent_reference_folders.clear();
    ui.frame();
    EXPECT_FALSE(ui.find("Recent"));
    // The same width as before, now measured from New, shows that Recent took its separator with
    // it; one left behind would make the gap wider.
    EXPECT_NEAR(ui.find("Flip")->min.x - ui.find("New")->max.x, one_separator, 0.5f)
        << "New, one separator, Flip";
}

TEST_F(Toolbar, RotationButtonsStepAndTheLabelFollowsInTheSameFrame) {
    // Quadrants count quarter turns and wrap both ways: left from 0 gives 3, shown as 3 * 90 =
    // 270°, and right from 3 gives 0.
    const struct {
        std::uint8_t before;
        const char* button;
        std::uint8_t after;
        const char* shown;
    } cases[] = {
        {0, "Rotate Left", 3, "270°"}, {3, "Rotate Right", 0, "0°"}, {1, "Rotate Right", 2, "180°"},
        {1, "Rotate Left", 0, "0°"},   {2, "Reset Rotation", 0, "0°"}, {3, "Rotate Left", 2, "180°"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.before));
        app->reference_rotation_quadrants = c.before;
        ui.frame();
        ASSERT_TRUE(ui.click(c.button));
        EXPECT_EQ(app->reference_rotation_quadrants, c.after);
        // No frame is drawn between the click and this search, so the label must already show the
        // new angle in the frame that handled the click.
        EXPECT_TRUE(ui.find(c.shown)) << "the label is laid out after the buttons";
    }
    // None of the cases above ends at one quarter turn, so its label is checked separately.
    app->reference_rotation_quadrants = 1;
    ui.frame();
    EXPECT_TRUE(ui.find("90°"));
}

TEST_F(Toolbar, FlipAndResetViewLeaveEachOtherAlone) {
    ASSERT_TRUE(ui.click("Flip"));
    EXPECT_TRUE(app->reference_flip_x);
    // Rotation, zoom and pan all get values other than their defaults, so the checks below can
    // tell what Reset View changed from what it left alone.
    app->reference_rotation_quadrants = 1;
    app->reference_zoom = 2.5f;
    app->reference_pan = ImVec2(40.0f, -12.0f);
    ASSERT_TRUE(ui.click("Reset View"));
    EXPECT_EQ(app->reference_zoom, 1.0f);
    EXPECT_EQ(app->reference_pan.x, 0.0f);
    EXPECT_EQ(app->reference_pan.y, 0.0f);
    EXPECT_TRUE(app->reference_flip_x);
    EXPECT_EQ(app->reference_rotation_quadrants, 1);
    ASSERT_TRUE(ui.click("Flip"));
    EXPECT_FALSE(app->reference_flip_x);
}

TEST_F(Toolbar, NewForgetsTheFolderAndStopsTheTimerButKeepsDrawingsAndBuild) {
    const std::vector<std::uint8_t> pixel(4, 255);
    // A build runs (its progress at 3 of 9), and a list is shown all the same.
    auto [build_tx, build_rx] = make_channel<SmallBuildResult>();
    auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
    // The receivers move into the session while the senders stay here. Nothing is ever sent on
    // build_tx, so the build has no outcome yet when New is clicked.
    app->session.start_build(9, std::move(build_rx), std::move(progress_rx));
    // Sent before the poll on the next line, which takes it into the session; the name and count
    // are looked for again at the end of the test.
    progress_tx.send({"c.jpg", 3, 9});
    (void)app->session.poll_build("");
    app->session.choose_folder("/somewhere/refs");
    // The hook puts the list in place directly, so these pictures need not exist on disk. The
    // position is 1 so that finding 0 after the click proves a reset.
    ReferenceSessionTestHook::set_paths(app->session, {"/somewhere/refs/a.jpg", "/somewhere/refs/b.jpg"});
    ReferenceSessionTestHook::set_order(app->session, {1, 0});
    ReferenceSessionTestHook::set_position(app->session, 1);
    // The shown picture, the running load and the prefetch get a key each, so New has three
    // separate things to let go of.
    testing::HeldLoads held;
    held.show(app->shown_reference, ui.fakes.textures, "a|1024");
    held.start_load(app->shown_reference, "b|1024");
    held.start_prefetch(app->shown_reference, "c|1024");
    app->thumbnail_textures.emplace("a", ui.fakes.textures.create("thumb", 1, 1, pixel.data(), TextureFilter::Linear));
    app->reference_zoom = 3.0f;
    app->reference_pan = ImVec2(5.0f, 6.0f);
    // Flip, rotation and the excluded paths are set away from their defaults because they must
    // survive the click, unlike the zoom and pan above them.
    app->reference_flip_x = true;
    app->reference_rotation_quadrants = 2;
    app->excluded_reference_paths = {"x"};
    (void)app->timer.start(app->now(), 3);
    // A single inked pixel stands for the drawing and is read back after the click.
    app->frames[0].black.at(10, 10) = 255;

    ASSERT_TRUE(ui.click("New"));
    EXPECT_EQ(app->session.reference_folder(), "");
    EXPECT_TRUE(app->session.reference_paths().empty());
    EXPECT_TRUE(app->session.reference_order().empty());
    EXPECT_EQ(app->session.reference_position(), 0u);
    EXPECT_FALSE(app->shown_reference.reference_texture());
    EXPECT_FALSE(app->shown_reference.shown_reference_key());
    EXPECT_FALSE(app->shown_reference.pending_reference_key());
    EXPECT_FALSE(app->shown_reference.prefetch_key());
    EXPECT_TRUE(app->thumbnail_textures.empty());
    EXPECT_EQ(app->reference_zoom, 1.0f);
    EXPECT_EQ(app->reference_pan.x, 0.0f);
    EXPECT_FALSE(app->timer.timer_running());
    EXPECT_FALSE(app->timer.session_started());
    // The last status is the timer's, so the message about stopping is what the user is left with
    // after New.
    EXPECT_EQ(app->status_message, "Croquis timer stopped.");

    EXPECT_TRUE(app->reference_flip_x);
    EXPECT_EQ(app->reference_rotation_quadrants, 2);
    EXPECT_EQ(app->recent_reference_folders, std::vector<std::string>{"/nowhere/refs"});
    EXPECT_EQ(app->excluded_reference_paths, std::vector<std::string>{"x"});
    EXPECT_EQ(app->frames[0].black.at(10, 10), 255) << "drawings stay";
    EXPECT_TRUE(app->session.small_build_rx()) << "the build's outcome still arrives";
    EXPECT_EQ(app->session.small_progress_name(), "c.jpg");
    EXPECT_EQ(app->session.small_progress_done(), 3u);
}

TEST_F(Toolbar, NewWithNothingOpenStillStopsTheTimerAndIsSaved) {
    app->language = Language::Japanese;
    app->session.choose_folder("/somewhere/refs");
    // Saving happens while frames run, once enough time has passed, so the clock is moved first
    // and a frame drawn after it.
    ui.fakes.clock.advance(1s);
    ui.frame();
    // Confirms that the folder reached the file; without this, the empty value found at the end
    // could have been there all along.
    ASSERT_NE(settings_text().find("/somewhere/refs"), std::string::npos);

    ASSERT_TRUE(ui.click("新規"));
    // No timer was started in this test, and the message about stopping it still appears, in the
    // chosen language.
    EXPECT_EQ(app->status_message, "クロッキータイマーを停止しました。");
    ui.fakes.clock.advance(1s);
    ui.frame();
    EXPECT_NE(settings_text().find("\"reference_folder\": \"\""), std::string::npos) << settings_text();
}

TEST_F(Toolbar, RecentEntryOpensItsFolderAndClosesTheMenu) {
    const fs::path refs = ui.dir->path() / "refs";
    ASSERT_TRUE(testing::write_jpeg(refs / "a.jpg", 40, 30, {200, 10, 10}));
    // A picture of the same name in the Small subfolder must not be listed as a reference of its
    // own: one path is expected after opening.
    ASSERT_TRUE(testing::write_jpeg(refs / "Small" / "a.jpg", 40, 30, {200, 10, 10}));
    // The trailing slash tests both sides: the menu has to show the plain folder name "refs",
    // while the tooltip, the session and the recent list keep the entry exactly as written.
    const std::string entry = refs.string() + "/";
    app->recent_reference_folders = {"/nowhere/other", entry};
    ui.frame();

    ASSERT_TRUE(ui.click("Recent"));
    ASSERT_TRUE(ui.find("other"));
    ASSERT_TRUE(ui.find("refs"));
    EXPECT_LT(ui.find("other")->max.y, ui.find("refs")->min.y) << "in list order";

    ui.mouse_move(ui.centre_of("refs"));
    ui.frame();
    const UiProbe::Item* tooltip = ui.find(entry);
    ASSERT_TRUE(tooltip) << "hovering shows the whole entry";
    // "##Tooltip_00" is the name ImGui gives its first tooltip window, which proves that the full
    // path was found there and not in the menu.
    EXPECT_TRUE(tooltip->in_window("##Tooltip_00"));

    ASSERT_TRUE(ui.click("refs"));
    EXPECT_EQ(app->session.reference_folder(), entry);
    EXPECT_EQ(app->session.reference_paths().size(), 1u);
    EXPECT_TRUE(app->shown_reference.reference_texture()) << "taken up by the poll in the same frame";
    // The entry was second in the list, so opening it has to move it to the front.
    EXPECT_EQ(app->recent_reference_folders.front(), entry);
    ui.frame();
    EXPECT_FALSE(ui.find("refs")) << "the menu closed";
    EXPECT_FALSE(ui.find("other"));

    // A folder that is gone is reported by the opening itself.
    ASSERT_TRUE(ui.click("Recent"));
    // "other" is still listed after the move, so the second entry can be chosen although its
    // folder does not exist.
    ASSERT_TRUE(ui.click("other"));
    EXPECT_EQ(app->session.reference_folder(), "/nowhere/other");
    EXPECT_EQ(app->status_message, "Reference folder not found.");
    // Waits for the threads that opening a folder may have started, so that none is still at work
    // when the fixture is torn down.
    EXPECT_TRUE(testing::wait_for_reference_threads());
}

TEST_F(Toolbar, HelpOpensAndMarksSeenTipsChangesOnlyItsFlag) {
    app->help_seen = false;
    ASSERT_TRUE(ui.click("Help"));
    EXPECT_TRUE(app->show_help);
    EXPECT_TRUE(app->help_seen);
    ASSERT_TRUE(ui.click("Help"));
    EXPECT_FALSE(app->show_help);

    // Closing leaves the mark alone (the open window itself marks it in every frame it shows).
    app->show_help = true;
    app->help_seen = false;
    // Called directly, with no frame in between: drawing the open window would set help_seen again
    // and hide what the toggle itself does.
    toggle_help_window(*app);
    EXPECT_FALSE(app->show_help);
    EXPECT_FALSE(app->help_seen);

    ASSERT_TRUE(ui.click("Tips"));
    EXPECT_TRUE(app->show_tips);
    EXPECT_FALSE(app->show_help);
    EXPECT_FALSE(app->help_seen);
    ASSERT_TRUE(ui.click("Tips"));
    EXPECT_FALSE(app->show_tips);
}

TEST_F(Toolbar, LanguageChoiceRelabelsFromTheNextFrameAndTheCaptionAtOnce) {
    ASSERT_TRUE(ui.click("English"));
    EXPECT_EQ(app->language, Language::English) << "the selected one does nothing";

    ASSERT_TRUE(ui.click("日本語"));
    EXPECT_EQ(app->language, Language::Japanese);
    // No frame has been drawn since the click, so both languages are on screen at once: New keeps
    // its old text, and the caption, though it stands left of the choices, is laid out after them
    // and has changed.
    EXPECT_TRUE(ui.find("New")) << "laid out before the click";
    EXPECT_TRUE(ui.find("言語")) << "laid out after it";
    ui.frame();
    EXPECT_TRUE(ui.find("新規"));
    EXPECT_FALSE(ui.find("New"));

    ASSERT_TRUE(ui.click("English"));
    EXPECT_EQ(app->language, Language::English);
}

TEST_F(Toolbar, ThemeMenuPicksTheMode) {
    app->language = Language::Japanese;
    ui.frame();
    ASSERT_TRUE(ui.click("テーマ"));
    ASSERT_TRUE(ui.click("ダーク"));
    EXPECT_EQ(app->theme_mode, ThemeMode::Dark);
    ASSERT_TRUE(ui.click("テーマ"));
    ASSERT_TRUE(ui.click("ライト"));
    EXPECT_EQ(app->theme_mode, ThemeMode::Light);
    ui.frame();
    // A background whose red part is above one half is taken as light, so the check holds whatever
    // the exact shade.
    EXPECT_GT(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 0.5f) << "light visuals from the next frame";
    ASSERT_TRUE(ui.click("テーマ"));
    ASSERT_TRUE(ui.click("自動"));
    EXPECT_EQ(app->theme_mode, ThemeMode::Auto);
}

TEST_F(Toolbar, PressureMeterShowsWhatThePenReportsWhateverTheCheckbox) {
    ui.frame();
    EXPECT_TRUE(ui.find("Pressure: fixed size"));
    {
        // The braces release the mutex before the next frame is drawn. std::mutex is not
        // recursive, so a frame that locks it to read the pen must not run while this thread still
        // holds it.
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = {true, 0.57f};
    }
    // The pen keeps reporting 0.57 and the meter has to go on showing 57%, although pressure no
    // longer affects the brush setting.
    app->pen_pressure_enabled = false;
    ui.frame();
    EXPECT_TRUE(ui.find("Pressure: 57%"));
    {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        ui.pen->state = {true, 1.0f};
    }
    app->language = Language::Japanese;
    ui.frame();
    EXPECT_TRUE(ui.find("筆圧: 100%"));
    {
        std::lock_guard<std::mutex> lock(ui.pen->mutex);
        // Only the flag changes; the last pressure of 1.0 stays in the state, so the meter has to
        // go by the flag and not by the number.
        ui.pen->state.has_pressure = false;
    }
    ui.frame();
    EXPECT_TRUE(ui.find("筆圧: 固定"));
}

TEST_F(Toolbar, SlidersNeverLeaveTheirRange) {
    const struct {
        const char* label;
        // A pointer to member lets one loop read a different field of the app for each slider.
        float AppState::*field;
        float min, max;
    } sliders[] = {{"Brush", &AppState::brush_size, 1.0f, 18.0f}, {"Eraser", &AppState::eraser_size, 6.0f, 64.0f}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.label);
        // The item's rectangle spans the frame and the label, so its centre lies on the draggable
        // frame only while the label and its gap are narrower than the 110 points of the frame.
        const ImVec2 at = ui.centre_of(s.label);
        const UiProbe::Item* item = ui.find(s.label);
        EXPECT_NEAR(item->max.x - item->min.x, slider_width(s.label, 110.0f), 0.5f) << "a 110 point frame and the label";
        ui.mouse_move(at);
        ui.mouse_down(at);
        // 2000 points is more than the window's 1280, so wherever the drag begins it passes the
        // slider's end, and the value must equal the limit exactly.
        ui.mouse_move(ImVec2(at.x - 2000.0f, at.y));
        ui.mouse_up(ImVec2(at.x - 2000.0f, at.y));
        EXPECT_EQ(app->*s.field, s.min);
        ui.mouse_move(at);
        ui.mouse_down(at);
        ui.mouse_move(ImVec2(at.x + 2000.0f, at.y));
        ui.mouse_up(ImVec2(at.x + 2000.0f, at.y));
        EXPECT_EQ(app->*s.field, s.max);
    }
}

TEST_F(Toolbar, CheckboxesToggleTheirSwitchAndOnionSharesItsKey) {
    const struct {
        const char* label;
        bool AppState::*field;
    } boxes[] = {{"Pen Pressure", &AppState::pen_pressure_enabled},
                 {"Onion Skin", &AppState::onion_skin_enabled},
                 {"Smooth Preview", &AppState::stroke_smoothing_enabled}};
    for (const auto& b : boxes) {
        // Comparing with the value found first keeps the loop independent of each switch's
        // default, and the second click puts it back for what follows.
        const bool before = app->*b.field;
        ASSERT_TRUE(ui.click(b.label));
        EXPECT_EQ(app->*b.field, !before) << b.label;
        ASSERT_TRUE(ui.click(b.label));
        EXPECT_EQ(app->*b.field, before) << b.label;
    }
    ASSERT_TRUE(ui.click("Onion Skin"));
    EXPECT_TRUE(app->onion_skin_enabled);
    // The click has just turned onion skin on, so the key has to turn the same switch off again,
    // not one of its own.
    ui.key(Key::O);
    EXPECT_FALSE(app->onion_skin_enabled);
}

// The same setup in a window 480 points wide, too narrow for the toolbar to fit on one line.
class NarrowToolbar : public Toolbar {
protected:
    NarrowToolbar() : Toolbar(ImVec2(480, 980)) {}
};

TEST_F(NarrowToolbar, RowWrapsAndThePanelGrowsToHoldIt) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
        ui.frames(3);
        float lowest = 0.0f;
        for (const Labels& control : CONTROLS) {
            const UiProbe::Item* item = ui.find(label(control));
            ASSERT_TRUE(item) << label(control);
            EXPECT_LE(item->max.x, 480.0f) << label(control);
            // Keeps the bottom edge of the lowest control, the one the panel has to reach.
            lowest = std::max(lowest, item->max.y);
        }
        // With a frame height of 20, the lowest control must end below 80, which a row that did
        // not wrap could not do.
        EXPECT_GT(lowest, 4.0f * ImGui::GetFrameHeight()) << "several lines";
        EXPECT_LE(lowest, app->top_panel_height) << "the panel holds every line";
        EXPECT_NEAR(ui.find("Tips")->max.x, 480.0f - ImGui::GetStyle().WindowPadding.x, 1.0f)
            << "still right-aligned in the line where it landed";
        // Equal top edges show that Tips and Help ended up on the same line after wrapping.
        EXPECT_EQ(ui.find("Tips")->min.y, ui.find(label({"Help", "ヘルプ"}))->min.y);
    }
}

} // namespace
} // namespace tindrel
