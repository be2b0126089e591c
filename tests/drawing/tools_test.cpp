// Colour modes, the effective ink and tool choice: what the tool column's buttons and the tool keys do to
// the drawing.
#include <gtest/gtest.h>

#include "drawing/app_fixture.h"
#include "drawing/frames.h"
#include "drawing/tools.h"

namespace tindrel {
namespace {

using testing::AppFixture;
using testing::full_layer;

// Runs the colour mode, ink and tool functions on a fresh AppFixture and checks the AppState they
// leave behind. The colour mode tests first choose a mode, then call this helper, which fills
// black with 10 and, where enabled, red with 20 and blue with 30. That order matters, because a
// colour that is still off gets no ink. The helper also clears the dirty flags, so a later
// all_dirty check can only pass if the call under test set them again.
void ink_every_layer(AppState& app) {
    for (BitmapFrame& frame : app.frames) {
        frame.black = full_layer(10);
        if (app.red_layer_enabled) frame.red = full_layer(20);
        if (app.blue_layer_enabled) frame.blue = full_layer(30);
    }
    for (FrameTextureSlot& slot : app.frame_textures) slot.dirty = false;
}

// A colour layer with no ink: absent (made on first ink) or all zeros.
bool reads_empty(const std::optional<BitmapLayer>& layer) {
    if (!layer) return true;
    for (std::uint8_t v : layer->pixels)
        if (v) return false;
    return true;
}

// An empty slot list also gives true, so the check proves something only when the app has texture
// slots.
bool all_dirty(const AppState& app) {
    for (const FrameTextureSlot& slot : app.frame_textures)
        if (!slot.dirty) return false;
    return true;
}

TEST(ColorMode, BlackOnlyDiscardsRedAndBlueInkOfEveryFrame) {
    AppFixture f(4);
    AppState& app = f.app;
    choose_color_mode(app, ColorMode::ThreeColors);
    app.active_ink_color = InkColor::Blue;
    ink_every_layer(app);

    choose_color_mode(app, ColorMode::BlackOnly);
    EXPECT_FALSE(app.red_layer_enabled);
    EXPECT_FALSE(app.blue_layer_enabled);
    EXPECT_EQ(app.active_ink_color, InkColor::Black);
    // The optionals themselves must be empty here; a red or blue layer that was merely zeroed
    // would fail.
    for (const BitmapFrame& frame : app.frames) {
        EXPECT_FALSE(frame.red);
        EXPECT_FALSE(frame.blue);
        EXPECT_EQ(frame.black.at(3, 3), 10) << "black ink stays";
    }
    EXPECT_TRUE(all_dirty(app));

    // Turning the colours back on must not bring back the 20s and 30s. Either an absent or a
    // zeroed layer is accepted, hence reads_empty.
    choose_color_mode(app, ColorMode::ThreeColors);
    for (const BitmapFrame& frame : app.frames) {
        EXPECT_TRUE(reads_empty(frame.red)) << "the old red ink is gone for good";
        EXPECT_TRUE(reads_empty(frame.blue));
    }
}

TEST(ColorMode, TwoColorsDropsBlueAndSwitchesBlueInkToBlack) {
    AppFixture f(3);
    AppState& app = f.app;
    choose_color_mode(app, ColorMode::ThreeColors);
    app.active_ink_color = InkColor::Blue;
    ink_every_layer(app);

    choose_color_mode(app, ColorMode::TwoColors);
    EXPECT_TRUE(app.red_layer_enabled);
    EXPECT_FALSE(app.blue_layer_enabled);
    EXPECT_EQ(app.active_ink_color, InkColor::Black);
    for (const BitmapFrame& frame : app.frames) {
        // ASSERT ends the test here if the layer is absent, since the next line dereferences the
        // optional.
        ASSERT_TRUE(frame.red);
        EXPECT_EQ(frame.red->at(3, 3), 20) << "red ink and layers stay";
        EXPECT_FALSE(frame.blue);
    }
    EXPECT_TRUE(all_dirty(app));

    // The first switch left the ink Black, so it is set to Red to show that a repeated TwoColors
    // call leaves it alone.
    app.active_ink_color = InkColor::Red;
    choose_color_mode(app, ColorMode::TwoColors);
    EXPECT_EQ(app.active_ink_color, InkColor::Red) << "only blue ink turns black";
    EXPECT_EQ(app.frames[0].red->at(3, 3), 20) << "choosing the mode in force keeps the red layers";
}

TEST(ColorMode, ThreeColorsKeepsInkAndExistingLayers) {
    AppFixture f(2);
    AppState& app = f.app;
    choose_color_mode(app, ColorMode::TwoColors);
    app.active_ink_color = InkColor::Red;
    // Blue is still off at this point, so only black and red are inked, and blue must read empty
    // after the switch.
    ink_every_layer(app);
    choose_color_mode(app, ColorMode::ThreeColors);
    EXPECT_EQ(app.active_ink_color, InkColor::Red);
    EXPECT_EQ(app.frames[1].red->at(0, 0), 20);
    EXPECT_TRUE(reads_empty(app.frames[1].blue));
}

TEST(ColorMode, FaceFollowsTheFlags) {
    struct Case {
        bool red, blue;
        ColorMode mode;
    };
    const Case cases[] = {{false, false, ColorMode::BlackOnly},
                          {true, false, ColorMode::TwoColors},
                          {true, true, ColorMode::ThreeColors},
                          {false, true, ColorMode::ThreeColors}}; // blue without red, from a settings file
    for (const Case& c : cases) {
        AppFixture f;
        // Setting the flags directly allows the last row, where blue alone already counts as
        // ThreeColors.
        f.app.red_layer_enabled = c.red;
        f.app.blue_layer_enabled = c.blue;
        EXPECT_EQ(color_mode(f.app), c.mode) << c.red << c.blue;
    }
}

TEST(EffectiveInk, RedOrBlueCountAsBlackWhileTheirLayerIsOff) {
    struct Case {
        InkColor ink;
        bool red, blue;
        InkColor effective;
    };
    // Red ink with red off and blue on gives Black: the fallback never moves to the other enabled
    // colour.
    const Case cases[] = {
        {InkColor::Black, true, true, InkColor::Black}, {InkColor::Red, true, false, InkColor::Red},
        {InkColor::Red, false, true, InkColor::Black},  {InkColor::Blue, true, true, InkColor::Blue},
        {InkColor::Blue, true, false, InkColor::Black},
    };
    for (const Case& c : cases) {
        AppFixture f;
        AppState& app = f.app;
        app.active_ink_color = c.ink;
        app.red_layer_enabled = c.red;
        app.blue_layer_enabled = c.blue;
        EXPECT_EQ(effective_ink(app), c.effective);
        // Drawing goes to the layer of the effective ink.
        BitmapLayer* expected = &app.frames[0].black;
        // This call comes before the dereferences below because a colour layer may be absent until
        // it is first inked.
        BitmapLayer& got = active_ink_layer(app);
        if (c.effective == InkColor::Red) expected = &*app.frames[0].red;
        if (c.effective == InkColor::Blue) expected = &*app.frames[0].blue;
        // Comparing addresses shows that the frame's own layer is returned, not another with equal
        // pixels.
        EXPECT_EQ(&got, expected);
    }
}

TEST(ChooseTool, EndsTemporaryEraserArmedKeyAndLassoAndNamesTheToolInEnglish) {
    for (Tool tool : {Tool::Pen, Tool::Eraser, Tool::Fill, Tool::LassoFill}) {
        AppFixture f;
        AppState& app = f.app;
        // With Japanese set, the expected "Tool: " prefix shows that the message ignores the
        // language.
        app.language = Language::Japanese;
        app.active_ink_color = InkColor::Red;
        app.temporary_tool = Tool::Eraser;
        app.eraser_key_pending = true;
        // One point is enough to make the optional hold a value; choose_tool must reset it, as an
        // emptied vector would still count as true.
        app.lasso_points = std::vector<StrokePoint>{{0.1f, 0.1f, 0.0f, false}};
        choose_tool(app, tool);
        EXPECT_EQ(app.current_tool, tool);
        EXPECT_FALSE(app.temporary_tool);
        EXPECT_FALSE(app.eraser_key_pending);
        EXPECT_FALSE(app.lasso_points);
        EXPECT_EQ(app.status_message, std::string("Tool: ") + tool_name(tool));
        EXPECT_EQ(app.active_ink_color, InkColor::Red) << "the ink is the caller's business";
    }
    AppFixture f;
    // Choosing an ink must also leave Pen as the current tool, with the same message as choosing
    // Pen directly.
    choose_ink(f.app, InkColor::Blue);
    EXPECT_EQ(f.app.active_ink_color, InkColor::Blue);
    EXPECT_EQ(f.app.current_tool, Tool::Pen);
    EXPECT_EQ(f.app.status_message, "Tool: Pen");
}

} // namespace
} // namespace tindrel
