/*
 * Checks the texts and sizes the panels show, by calling the functions that compute them with no
 * window or ImGui context. Most tests run a table of inputs and expected results, and print the
 * input on failure so the broken row can be found.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shell/top_panel.h"
#include "shell/windows.h"

namespace tindrel {
namespace {

TEST(RecentFolderLabel, LastComponentOrTheWholeText) {
    // Both slash kinds separate, and trailing ones are ignored. Text with no folder name to show,
    // such as a drive, a root, a share or a path ending in "..", is kept whole. A drive prefix
    // also ends a component, so "C:refs" gives "refs".
    const struct {
        const char* entry;
        const char* label;
    } cases[] = {
        {"D:\\refs\\", "refs"},
        {"D:\\refs", "refs"},
        {"/home/me/poses//", "poses"},
        {"C:\\pics/mixed\\seps", "seps"},
        {"refs", "refs"},
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"C:refs", "refs"},
        {"/", "/"},
        {"", ""},
        {"D:\\refs\\..", "D:\\refs\\.."},
        {"..", ".."},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\share\\poses", "poses"},
        {"/home/me/クロッキー/", "クロッキー"},
    };
    for (const auto& c : cases) EXPECT_EQ(recent_folder_label(c.entry), c.label) << c.entry;
}

TEST(PressureTexts, BarCutsAndReadingRoundsTiesToEven) {
    // The reading turns 12.5 into 12 but 57.5 into 58 and 13.5 into 14, while the bar drops the
    // fraction each time.
    const struct {
        float pressure;
        const char* bar;
        const char* reading;
    } cases[] = {
        {0.57f, "57%", "57%"},
        {0.575f, "57%", "58%"}, // the bar cuts, the reading rounds
        {0.125f, "12%", "12%"}, // an exact tie goes to the even neighbour
        {0.135f, "13%", "14%"},
        {0.0f, "0%", "0%"},
        {1.0f, "100%", "100%"},
        {0.999f, "99%", "100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(meter_bar_text(c.pressure), c.bar) << c.pressure;
        EXPECT_EQ(pressure_percent(c.pressure), c.reading) << c.pressure;
    }
    // Values outside 0 to 1 are clamped before the text is made.
    EXPECT_EQ(meter_bar_text(1.7f), "100%");
    EXPECT_EQ(meter_bar_text(-0.2f), "0%");
    // NaN fails every comparison, so an ordinary clamp would let it through; it has to end up as
    // an empty bar.
    EXPECT_EQ(meter_fraction(std::nanf("")), 0.0f);

    EXPECT_EQ(pressure_reading(Language::English, {true, 0.57f}), "Pressure: 57%");
    EXPECT_EQ(pressure_reading(Language::English, {true, 1.0f}), "Pressure: 100%");
    // With the flag false the pressure value is ignored, here 0.5.
    EXPECT_EQ(pressure_reading(Language::English, {false, 0.5f}), "Pressure: fixed size");
    EXPECT_EQ(pressure_reading(Language::Japanese, {false, 0.5f}), "筆圧: 固定");
    EXPECT_EQ(pressure_reading(Language::Japanese, {true, 0.125f}), "筆圧: 12%");
}

TEST(HelpLines, SeventeenInEachLanguage) {
    const auto english = help_lines(Language::English);
    const auto japanese = help_lines(Language::Japanese);
    // The entries are C strings, so STREQ compares their characters where EQ would compare
    // pointers.
    EXPECT_STREQ(english.front(), "Click the left reference area: choose a reference folder");
    EXPECT_STREQ(english.back(), "Export JPG / GIF / SpriteSheet: export output");
    EXPECT_STREQ(japanese.front(), "左の参照エリアをクリック: 参照フォルダを選択");
    EXPECT_STREQ(japanese[7], "A / ←: 前フレーム / D / →: 次フレーム");
    EXPECT_STREQ(japanese.back(), "Export JPG / GIF / SpriteSheet: 書き出し");
}

TEST(SheetPreviewSize, FitsTheRegionButNeverBelowItsFloor) {
    // One scale serves both sides: 3200x1600 in 700x760 takes the smaller of 0.21875 and 0.475,
    // giving 700x350. The floor of 320x240 applies to the region and not to the image, so 700x7 is
    // allowed. For 0x0 the height counts as 1 and scales to 760, while the width stays 0.
    const struct {
        ImVec2 available;
        float tw, th;
        ImVec2 expected;
    } cases[] = {
        {{700, 760}, 3200, 1600, {700, 350}},
        {{700, 760}, 1080, 2880, {285, 760}},
        {{200, 760}, 3200, 1600, {320, 160}},   // narrower than 320: runs past the region
        {{700, 100}, 1080, 2880, {90, 240}},    // lower than 240 likewise
        {{700, 760}, 100, 0, {700, 7}},         // height 0 counts as 1
        {{700, 760}, 0, 0, {0, 760}},
    };
    for (const auto& c : cases) {
        const ImVec2 size = sheet_preview_image_size(c.available, c.tw, c.th);
        EXPECT_NEAR(size.x, c.expected.x, 0.01f) << c.tw << "x" << c.th;
        EXPECT_NEAR(size.y, c.expected.y, 0.01f) << c.tw << "x" << c.th;
    }
}

} // namespace
} // namespace tindrel
