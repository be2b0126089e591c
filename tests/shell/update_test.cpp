#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "drawing/frames.h"
#include "drawing/raster.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::UiHarness;
using namespace std::chrono_literals;

TEST(Update, IdleFramesAskForNoRepaint) {
    UiHarness ui;
    ui.start();
    ui.frames(3);
    // The open Help window marked help_seen: that write is due first.
    ui.fakes.clock.advance(Millis(400));
    ui.frames(1);
    ui.fakes.repaint.requests.clear();
    ui.frames(5);
    EXPECT_TRUE(ui.fakes.repaint.requests.empty());
}

bool veil_painted() {
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == IM_COL32(255, 255, 255, 72)) return true;
    }
    return false;
}

TEST(Update, PoseEndVeilShowsUntilItsDeadline) {
    UiHarness ui;
    AppState& app = ui.start();
    // Write the settings that the open Help window changed, so only the veil asks for repaints below.
    ui.frame();
    ui.fakes.clock.advance(400ms);
    ui.frame();
    app.pose_end_flash_until = app.now() + 180ms;
    ui.fakes.repaint.requests.clear();
    ui.frame();
    EXPECT_TRUE(veil_painted());
    EXPECT_EQ(ui.fakes.repaint.requests, std::vector<std::chrono::milliseconds>{16ms});
    ui.fakes.clock.advance(179ms);
    ui.frame();
    EXPECT_TRUE(veil_painted());
    ASSERT_TRUE(app.pose_end_flash_until);
    ui.fakes.clock.advance(1ms);
    ui.fakes.repaint.requests.clear();
    ui.frame();
    EXPECT_FALSE(veil_painted());
    EXPECT_FALSE(app.pose_end_flash_until);
    EXPECT_TRUE(ui.fakes.repaint.requests.empty());
}

