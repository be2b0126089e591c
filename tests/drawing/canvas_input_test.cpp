/*
 * Follows drawing input from a pointer position to ink on a frame: normalising a point, deciding
 * whether it is worth adding, reading the pen, then streaming, committing and lasso filling. The
 * first three are checked with plain values. The rest share a fixture with one application state,
 * fake services and one frame; a test puts points straight into the state, calls one step and
 * reads back pixels, messages, fake textures or repaint requests. No interface runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/canvas_input.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "shell/app_state.h"
#include "support/harness.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;

// The canvas is 400 points wide, so x = 300 gives (300 - 100) / 400 = 0.5 and a size of 8 gives 8
// / 400 = 0.02. The second pointer lies left of and below the canvas, so x and y stop at 0 and 1,
// while 800 / 400 = 2 stays.
TEST(PointerToStrokePoint, NormalisesClampsAndKeepsTheSizeUnclamped) {
    const CanvasRect canvas{ImVec2(100, 50), ImVec2(500, 583.33f)};
    StrokePoint p = pointer_to_stroke_point(ImVec2(300, 50), 8.0f, canvas);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.size, 0.02f);
    EXPECT_FALSE(p.break_);
    p = pointer_to_stroke_point(ImVec2(20, 900), 800.0f, canvas);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.size, 2.0f) << "the size is not clamped";

    const CanvasRect degenerate{ImVec2(10, 10), ImVec2(10, std::nanf(""))};
    p = pointer_to_stroke_point(ImVec2(10.5f, 10.25f), 3.0f, degenerate);
    EXPECT_FLOAT_EQ(p.x, 0.5f) << "a width below 1 counts as 1";
    EXPECT_FLOAT_EQ(p.y, 0.25f) << "a height that is not a number counts as 1";
    EXPECT_FLOAT_EQ(p.size, 3.0f);
}

// The two numbers passed last are limits for the squared distance in points and for the size
// change; exceeding either one is enough.
TEST(ShouldAddStrokePoint, DistanceOrSizeChangeAboveTheThresholds) {
    const CanvasRect canvas{ImVec2(0, 0), ImVec2(400, 400)};
    const StrokePoint last{0.5f, 0.5f, 0.01f, false};
    struct Case {
        float dx_points, size;
        bool normal, lightweight;
    };
    const Case cases[] = {
        {3.0f, 0.01f, false, false},  // exactly 9 is not above 9
        {3.1f, 0.01f, true, false},
        {4.0f, 0.01f, true, false},   // 16 is not above 16
        {4.1f, 0.01f, true, true},
        {0.0f, 0.16f, true, false},   // a size change of 0.15
        {0.0f, 0.20f, true, true},
        {0.0f, 0.15f, false, false},  // 0.14 is not above 0.14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx_points << " points, size " << c.size);
        // Dividing by the canvas width turns points into normalised units: 3.1 points become
        // 0.00775, and their square, 9.61, lies above 9 but below 16.
        StrokePoint p{0.5f + c.dx_points / 400.0f, 0.5f, c.size, false};
        EXPECT_EQ(should_add_stroke_point(last, p, canvas, 9.0f, 0.14f), c.normal);
        EXPECT_EQ(should_add_stroke_point(last, p, canvas, 16.0f, 0.18f), c.lightweight);
    }
}

TEST(PenPressure, ReadsBothValuesOrNothing) {
    PenHandle pen = make_pen_state();
    EXPECT_FALSE(read_pen_pressure(pen).present);
    pen->state = PenState{true, 0.25f};
    PenPressure p = read_pen_pressure(pen);
    EXPECT_TRUE(p.present);
    EXPECT_FLOAT_EQ(p.pressure, 0.25f);
    // The pressure of 0.25 is still stored, but without the flag it must not be reported.
    pen->state.has_pressure = false;
    EXPECT_FALSE(read_pen_pressure(pen).present);
    EXPECT_FALSE(read_pen_pressure(nullptr).present) << "no pen state reads as no pressure";
}

class StrokePipeline : public ::testing::Test {
protected:
    // frames and frame_textures run in parallel by index, so each frame needs its slot.
    void SetUp() override {
        app.services = fakes.services();
        app.frames.push_back(new_bitmap_frame(1));
        app.frame_textures.push_back(FrameTextureSlot{});
    }
    // Reads the black layer of the first frame at the pixel nearest the point; the point's size
    // plays no part.
    std::uint8_t ink_at(const StrokePoint& p) const {
        return app.frames[0].black.at(static_cast<std::uint32_t>(std::lround(p.x * CANVAS_X_SCALE)),
                                      static_cast<std::uint32_t>(std::lround(p.y * CANVAS_Y_SCALE)));
    }
    testing::FakeServices fakes;
    AppState app;
};

// With a limit of 96, four of the 100 points leave. Their segments run up to point 4, which stays
// as the new front so that the rest of the stroke joins on without a gap.
TEST_F(StrokePipeline, StreamingStampsTheOldestSegmentsAndKeepsTheLimit) {
    std::vector<StrokePoint> stroke;
    for (int i = 0; i < 100; ++i) stroke.push_back({0.1f + 0.008f * i, 0.5f, 0.005f, false});
    stroke[2].break_ = true; // the segment 1 -> 2 is not to be stamped
    app.current_stroke = stroke;
    stream_long_stroke(app);
    ASSERT_EQ(app.current_stroke->size(), 96u);
    EXPECT_EQ(app.current_stroke->front().x, stroke[4].x);
    EXPECT_EQ(ink_at(stroke[0]), 255);
    // The points are 0.008 apart and their dots reach 0.0025 each way, so the middle is inked only
    // if the segment itself was stamped.
    EXPECT_EQ(ink_at({(stroke[1].x + stroke[2].x) / 2, 0.5f, 0, false}), 0) << "the broken segment stays empty";
    EXPECT_EQ(ink_at(stroke[3]), 255);
    EXPECT_EQ(ink_at(stroke[50]), 0) << "the kept points are not written";
    for (const StrokePoint& p : *app.current_stroke) EXPECT_FALSE(p.break_);
    EXPECT_FALSE(fakes.textures.live.empty()) << "each streamed segment is uploaded";

    // Lightweight mode lowers the limit to 48, so a second call moves 48 more points, point 40
    // among them, onto the frame.
    app.lightweight_mode = true;
    stream_long_stroke(app);
    EXPECT_EQ(app.current_stroke->size(), 48u);
    EXPECT_EQ(ink_at(stroke[40]), 255);

    app.current_stroke.reset();
    stream_long_stroke(app); // nothing in progress: nothing happens
    EXPECT_FALSE(app.current_stroke);
}

// Covers no point, one point and two points. An empty stroke leaves the message alone, one point
// uses the message passed in, and two points get the general stroke message instead.
TEST_F(StrokePipeline, CommitWritesPointsAndDotsWithTheirMessages) {
    app.current_stroke = std::vector<StrokePoint>{};
    app.status_message = "unchanged";
    commit_current_stroke(app, "Added a dot on frame {}.", "フレーム {} に点を打ちました。");
    EXPECT_FALSE(app.current_stroke) << "an empty stroke is dropped";
    EXPECT_EQ(app.status_message, "unchanged");

    const StrokePoint dot{0.25f, 0.25f, 0.01f, false};
    app.current_stroke = std::vector<StrokePoint>{dot};
    commit_current_stroke(app, "Drew a point on frame {}.", "フレーム {} に点を描きました。");
    EXPECT_EQ(app.status_message, "Drew a point on frame 1.") << "the caller's one-point message";
    EXPECT_EQ(ink_at(dot), 255);
    EXPECT_FALSE(app.dirty_rect_valid);
    ASSERT_TRUE(app.frame_textures[0].texture) << "the frame had no texture: built whole";

    // The new frame becomes the current one, so the ink must land on frame 2 and leave frame 1
    // empty. Pixel (701, 863) lies about midway between the two points.
    app.language = Language::Japanese;
    add_frame(app);
    app.current_stroke = std::vector<StrokePoint>{{0.6f, 0.6f, 0.01f, false}, {0.7f, 0.6f, 0.01f, false}};
    commit_current_stroke(app, "Added a dot on frame {}.", "フレーム {} に点を打ちました。");
    EXPECT_EQ(app.status_message, "フレーム 2 にストロークを確定しました。");
    EXPECT_EQ(app.frames[1].black.at(701, 863), 255);
    EXPECT_EQ(app.frames[0].black.at(701, 863), 0);
}

TEST_F(StrokePipeline, CommitDrawsInTheActiveInk) {
    enable_red_layer(app);
    app.active_ink_color = InkColor::Red;
    app.current_stroke = std::vector<StrokePoint>{{0.5f, 0.5f, 0.01f, false}};
    commit_current_stroke(app, "Added a dot on frame {}.", "");
    ASSERT_TRUE(app.frames[0].red);
    EXPECT_EQ(app.frames[0].red->at(540, 720), 255);
    EXPECT_EQ(app.frames[0].black.at(540, 720), 0);
    const auto* texture = fakes.textures.find("bitmap-frame-0");
    ASSERT_TRUE(texture);
    // Pixels lie row by row with four bytes each, so column 540 of row 720 starts at (720 * width
    // + 540) * 4.
    const std::uint8_t* px = &texture->rgba[(720 * CANVAS_WIDTH + 540) * 4];
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), (std::vector<std::uint8_t>{255, 0, 0, 255})) << "shown red";
}

TEST_F(StrokePipeline, LassoNeedsThreePoints) {
    // Two points enclose no area, so the lasso is dropped without a message.
    app.lasso_points = std::vector<StrokePoint>{{0.1f, 0.1f, 0, false}, {0.3f, 0.1f, 0, false}};
    app.status_message = "unchanged";
    commit_lasso(app);
    EXPECT_FALSE(app.lasso_points);
    EXPECT_EQ(app.status_message, "unchanged");

    app.lasso_points = std::vector<StrokePoint>{{0.1f, 0.1f, 0, false}, {0.3f, 0.1f, 0, false}, {0.2f, 0.3f, 0, false}};
    app.dirty_rect_valid = false;
    commit_lasso(app);
    EXPECT_EQ(app.status_message, "Lasso-filled frame 1.");
    // Pixel (216, 216) is near (0.2, 0.15), inside the triangle; (216, 500) is near (0.2, 0.35),
    // below its tip at 0.3.
    EXPECT_EQ(app.frames[0].black.at(216, 216), 255);
    EXPECT_EQ(app.frames[0].black.at(216, 500), 0);
}

TEST_F(StrokePipeline, FrameStatusMarksTheFrameAndAsksForRepaint) {
    // Cleared first, so that the mark checked below can only come from the call.
    app.frame_textures[0].dirty = false;
    set_frame_status(app, "Filled frame 1.");
    EXPECT_TRUE(app.frame_textures[0].dirty);
    EXPECT_EQ(app.status_message, "Filled frame 1.");
    EXPECT_EQ(fakes.repaint.requests, std::vector<std::chrono::milliseconds>{0ms});
}

} // namespace
} // namespace tindrel
