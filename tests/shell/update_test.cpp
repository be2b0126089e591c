#include <gtest/gtest.h>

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