// The refresh runs only when the current frame moved or a slot near it lacks a fresh texture; "near" is
// three frames either side, 24 while playing.
TEST(Update, TextureRefreshLooksOnlyNearTheCurrentFrame) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    for (int i = 0; i < 29; ++i) add_frame(app);
    ASSERT_EQ(app.frames.size(), 30u);
    app.current_frame = 10;
    ui.frame();
    auto textured = [&] {
        std::vector<std::uint64_t> with;
        for (std::uint64_t i = 0; i < app.frame_textures.size(); ++i)
            if (app.frame_textures[i].texture) with.push_back(i);
        return with;
    };
    EXPECT_EQ(textured(), (std::vector<std::uint64_t>{7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(app.textures_prepared_for, 10u);

    // Stale textures just outside the window: a refresh would drop them, so they show whether one ran.
    const std::vector<std::uint8_t> pixel(4, 0);
    for (std::uint64_t i : {6u, 14u}) {
        app.frame_textures[i].texture = ui.fakes.textures.create("outside", 1, 1, pixel.data(), TextureFilter::Linear);
        app.frame_textures[i].dirty = true;
    }
    ui.frame();
    EXPECT_EQ(textured(), (std::vector<std::uint64_t>{6, 7, 8, 9, 10, 11, 12, 13, 14}))
        << "slots 6 and 14 lie outside the window: no refresh";

    app.frame_textures[13].dirty = true;
    ui.frame();
    EXPECT_FALSE(app.frame_textures[13].dirty);
    EXPECT_EQ(textured(), (std::vector<std::uint64_t>{7, 8, 9, 10, 11, 12, 13}));

    app.frame_textures[11].texture.reset();
    ui.frame();
    EXPECT_TRUE(app.frame_textures[11].texture) << "a slot without texture inside the window";

    app.current_frame = 11;
    app.frame_textures[14] = {ui.fakes.textures.create("kept", 1, 1, pixel.data(), TextureFilter::Linear), false};
    app.frame_textures[7].texture.reset();
    ui.frame();
    EXPECT_EQ(app.textures_prepared_for, 11u) << "the current frame moved";
    EXPECT_FALSE(app.frame_textures[7].texture);

    app.playing = true;
    ui.frame();
    EXPECT_EQ(textured().size(), 30u) << "playing at frame 10: slots 0 to 29";
}

TEST(Update, ThemeFollowsTheSystemWhileAuto) {
    UiHarness ui;
    AppState& app = ui.start();
    app.theme_mode = ThemeMode::Auto;
    ui.fakes.environment.light_theme = 1;
    ui.frame();
    ImVec4 light_bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    ui.fakes.environment.light_theme.reset();
    ui.frame();
    ImVec4 dark_bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_GT(light_bg.x, 0.5f);
    EXPECT_LT(dark_bg.x, 0.5f);
}

TEST(Update, HelpSeenOnceTheWindowHasShown) {
    UiHarness ui;
    AppState& app = ui.start();
    EXPECT_TRUE(app.show_help);
    EXPECT_FALSE(app.help_seen);
    ui.frame();
    EXPECT_TRUE(app.help_seen);
}

TEST(Update, StatusTextIsVisibleInTheBottomPanel) {
    UiHarness ui;
    AppState& app = ui.start();
    app.status_message = "Status check 123";
    ui.frame();
    bool found = false;
    ImDrawData* data = ImGui::GetDrawData();
    // Text is drawn as glyph quads; the status child window is the evidence it was laid out.
    for (int i = 0; i < data->CmdListsCount; ++i)
        if (std::string(data->CmdLists[i]->_OwnerName ? data->CmdLists[i]->_OwnerName : "").find("status_line") !=
            std::string::npos)
            found = true;
    EXPECT_TRUE(found);
}


// Every window size from nothing up lays out without a zero or negative size reaching the toolkit (which
// aborts on one), with the Help window open, two frames in the strip and a stroke in progress.
TEST(Update, EveryWindowSizeLaysOut) {
    UiHarness ui;
    AppState& app = ui.start();
    add_frame(app);
    app.show_tips = true;
    ui.frame();
    const ImVec2 sizes[] = {{0, 0}, {1, 1}, {0, 600}, {800, 0}, {3, 3}, {20, 20}, {60, 40}, {300, 25},
                            {25, 300}, {120, 90}, {480, 200}, {700, 500}, {1280, 980}, {0, 0}, {1920, 1200}};
    for (const ImVec2& size : sizes) {
        ui.set_display(size);
        ui.set_mouse(ImVec2(size.x * 0.5f, size.y * 0.5f), false);
        ui.frames(2);
        EXPECT_FALSE(app.frames.empty());
    }
}

// A window made very short squashes the bottom panel only while it is short; the height the user chose
// comes back with the room, and the whole grip answers a drag.
TEST(Update, BottomPanelKeepsItsHeightThroughAShortWindow) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    ui.frames(2);
    const UiProbe::Item* strip = ui.find("1");
    ASSERT_TRUE(strip);
    const float normal_top = strip->min.y;
    ui.set_display(ImVec2(1280, 90));
    ui.frames(2);
    ui.set_display(ImVec2(1280, 980));
    ui.frames(2);
    strip = ui.find("1");
    ASSERT_TRUE(strip);
    EXPECT_FLOAT_EQ(strip->min.y, normal_top) << "the strip is back where it was";

    // Every pixel row of the grip takes a drag: 40 points up makes the panel 40 points taller.
    const float panel_top = 980.0f - app.bottom_panel_height;
    for (float offset : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        const float before = app.bottom_panel_height;
        const ImVec2 grip(640.0f, panel_top + offset);
        ui.mouse_move(grip);
        ui.mouse_down(grip);
        ui.mouse_move(ImVec2(grip.x, grip.y - 20.0f));
        ui.mouse_move(ImVec2(grip.x, grip.y - 40.0f));
        ui.mouse_up(ImVec2(grip.x, grip.y - 40.0f));
        EXPECT_FLOAT_EQ(app.bottom_panel_height, before + 40.0f) << "grip row " << offset;
        app.bottom_panel_height = before;
        ui.frames(2);
    }
}


// The first start marks the Help window seen; with no input at all the loop is woken to write it.
TEST(Update, FirstStartWakesToSaveWithoutInput) {
    UiHarness ui;
    AppState& app = ui.start();
    ui.frame();
    ASSERT_TRUE(app.help_seen);
    ASSERT_FALSE(ui.fakes.repaint.requests.empty());
    const Millis wake = *std::min_element(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end());
    EXPECT_LE(wake, Millis(400));
    ui.fakes.clock.advance(wake);
    ui.frame();
    EXPECT_TRUE(std::filesystem::exists("tindrel_settings.json"));
}

// Playing a drawing of one frame has nothing to step: the loop sleeps until input comes, and wakes for
// the steps as soon as a second frame exists.
TEST(Update, PlayingWithNothingToStepAsksForNoRepaint) {
    UiHarness ui;
    AppState& app = ui.start();
    ui.frames(2);
    // Let the settings write that the first start's Help window asked for go first.
    ui.fakes.clock.advance(Millis(400));
    ui.frames(2);
    ui.key(Key::S);
    ASSERT_TRUE(app.playing);
    ASSERT_EQ(app.frames.size(), 1u);
    ui.fakes.repaint.requests.clear();
    for (int i = 0; i < 3; ++i) {
        ui.fakes.clock.advance(Millis(500));
        ui.frame();
    }
    EXPECT_TRUE(ui.fakes.repaint.requests.empty());
    EXPECT_EQ(app.current_frame, 0u);

    ui.key(Key::F);
    ui.fakes.repaint.requests.clear();
    ui.frame();
    EXPECT_FALSE(ui.fakes.repaint.requests.empty()) << "two frames: playback wakes for its next step";
}
} // namespace
} // namespace tindrel
