// The Help, Shortcuts & Tips and Sprite Sheet Preview windows.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "shell/windows.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::UiHarness;

// The lookup gives null until a frame has submitted a window with this id, so the tests run a
// frame before they dereference the result.
ImGuiWindow* window(const char* id) { return ImGui::FindWindowByName(id); }

// The close button in the window's title bar, where ImGui 1.86 puts it.
ImVec2 close_button(const char* id) {
    ImGuiWindow* w = window(id);
    const float size = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Measured from the right edge: in a window at x = 100 that is 300 wide, with padding 4 and
    // font size 13, the click lands at 100 + 300 - 4 - 6.5 = 389.5. Half the title bar's height
    // centres it vertically.
    return ImVec2(w->Pos.x + w->Size.x - style.FramePadding.x - size * 0.5f, w->Pos.y + w->TitleBarHeight() * 0.5f);
}

TEST(Windows, HelpOpensByItselfAtTheFirstStartInTheDetectedLanguage) {
    for (const char* lang : {"en_GB.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        UiHarness ui;
        // LANG has to be in place before start(), since the test expects the language to be
        // detected from it.
        ui.fakes.environment.vars["LANG"] = lang;
        AppState& app = ui.start();
        EXPECT_TRUE(app.show_help);
        // The flag is still false after start() and turns true with the first frame, so drawing
        // Help is what marks it as seen.
        EXPECT_FALSE(app.help_seen);
        ui.frame();
        EXPECT_TRUE(app.help_seen);
        const bool japanese = app.language == Language::Japanese;
        EXPECT_TRUE(ui.find(japanese ? "Tindrel の基本操作" : "Tindrel basic controls"));
        EXPECT_TRUE(ui.find(japanese ? "筆圧を使う時は Windows Ink 対応タブレット設定をおすすめします。"
                                     : "For pen pressure, Windows Ink compatible tablet settings are recommended."));
        for (const char* line : help_lines(app.language)) EXPECT_TRUE(ui.find(line)) << line << " unnumbered";
        ASSERT_TRUE(window(HELP_WINDOW_ID));
        EXPECT_EQ(window(HELP_WINDOW_ID)->Size.x, 420.0f);
    }
}

TEST(Windows, TipsNumbersItsSeventeenLines) {
    UiHarness ui;
    AppState& app = ui.start();
    // Help opens by itself at a first start and would supply the unnumbered text that must be
    // absent below.
    app.show_help = false;
    app.show_tips = true;
    ui.frame();
    EXPECT_TRUE(ui.find("Useful shortcuts and quick usage tips"));
    EXPECT_TRUE(ui.find("If pressure is not detected, check Windows Ink in your tablet driver."));
    EXPECT_TRUE(ui.find("1. Click the left reference area: choose a reference folder"));
    EXPECT_TRUE(ui.find("9. S: play or pause"));
    EXPECT_TRUE(ui.find("17. Export JPG / GIF / SpriteSheet: export output"));
    // Tips shows this same sentence behind "1. ", so the check relies on find() not matching part
    // of a label.
    EXPECT_FALSE(ui.find("Click the left reference area: choose a reference folder")) << "Help is closed";
    EXPECT_EQ(window(TIPS_WINDOW_ID)->Size.x, 460.0f);
}

TEST(Windows, LanguageSwitchRelabelsOpenWindowsInTheSameFrameAndKeepsThemInPlace) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_tips = true;
    // Both windows must exist before they are moved or resized by name, because ImGui ignores
    // those calls for an unknown window.
    ui.frames(2);
    ImGui::SetWindowPos(HELP_WINDOW_ID, ImVec2(300, 400));
    ImGui::SetWindowSize(TIPS_WINDOW_ID, ImVec2(500, 600));
    ui.frames(2);
    const ImVec2 help_pos = window(HELP_WINDOW_ID)->Pos;

    ASSERT_TRUE(ui.click("日本語"));
    // No frame is run between the click and these lookups, so the frames run by click() itself
    // must already show the new text.
    EXPECT_TRUE(ui.find("左の参照エリアをクリック: 参照フォルダを選択"));
    EXPECT_TRUE(ui.find("1. 左の参照エリアをクリック: 参照フォルダを選択"));
    EXPECT_TRUE(ui.find("作業中に使えるショートカットと操作のコツ"));
    EXPECT_TRUE(ui.find("筆圧が入らない時はタブレットドライバで Windows Ink を確認してください。"));
    // Another frame gives a relabelled window the chance to fall back to its default place or
    // size, which the checks below would catch.
    ui.frame();
    EXPECT_EQ(window(HELP_WINDOW_ID)->Pos.x, help_pos.x);
    EXPECT_EQ(window(HELP_WINDOW_ID)->Pos.y, help_pos.y);
    EXPECT_EQ(window(TIPS_WINDOW_ID)->Size.x, 500.0f);
    EXPECT_EQ(window(TIPS_WINDOW_ID)->Size.y, 600.0f);
}

