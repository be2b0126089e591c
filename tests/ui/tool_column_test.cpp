// The tool column clicked by its labels, in English and Japanese: tools, colour modes, inks, overlay,
// and how it fits a narrow column.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstring>

#include "drawing/frames.h"
#include "drawing/tool_column.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using testing::UiHarness;

// Checks the tool column by clicking widgets found by their label text and then reading the
// application state those clicks leave behind. Labels are looked up in the last drawn frame, so
// after a state change the tests draw another frame before searching for the new layout. The
// parameterised fixture runs its tests once per label set, which covers both languages, while the
// plain tests build a harness of their own. Colours are checked in the raw vertex data, and the
// layout test compares widget rectangles with the ImGui window itself.
constexpr const char* COLUMN = "##tool_column";

// One language's labels together with the language to switch to. Both instances below are filled
// by position, and nearly all members are plain strings, so two swapped entries still compile and
// only show up as a test clicking the wrong widget.
struct Labels {
    Language language;
    const char *pen, *eraser, *fill, *lasso;
    const char *color, *black_only, *two, *three;
    const char *black, *red, *blue, *overlay;
};

const Labels ENGLISH{Language::English, "1/B Pen", "E Erase", "Z Fill", "X Lasso Fill", "Color", "Black only",
                     "2 colors", "3 colors", "1 Black", "2 Red", "3 Blue", "Overlay"};
const Labels JAPANESE{Language::Japanese, "1/B ペン", "E消し", "Z 塗り", "X 投縄塗", "色", "黒1色",
                      "2色", "3色", "1 黒", "2 赤", "3 青", "下敷き"};

// Members are initialised in declaration order: ui must stay ahead of app, because app refers to
// the state that ui.start() returns.
struct ToolColumn : ::testing::TestWithParam<Labels> {
    UiHarness ui;
    AppState& app = ui.start();
    const Labels& l = GetParam();

    void SetUp() override {
        app.show_help = false;
        app.language = l.language;
        // The harness was started before the language was set, so fresh frames are needed before
        // the translated labels can be found.
        ui.frames(2);
    }
    // Opens the colour-mode combo and clicks one of its entries.
    void choose_mode(const char* entry) {
        // A failed ASSERT in this helper returns from the helper only; the calling test carries on
        // with its own checks.
        ASSERT_TRUE(ui.click(COLUMN, l.color));
        ui.frame();
        // The entry is searched for without naming the column, since ImGui draws an open combo
        // list in a popup window of its own.
        ASSERT_TRUE(ui.click(entry)) << "the open list shows " << entry;
        ui.frame();
        EXPECT_FALSE(ui.find(entry)) << "any choice closes the list";
    }
};

TEST_P(ToolColumn, ToolButtonsChooseTheToolAndNameItInEnglish) {
    app.active_ink_color = InkColor::Red;
    app.red_layer_enabled = true;
    struct Step {
        const char* label;
        Tool tool;
        InkColor ink;
        const char* status;
    };
    // The order matters: the first three steps expect the red ink set above to survive, and the
    // pen step turns it black, so the pen has to come last. The status texts are English in both
    // runs.
    const Step steps[] = {
        {l.fill, Tool::Fill, InkColor::Red, "Tool: Fill"},
        {l.eraser, Tool::Eraser, InkColor::Red, "Tool: Eraser"}, // the eraser keeps the ink
        {l.lasso, Tool::LassoFill, InkColor::Red, "Tool: Lasso Fill"},
        {l.pen, Tool::Pen, InkColor::Black, "Tool: Pen"}, // the pen button is the B key: black ink
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // These three are planted again on each pass, so that every button has to drop the
        // temporary tool, the pending eraser key and the unfinished lasso by itself.
        app.temporary_tool = Tool::Eraser;
        app.eraser_key_pending = true;
        app.lasso_points = std::vector<StrokePoint>{{0.2f, 0.2f, 0.0f, false}};
        ASSERT_TRUE(ui.click(COLUMN, s.label));
        EXPECT_EQ(app.current_tool, s.tool);
        EXPECT_EQ(app.active_ink_color, s.ink);
        EXPECT_FALSE(app.temporary_tool);
        EXPECT_FALSE(app.eraser_key_pending);
        EXPECT_FALSE(app.lasso_points);
        EXPECT_EQ(app.status_message, s.status);
    }
}

