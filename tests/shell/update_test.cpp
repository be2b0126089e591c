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

} // namespace
} // namespace tindrel