TEST(Windows, CloseButtonsClearTheirFlags) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_tips = true;
    app.show_sheet_preview = true;
    ui.frames(2);
    // The layout keeps each close button uncovered: Help is 420 wide and ends at x = 440, left of
    // Tips at 460, while the preview spans y = 120 to 270, above both.
    ImGui::SetWindowPos(HELP_WINDOW_ID, ImVec2(20, 300));
    ImGui::SetWindowPos(TIPS_WINDOW_ID, ImVec2(460, 300));
    ImGui::SetWindowPos(SHEET_PREVIEW_WINDOW_ID, ImVec2(100, 120));
    ImGui::SetWindowSize(SHEET_PREVIEW_WINDOW_ID, ImVec2(300, 150));
    ui.frames(2);
    ui.click_at(close_button(SHEET_PREVIEW_WINDOW_ID));
    EXPECT_FALSE(app.show_sheet_preview);
    ui.click_at(close_button(TIPS_WINDOW_ID));
    EXPECT_FALSE(app.show_tips);
    EXPECT_TRUE(app.show_help);
    ui.click_at(close_button(HELP_WINDOW_ID));
    EXPECT_FALSE(app.show_help);
    EXPECT_TRUE(app.help_seen);
}

TEST(Windows, SheetPreviewShowsTheWholeSheetOrSaysThereIsNone) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    app.show_sheet_preview = true;
    app.language = Language::Japanese;
    ui.frame();
    EXPECT_TRUE(ui.find("プレビュー画像がまだありません。"));
    EXPECT_EQ(window(SHEET_PREVIEW_WINDOW_ID)->Size.x, 720.0f);
    EXPECT_EQ(window(SHEET_PREVIEW_WINDOW_ID)->Size.y, 820.0f);

    // RGBA takes 4 bytes a pixel, so the buffer holds 3200 * 1600 * 4 = 20,480,000 bytes.
    ASSERT_TRUE(app.sheet_preview.show(ui.fakes.textures,
                                       RgbaImage{3200, 1600, std::vector<std::uint8_t>(std::size_t{3200} * 1600 * 4)}));
    ui.frames(2);
    const UiProbe::Item* image = ui.find("sheet preview image");
    ASSERT_TRUE(image);
    const float width = image->max.x - image->min.x;
    const float height = image->max.y - image->min.y;
    const ImGuiWindow* w = window(SHEET_PREVIEW_WINDOW_ID);
    EXPECT_NEAR(width, w->ContentRegionRect.GetWidth(), 1.0f) << "as wide as the region";
    // The sheet is twice as wide as it is high, so a width of 700 must give a height of 350.
    EXPECT_NEAR(height, width / 2.0f, 0.5f);

    // Closing keeps the sheet for the next opening.
    app.show_sheet_preview = false;
    ui.frame();
    EXPECT_TRUE(app.sheet_preview.texture());
    EXPECT_FALSE(ui.find("sheet preview image"));
}

} // namespace
} // namespace tindrel