TEST_P(ToolColumn, ColourModesAddAndRemoveTheInkLayersOfEveryFrame) {
    // With more than one frame, the loops over app.frames below also prove that layers go from
    // frames other than the current one.
    add_frame(app);
    add_frame(app);
    ui.frame();
    EXPECT_FALSE(ui.find(COLUMN, l.black)) << "no ink row in black-only mode";

    choose_mode(l.three);
    EXPECT_TRUE(app.red_layer_enabled && app.blue_layer_enabled);
    ASSERT_TRUE(ui.find(COLUMN, l.black) && ui.find(COLUMN, l.red) && ui.find(COLUMN, l.blue));

    // Choosing blue here sets up the next step: removing the blue layer while its ink is active
    // has to move the ink back to black.
    ASSERT_TRUE(ui.click(COLUMN, l.blue));
    EXPECT_EQ(app.active_ink_color, InkColor::Blue);
    EXPECT_EQ(app.current_tool, Tool::Pen);
    EXPECT_EQ(app.status_message, "Tool: Pen");

    choose_mode(l.two);
    EXPECT_TRUE(app.red_layer_enabled);
    EXPECT_FALSE(app.blue_layer_enabled);
    EXPECT_EQ(app.active_ink_color, InkColor::Black) << "blue ink has no layer left";
    for (const BitmapFrame& frame : app.frames) EXPECT_FALSE(frame.blue);
    EXPECT_TRUE(ui.find(COLUMN, l.red));
    EXPECT_FALSE(ui.find(COLUMN, l.blue));

    choose_mode(l.black_only);
    EXPECT_FALSE(app.red_layer_enabled || app.blue_layer_enabled);
    for (const BitmapFrame& frame : app.frames) EXPECT_TRUE(!frame.red && !frame.blue);
    EXPECT_FALSE(ui.find(COLUMN, l.black));
    // choose_mode has already drawn a frame after the change, so no slot may still be waiting for
    // its texture.
    for (const FrameTextureSlot& slot : app.frame_textures) EXPECT_FALSE(slot.dirty) << "rebuilt on the next frames";
}

TEST_P(ToolColumn, OverlayCheckboxAndSliderSetTheOverlay) {
    ASSERT_TRUE(ui.click(COLUMN, l.overlay));
    EXPECT_TRUE(app.canvas_reference_overlay_enabled);
    ASSERT_TRUE(ui.click(COLUMN, l.overlay));
    EXPECT_FALSE(app.canvas_reference_overlay_enabled);

    // The slider is found by an identifier that is the same in both languages, which is why it has
    // no entry in Labels.
    const UiProbe::Item* slider = ui.find(COLUMN, "overlay_alpha");
    ASSERT_TRUE(slider);
    const float y = slider->centre().y;
    const float left = slider->min.x, right = slider->max.x;
    // The drag starts just inside the left end and is released 80 points beyond the right one, so
    // the value would leave its range if the slider did not stop it.
    ui.mouse_move(ImVec2(left + 2, y));
    ui.mouse_down(ImVec2(left + 2, y));
    ui.mouse_move(ImVec2(right + 80, y));
    ui.mouse_up(ImVec2(right + 80, y));
    EXPECT_FLOAT_EQ(app.canvas_reference_overlay_alpha, 0.9f) << "dragging past the end stops at 0.9";
    ui.mouse_down(ImVec2(right - 2, y));
    ui.mouse_move(ImVec2(left - 80, y));
    ui.mouse_up(ImVec2(left - 80, y));
    EXPECT_FLOAT_EQ(app.canvas_reference_overlay_alpha, 0.05f);
}

// The lambda supplies the suffix of each test name. GoogleTest requires these to be unique, so
// another label set would need a name of its own here.
INSTANTIATE_TEST_SUITE_P(BothLanguages, ToolColumn, ::testing::Values(ENGLISH, JAPANESE),
                         [](const auto& info) { return info.param.language == Language::English ? "English" : "Japanese"; });

// True when some text vertex of the last frame has this colour.
bool drawn_in(ImU32 colour) {
    // A match needs the whole packed colour, alpha included, so a faded use of the same hue does
    // not count. Vertices of shapes count as well as those of glyphs.
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == colour) return true;
    return false;
}

