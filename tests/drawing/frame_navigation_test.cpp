// Stepping between frames: what Prev and Next (buttons and keys) and the frame strip each change.
#include <gtest/gtest.h>

#include "drawing/app_fixture.h"
#include "drawing/frames.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using testing::AppFixture;

// Runs along the middle of the canvas from 0.5 to 0.6 of its width: on 1080 by 1440 pixels, from x
// = 540 to x = 648 near y = 720.
const std::vector<StrokePoint> STROKE{{0.5f, 0.5f, 0.01f, false}, {0.6f, 0.5f, 0.01f, false}};

TEST(FrameSteps, PrevAtTheFirstAndNextAtTheLastLeaveEverythingAlone) {
    AppFixture f(3);
    AppState& app = f.app;
    ReferenceSessionTestHook::set_order(app.session, {0, 1, 2});
    // Pairing would select 0 for frame 0 and 2 for frame 2, so starting at 1 exposes a reference
    // change at either end.
    ReferenceSessionTestHook::set_position(app.session, 1);
    app.current_stroke = STROKE;
    app.dirty_rect_valid = true;
    app.status_message = "before";
    app.current_frame = 0;
    previous_frame(app);
    EXPECT_EQ(app.current_frame, 0u);
    app.current_frame = 2;
    next_frame(app);
    EXPECT_EQ(app.current_frame, 2u);
    EXPECT_EQ(app.frames.size(), 3u);
    EXPECT_TRUE(app.current_stroke) << "a stroke in progress survives a step that doesn't happen";
    EXPECT_TRUE(app.dirty_rect_valid);
    EXPECT_EQ(app.session.reference_position(), 1u);
    EXPECT_EQ(app.status_message, "before");
}

TEST(FrameSteps, AStepDropsTheStrokeAndPairsTheReferenceWithoutAMessage) {
    AppFixture f(10);
    AppState& app = f.app;
    ReferenceSessionTestHook::set_order(app.session, {0, 1, 2, 3});
    ReferenceSessionTestHook::set_position(app.session, 0);
    app.current_frame = 5;
    app.current_stroke = STROKE;
    app.lasso_points = STROKE;
    app.dirty_rect_valid = true;
    app.status_message = "before";
    next_frame(app);
    EXPECT_EQ(app.current_frame, 6u);
    EXPECT_FALSE(app.current_stroke) << "dropped, not written";
    // Halfway along the stroke: 0.55 * 1080 = 594, in the row just above 0.5 * 1440 = 720. Ink
    // here would mean the step had written the stroke into the frame it left.
    EXPECT_EQ(app.frames[5].black.at(594, 719), 0);
    EXPECT_TRUE(app.lasso_points) << "the lasso stays";
    EXPECT_FALSE(app.dirty_rect_valid);
    EXPECT_EQ(app.session.reference_position(), 3u) << "min(4 - 1, 6)";
    EXPECT_EQ(app.status_message, "before");
    // Going back from frame 6 to 3 keeps the position at 3, the last of four references. Frame 2
    // is the first one low enough to change it.
    previous_frame(app);
    previous_frame(app);
    previous_frame(app);
    EXPECT_EQ(app.current_frame, 3u);
    EXPECT_EQ(app.session.reference_position(), 3u);
    previous_frame(app);
    EXPECT_EQ(app.session.reference_position(), 2u);

    // Position 7 lies outside the empty order and differs from the new frame's index, 3, so a
    // clamp or a plain copy of the index would show.
    ReferenceSessionTestHook::set_order(app.session, {});
    ReferenceSessionTestHook::set_position(app.session, 7);
    next_frame(app);
    EXPECT_EQ(app.session.reference_position(), 7u) << "without an order nothing is selected";
}

TEST(FrameSteps, TheStripMovesTheFrameAndDropsTheStrokeOnly) {
    AppFixture f(4);
    AppState& app = f.app;
    ReferenceSessionTestHook::set_order(app.session, {0, 1, 2, 3});
    // Next or Prev arriving at frame 3 would select reference 3. Staying at 0, with the dirty
    // rectangle still valid, is what separates a strip click from a step.
    ReferenceSessionTestHook::set_position(app.session, 0);
    app.current_stroke = STROKE;
    app.dirty_rect_valid = true;
    show_frame(app, 3);
    EXPECT_EQ(app.current_frame, 3u);
    EXPECT_FALSE(app.current_stroke);
    EXPECT_TRUE(app.dirty_rect_valid);
    EXPECT_EQ(app.session.reference_position(), 0u) << "a strip click pairs no reference";
}

} // namespace
} // namespace tindrel