TEST(InkButtons, SelectedInkIsWrittenInItsColourAndRedWithoutItsLayerNeverIs) {
    constexpr ImU32 RED = IM_COL32(220, 50, 47, 255);
    constexpr ImU32 BLUE = IM_COL32(55, 110, 220, 255);
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    app.red_layer_enabled = true;
    app.blue_layer_enabled = true;
    ui.frames(2);
    ASSERT_TRUE(ui.click(COLUMN, "2 Red"));
    ui.frame();
    EXPECT_TRUE(drawn_in(RED));
    EXPECT_FALSE(drawn_in(BLUE));

    // Blue on and red off can only come from a settings file: all three buttons show, Red can be chosen,
    // but it draws on the black layer and is never shown selected.
    app.red_layer_enabled = false;
    ui.frame();
    ASSERT_TRUE(ui.find(COLUMN, "1 Black") && ui.find(COLUMN, "2 Red") && ui.find(COLUMN, "3 Blue"));
    ASSERT_TRUE(ui.click(COLUMN, "2 Red"));
    ui.frame();
    EXPECT_EQ(app.active_ink_color, InkColor::Red);
    EXPECT_FALSE(drawn_in(RED));
    // The addresses are compared, not the contents: the active layer must be the first frame's
    // black bitmap itself.
    EXPECT_EQ(&active_ink_layer(app), &app.frames[0].black);
}

TEST(OverlayPercent, RoundsTheStoredValue) {
    // 0.225 is the halfway case: it makes 22.5 percent and is expected as 23, where cutting off
    // the fraction would give 22.
    const std::pair<float, int> cases[] = {{0.05f, 5}, {0.22f, 22}, {0.9f, 90}, {0.225f, 23}, {0.5f, 50}};
    for (auto [alpha, percent] : cases) EXPECT_EQ(overlay_alpha_percent(alpha), percent) << alpha;
}

// ImGui names a child window after its parent, as in "parent/child_id", so only the part from the
// last slash is searched; otherwise children of the column would match through their parent's
// name. Windows no longer drawn stay in the context's list, hence the test of Active. Returns null
// when nothing matches.
ImGuiWindow* window_named(const char* name) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        const char* last = std::strrchr(w->Name, '/');
        if (w->Active && std::strstr(last ? last : w->Name, name)) return w;
    }
    return nullptr;
}

// Every widget of the column lies inside it, in both languages, at the opening size. In narrower windows
// the tool rows wrap to stay inside; the settings area keeps its rows, each starting inside the column.
TEST(ToolColumnLayout, NothingRunsPastTheColumn) {
    for (float width : {1280.0f, 716.0f, 650.0f}) {
        for (Language language : {Language::English, Language::Japanese}) {
            SCOPED_TRACE(::testing::Message() << width << (language == Language::English ? " en" : " ja"));
            UiHarness ui(true, ImVec2(width, 980));
            AppState& app = ui.start();
            app.show_help = false;
            app.language = language;
            // Both ink layers are on so that the ink row is laid out and measured too.
            app.red_layer_enabled = app.blue_layer_enabled = true;
            ui.frames(3);
            ImGuiWindow* column = window_named("##tool_column");
            ASSERT_TRUE(column);
            // A selectable's rectangle reaches half the item spacing past its text on either side.
            const float slack = ImGui::GetStyle().ItemSpacing.x * 0.5f;
            const float left = column->Pos.x;
            const float right = column->Pos.x + column->Size.x;
            int items = 0;
            for (const UiProbe::Item& item : ui.last_probe_.items) {
                if (!item.in_window(COLUMN)) continue;
                ++items;
                EXPECT_GE(item.min.x, left - slack) << item.label;
                // The right edge is checked for the settings area only at 1280; at 716 and 650 its
                // rows may run past the column, but their left edge is still checked above.
                if (width == 1280.0f || !item.in_window("##settings_area")) {
                    EXPECT_LE(item.max.x, right + slack) << item.label;
                }
            }
            // Guards against an empty pass: if no item matched the column, the loop would check
            // nothing and succeed.
            EXPECT_GT(items, 30);
        }
    }
}

} // namespace
} // namespace tindrel
