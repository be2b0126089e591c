/*
 * Checks what the canvas painter draws by reading positions, texture coordinates, indices and
 * colours out of ImGui draw lists, and checks the sizing, overlay, preview and colour functions
 * with plain numbers. The Painting tests set fields of a shared application state, call paint,
 * then pick out one element by its exact colour, so a colour in these tests is also the key to a
 * shape. Nothing reaches a screen: a headless ImGui context supplies the font and the shared
 * drawing data, and it has to outlive the draw lists made from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <imgui_internal.h>

#include "drawing/canvas_paint.h"
#include "shell/app_state.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessImGui;

// Compares each axis on its own; a tolerance of 0 demands equal values.
void expect_near(ImVec2 actual, ImVec2 expected, float tolerance = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The fit takes 8 points off the height first: 708 leaves 700, and 700 * 3 / 4 = 525. In the same
// way 300 leaves 292 and a width of 219. When the height left is enough for the full width, the
// width decides, as 700 * 4 / 3 = 933.333.
TEST(CanvasSize, LargestThreeByFourThatFitsNeverBelowTheMinimum) {
    struct Case {
        ImVec2 available, canvas;
    };
    const Case cases[] = {
        {{700, 2000}, {700, 933.333f}},
        {{900, 708}, {525, 700}},
        {{100, 100}, {180, 240}},   // W = 320, H = 240: the height decides
        {{320, 435}, {320, 426.667f}}, // exactly tall enough for the width
        {{480, 300}, {219, 292}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.available.x << " x " << c.available.y);
        expect_near(canvas_size_for(c.available), c.canvas);
    }
}

// The four coordinates belong to the top-left, top-right, bottom-right and bottom-left corners in
// that order. One turn puts the image's bottom-left, (0, 1), at the top left. Mirroring then
// replaces u by 1 - u, so that corner becomes (1, 1).
TEST(ReferenceQuad, UvsTurnClockwiseThenMirror) {
    using Uvs = std::array<ImVec2, 4>;
    struct Case {
        std::uint8_t turns;
        bool mirror;
        Uvs uv;
    };
    const Case cases[] = {
        {0, false, {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)}},
        {1, false, {ImVec2(0, 1), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1)}},
        {2, false, {ImVec2(1, 1), ImVec2(0, 1), ImVec2(0, 0), ImVec2(1, 0)}},
        {3, false, {ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), ImVec2(0, 0)}},
        {0, true, {ImVec2(1, 0), ImVec2(0, 0), ImVec2(0, 1), ImVec2(1, 1)}},
        {1, true, {ImVec2(1, 1), ImVec2(1, 0), ImVec2(0, 0), ImVec2(0, 1)}},
        {5, true, {ImVec2(1, 1), ImVec2(1, 0), ImVec2(0, 0), ImVec2(0, 1)}}, // only the low two bits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "turns " << int(c.turns) << " mirror " << c.mirror);
        Uvs uv = reference_quad_uvs(c.turns, c.mirror);
        for (int i = 0; i < 4; ++i) expect_near(uv[i], c.uv[i], 0.0f);
    }
}

TEST(ReferenceQuad, OneMeshOfFourCornersAndTwoTriangles) {
    HeadlessImGui imgui;
    {
        ImDrawList painter(ImGui::GetDrawListSharedData());
        // Gives the list its first draw command, which the two pushes below need to work on.
        painter._ResetForNewFrame();
        painter.PushClipRectFullScreen();
        // A different texture is current beforehand, so the quad passes only if it brings its own.
        painter.PushTextureID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
        const ImU32 tint = IM_COL32(255, 255, 255, 56);
        paint_reference_quad(&painter, reinterpret_cast<ImTextureID>(std::uintptr_t{7}), ImVec2(10, 20), ImVec2(110, 220),
                             true, 1, tint);
        ASSERT_EQ(painter.VtxBuffer.Size, 4);
        ASSERT_EQ(painter.IdxBuffer.Size, 6);
        const ImVec2 corners[] = {{10, 20}, {110, 20}, {110, 220}, {10, 220}};
        // The coordinates of one turn with mirroring, matching the arguments passed above.
        const ImVec2 uvs[] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            expect_near(painter.VtxBuffer[i].pos, corners[i], 0.0f);
            expect_near(painter.VtxBuffer[i].uv, uvs[i], 0.0f);
            EXPECT_EQ(painter.VtxBuffer[i].col, tint);
        }
        // Both triangles share the diagonal from corner 0 to corner 2.
        const int indices[] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(painter.IdxBuffer[i], indices[i]);
        bool drawn_with_texture = false;
        // Six indices in a command with texture 7 show that the whole quad, and nothing else, was
        // drawn with it.
        for (const ImDrawCmd& cmd : painter.CmdBuffer)
            if (cmd.TextureId == reinterpret_cast<ImTextureID>(std::uintptr_t{7}) && cmd.ElemCount == 6)
                drawn_with_texture = true;
        EXPECT_TRUE(drawn_with_texture);
    }
}

// Paints the canvas into a draw list of its own. Plain (not anti-aliased) strokes put their vertices
// exactly on the stroke's two sides, so widths and radii can be read off the vertices.
class Painting : public ::testing::Test {
protected:
    // The context must exist before a draw list can be made. The theme is fixed because the tests
    // look up colours by exact value.
    void SetUp() override {
        imgui = std::make_unique<HeadlessImGui>(ImVec2(800, 600));
        app.services = fakes.services();
        app.theme_mode = ThemeMode::Light;
    }
    // The draw list goes first, since it points into data owned by the context.
    void TearDown() override {
        painter.reset();
        imgui.reset();
    }
    // Runs one ImGui frame around paint_canvas and returns the list it filled. The reference holds
    // until the next call, which replaces the list, so a test that compares two pictures has to
    // copy the vertices out first.
    const ImDrawList& paint(std::optional<ImVec2> pointer = std::nullopt) {
        ImGuiIO& io = ImGui::GetIO();
        // Set before NewFrame, which takes over the input. -FLT_MAX is ImGui's own value for
        // having no mouse position.
        io.MousePos = pointer ? *pointer : ImVec2(-FLT_MAX, -FLT_MAX);
        ImGui::NewFrame();
        painter = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
        painter->_ResetForNewFrame();
        painter->Flags = ImDrawListFlags_None;
        painter->PushClipRectFullScreen();
        // ImGui's solid shapes and glyphs both sample the font texture, so it has to be current.
        painter->PushTextureID(io.Fonts->TexID);
        paint_canvas(app, painter.get(), canvas);
        // Closes the frame without rendering it; otherwise ImGui would object to the NewFrame of
        // the next paint.
        ImGui::EndFrame();
        return *painter;
    }
    // Elements that share a colour come back mixed together, so a test needs a colour that only
    // its own shape uses.
    std::vector<ImVec2> vertices_of(ImU32 colour) const {
        std::vector<ImVec2> out;
        for (const ImDrawVert& v : painter->VtxBuffer)
            if (v.col == colour) out.push_back(v.pos);
        return out;
    }
    // Nearest and farthest vertex of this colour from the centre.
    std::pair<float, float> radii(ImU32 colour, ImVec2 centre) const {
        // If nothing has the colour, the result is FLT_MAX and 0, so a missing ring fails both
        // radius checks instead of passing unnoticed.
        float lo = FLT_MAX, hi = 0.0f;
        for (ImVec2 p : vertices_of(colour)) {
            float d = std::hypot(p.x - centre.x, p.y - centre.y);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        return {lo, hi};
    }
    // The white text painted, glyph by glyph (spaces draw nothing, so they are missing).
    std::string white_text() const {
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        const ImVec2 white_pixel = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
        std::string text;
        int corner = 0;
        for (const ImDrawVert& v : painter->VtxBuffer) {
            // Solid shapes use the coordinates of the font texture's white pixel, which tells a
            // white shape from a white glyph.
            if (v.col != IM_COL32(255, 255, 255, 255) || (v.uv.x == white_pixel.x && v.uv.y == white_pixel.y)) continue;
            if (corner++ % 4 != 0) continue; // a glyph is a quad whose first corner holds the glyph's top-left UV
            char c = '#';
            // ImGui copies a glyph's coordinates into its vertices unchanged, so comparing floats
            // for equality works here. A quad that matches no glyph stays '#'.
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible && g.U0 == v.uv.x && g.V0 == v.uv.y) c = static_cast<char>(g.Codepoint);
            text.push_back(c);
        }
        return text;
    }

    std::unique_ptr<HeadlessImGui> imgui;
    testing::FakeServices fakes;
    AppState app;
    // The page is 300 x 400 points with its corner at (100, 50), so a normalised point (x, y)
    // lands at (100 + 300x, 50 + 400y) in the plain preview. The expected numbers in the tests
    // below rest on this.
    const CanvasRect canvas{ImVec2(100, 50), ImVec2(400, 450)};
    std::unique_ptr<ImDrawList> painter;
};

TEST_F(Painting, PageBorderIsAOnePointStrokeWhollyOutsideTheRoundedPage) {
    paint();
    std::vector<ImVec2> border = vertices_of(IM_COL32(160, 160, 160, 255));
    ASSERT_FALSE(border.empty());
    float left = FLT_MAX, right = -FLT_MAX, top = FLT_MAX, bottom = -FLT_MAX;
    for (ImVec2 p : border) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        // No part of the stroke lies on the page: outside its straight edges and its corners of radius 8.
        const float cx = std::clamp(p.x, canvas.min.x + 8.0f, canvas.max.x - 8.0f);
        // (cx, cy) is the nearest point of the page shrunk by 8 on each side, and the rounded page
        // is all that lies within 8 of that. A border vertex at (99, 250) gives cx = 108 and a
        // distance of 9, so it is outside.
        const float cy = std::clamp(p.y, canvas.min.y + 8.0f, canvas.max.y - 8.0f);
        EXPECT_GE(std::hypot(p.x - cx, p.y - cy), 8.0f - 0.02f) << p.x << "," << p.y;
    }
    EXPECT_NEAR(left, canvas.min.x - 1.0f, 0.02f);
    EXPECT_NEAR(right, canvas.max.x + 1.0f, 0.02f);
    EXPECT_NEAR(top, canvas.min.y - 1.0f, 0.02f);
    EXPECT_NEAR(bottom, canvas.max.y + 1.0f, 0.02f);
}

// A size is a diameter, with half the stroke on either side of the ring: 20 gives a radius of 10
// and edges at 9 and 11, while 30 gives 15 and edges at 14.25 and 15.75.
TEST_F(Painting, RingsAreCentredOnHalfTheSize) {
    const ImVec2 pointer(250, 250);
    // Size drag: the setting itself, a 2-point stroke in the ink colour.
    app.active_ink_color = InkColor::Red;
    app.brush_size = 20.0f;
    app.resize_mode = 0;
    paint(pointer);
    auto [inner, outer] = radii(IM_COL32(220, 50, 47, 255), pointer);
    EXPECT_NEAR(inner, 9.0f, 0.05f);
    EXPECT_NEAR(outer, 11.0f, 0.05f);

    // Eraser: the acting size, a 1.5-point stroke.
    app.resize_mode = 2;
    app.current_tool = Tool::Eraser;
    app.eraser_size = 30.0f;
    app.erase_active = true;
    paint(pointer);
    std::tie(inner, outer) = radii(IM_COL32(220, 40, 40, 255), pointer);
    EXPECT_NEAR(inner, 14.25f, 0.05f);
    EXPECT_NEAR(outer, 15.75f, 0.05f);

    // Pointer off the canvas: no ring.
    paint(ImVec2(50, 250));
    EXPECT_TRUE(vertices_of(IM_COL32(220, 40, 40, 255)).empty());
}

TEST_F(Painting, PreviewLinesRunBetweenTheMappedPoints) {
    // The mean of a straight line's four corners is the middle of the line.
    auto centre_of = [](const std::vector<ImVec2>& points) {
        ImVec2 sum(0, 0);
        for (ImVec2 p : points) sum = ImVec2(sum.x + p.x, sum.y + p.y);
        return ImVec2(sum.x / static_cast<float>(points.size()), sum.y / static_cast<float>(points.size()));
    };
    // Plain preview on the 300 x 400 canvas: (130, 250) to (370, 250), width (0.02 + 0.04) / 2 × 300 = 9.
    // The smooth preview draws a stroke of two points as its one segment, with positions scaled by one point
    // less: (129.9, 249.5) to (369.1, 249.5).
    app.active_ink_color = InkColor::Blue;
    app.current_stroke = std::vector<StrokePoint>{{0.1f, 0.5f, 0.02f, false}, {0.9f, 0.5f, 0.04f, false}};
    struct Case {
        bool smoothing;
        ImVec2 from, to;
    };
    for (const Case& c : {Case{false, ImVec2(130, 250), ImVec2(370, 250)}, Case{true, ImVec2(129.9f, 249.5f), ImVec2(369.1f, 249.5f)}}) {
        SCOPED_TRACE(c.smoothing ? "smooth" : "plain");
        app.stroke_smoothing_enabled = c.smoothing;
        paint();
        std::vector<ImVec2> line = vertices_of(IM_COL32(55, 110, 220, 255));
        // Four vertices are one quad, so this also shows that the stroke is a single segment in
        // both modes.
        ASSERT_EQ(line.size(), 4u);
        float left = FLT_MAX, right = -FLT_MAX, top = FLT_MAX, bottom = -FLT_MAX;
        for (ImVec2 p : line) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // The line is level, so its width of 9 appears as 4.5 points above and below it.
        expect_near(ImVec2(left, top), ImVec2(c.from.x, c.from.y - 4.5f));
        expect_near(ImVec2(right, bottom), ImVec2(c.to.x, c.to.y + 4.5f));
    }
    app.current_stroke.reset();

    // Lasso: the closing line runs from the last point back to the first, (340, 370) to (160, 130).
    app.lasso_points = std::vector<StrokePoint>{{0.2f, 0.2f, 0.0f, false}, {0.8f, 0.2f, 0.0f, false}, {0.8f, 0.8f, 0.0f, false}};
    paint();
    std::vector<ImVec2> closing = vertices_of(IM_COL32(40, 40, 40, 140));
    ASSERT_EQ(closing.size(), 4u);
    // Halfway between (340, 370) and (160, 130).
    expect_near(centre_of(closing), ImVec2(250, 250));
    std::vector<ImVec2> open = vertices_of(IM_COL32(40, 40, 40, 255));
    ASSERT_FALSE(open.empty());
    float open_left = FLT_MAX, open_top = FLT_MAX;
    for (ImVec2 p : open) {
        open_left = std::min(open_left, p.x);
        open_top = std::min(open_top, p.y);
    }
    EXPECT_NEAR(open_top, 130.0f - 1.0f, 0.05f) << "the 2-point line along the top edge at y = 130";
    EXPECT_GE(open_left, 160.0f - 1.5f);
}

TEST_F(Painting, LassoHeldStillDrawsNoMoreThanItsDistinctPositions) {
    // A square traced 10 points apart, first once per position, then as a slow drag that reports each
    // position twenty times with sub-pixel jitter: both previews draw the same outline.
    std::vector<StrokePoint> traced, held;
    // i / 20 picks the side and i % 20 the place along it: i = 25 gives side 1 and t = 0.25, which
    // is the point (0.8, 0.35).
    for (int i = 0; i <= 80; ++i) {
        const float t = static_cast<float>(i % 20) / 20.0f;
        const int side = i / 20;
        const float x = side == 0 ? 0.2f + 0.6f * t : side == 1 ? 0.8f : side == 2 ? 0.8f - 0.6f * t : 0.2f;
        const float y = side == 0 ? 0.2f : side == 1 ? 0.2f + 0.6f * t : side == 2 ? 0.8f : 0.8f - 0.6f * t;
        traced.push_back({x, y, 0.0f, false});
        // The jitter moves x by at most 0.001, or 0.3 points on this canvas, too little to count
        // as a new position.
        for (int k = 0; k < 20; ++k)
            held.push_back({x + 0.0005f * static_cast<float>(k % 3), y, 0.0f, false});
    }
    app.lasso_points = traced;
    paint();
    const std::vector<ImVec2> outline = vertices_of(IM_COL32(40, 40, 40, 255));
    const std::vector<ImVec2> closing = vertices_of(IM_COL32(40, 40, 40, 140));
    ASSERT_FALSE(outline.empty());
    app.lasso_points = held;
    paint();
    // Compares the number of vertices only, since the jitter may shift them slightly.
    EXPECT_EQ(vertices_of(IM_COL32(40, 40, 40, 255)).size(), outline.size());
    const std::vector<ImVec2> held_closing = vertices_of(IM_COL32(40, 40, 40, 140));
    ASSERT_EQ(held_closing.size(), closing.size());
    // The closing line still runs from the very last point back to the first.
    for (std::size_t i = 0; i < closing.size(); ++i) expect_near(held_closing[i], closing[i], 0.5f);
}

TEST_F(Painting, PreviewDrawsOnlyTheLastPointsAndLightweightModeDrawsItPlain) {
    // 100 points 3 points apart along a row: every plain segment is one quad of four vertices.
    std::vector<StrokePoint> stroke;
    for (int i = 0; i < 100; ++i) stroke.push_back({0.01f * static_cast<float>(i), 0.5f, 0.01f, false});
    app.current_stroke = stroke;
    struct Case {
        bool smoothing, lightweight;
        std::size_t segments;
    };
    const Case cases[] = {
        {false, false, 95},    // the last 96 points
        {false, true, 47},     // the last 48
        {true, true, 47},      // lightweight draws the plain preview even with smoothing on
        {true, false, 4 + 94 * 3}, // smooth: 4 steps for each of 95 short segments, all but the first skip one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "smoothing " << c.smoothing << " lightweight " << c.lightweight);
        app.stroke_smoothing_enabled = c.smoothing;
        app.lightweight_mode = c.lightweight;
        paint();
        // In the smooth case 287 samples make 286 lines: 4 from the first segment, 3 from each of
        // the other 94, and the last point.
        EXPECT_EQ(vertices_of(IM_COL32(0, 0, 0, 255)).size(), 4 * c.segments);
        float left = FLT_MAX;
        for (ImVec2 p : vertices_of(IM_COL32(0, 0, 0, 255))) left = std::min(left, p.x);
        // The x of the oldest point still previewed. Keeping 96 leaves point 4 at 0.04, which is
        // 112 in the plain preview; keeping 48 leaves point 52 at 0.52, which is 256.
        const float first = 0.01f * static_cast<float>(100 - (c.lightweight ? 48 : 96));
        EXPECT_NEAR(left, 100.0f + first * (c.smoothing && !c.lightweight ? 299.0f : 300.0f), 0.05f);
    }
}

TEST_F(Painting, ScrubAndSizeLabels) {
    for (int i = 0; i < 7; ++i) app.frames.push_back(BitmapFrame{std::to_string(i + 1), {}, std::nullopt, std::nullopt});
    app.frame_textures.resize(7);
    // Frames count from 0 here and from 1 in the label, so this reads as 3 of 7.
    app.current_frame = 2;
    struct Case {
        const char* what;
        bool scrub;
        std::uint8_t resize_mode;
        Tool tool;
        ImVec2 pointer;
        const char* text;
    };
    const Case cases[] = {
        {"scrub, pointer off the canvas", true, 2, Tool::Pen, ImVec2(80, 40), "Frame3/7"},
        {"brush size", false, 0, Tool::Pen, ImVec2(250, 250), "Brush12.3px"},
        {"eraser size", false, 1, Tool::Eraser, ImVec2(250, 250), "Eraser7.0px"},
        {"eraser size while the pen acts shows the brush", false, 1, Tool::Pen, ImVec2(250, 250), "Brush12.3px"},
        {"brush size, pointer off the canvas", false, 0, Tool::Pen, ImVec2(80, 40), ""},
        {"nothing going on", false, 2, Tool::Pen, ImVec2(250, 250), ""},
    };
    // Sizes are shown with one decimal, so 12.34 reads as 12.3.
    app.brush_size = 12.34f;
    app.eraser_size = 7.0f;
    for (const Case& c : cases) {
        app.scrub_active = c.scrub;
        app.resize_mode = c.resize_mode;
        app.current_tool = c.tool;
        paint(c.pointer);
        EXPECT_EQ(white_text(), c.text) << c.what;
    }
}

// The expected rectangles fit a box 320 wide and 400 high, both centred on (250, 250). Turned
// once, 800 x 600 counts as 600 x 800 and the height limits it to 300 x 400; unturned, the width
// limits it to 320 x 240.
TEST(ReferenceOverlay, FitsIntoTheCanvasBoxAndCentresOnIt) {
    const CanvasRect canvas{ImVec2(100, 50), ImVec2(400, 450)}; // 300 x 400
    struct Case {
        std::uint32_t w, h;
        std::uint8_t turns;
        CanvasRect rect;
    };
    const Case cases[] = {
        {800, 600, 1, {ImVec2(100, 50), ImVec2(400, 450)}}, // turned upright: covers the canvas exactly
        {600, 600, 0, {ImVec2(90, 90), ImVec2(410, 410)}},  // 320 x 320, overhanging 10 points left and right
        {800, 600, 0, {ImVec2(90, 130), ImVec2(410, 370)}}, // wide: the box width decides
        {800, 0, 0, {ImVec2(90, 249.8f), ImVec2(410, 250.2f)}}, // a height of 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " turns " << int(c.turns));
        CanvasRect r = reference_overlay_rect(canvas, c.w, c.h, c.turns);
        expect_near(r.min, c.rect.min);
        expect_near(r.max, c.rect.max);
    }
}

// Unclamped, 0.01 would give about 3 and 1.0 would give 255, so 13 and 230 show the lower and
// upper limits. 0.5 * 255 = 127.5 rounds up, and a value that is not a number gives 0.
TEST(ReferenceOverlay, TintAlphaIsClampedAndRounded) {
    EXPECT_EQ(reference_overlay_tint_alpha(0.22f), 56);
    EXPECT_EQ(reference_overlay_tint_alpha(0.01f), 13);
    EXPECT_EQ(reference_overlay_tint_alpha(1.0f), 230);
    EXPECT_EQ(reference_overlay_tint_alpha(0.5f), 128);
    EXPECT_EQ(reference_overlay_tint_alpha(std::nanf("")), 0);
}

// One state runs through the whole test. Each step turns a single condition on or off and then
// checks the overlay, so the steps depend on their order.
TEST(ReferenceOverlay, ShownOnlyWhileTheReferenceIsSettled) {
    testing::FakeServices fakes;
    AppState app;
    app.services = fakes.services();
    testing::HeldLoads held;
    held.show(app.shown_reference, fakes.textures, "x|1024");
    EXPECT_FALSE(reference_overlay_visible(app)) << "the overlay is off";
    app.canvas_reference_overlay_enabled = true;
    EXPECT_TRUE(reference_overlay_visible(app));
    testing::run_interval(app.timer, app.now(), 3s);
    EXPECT_FALSE(reference_overlay_visible(app)) << "hidden during the interval";
    app.timer.end_interval(app.now(), true, 30);
    EXPECT_TRUE(reference_overlay_visible(app));
    app.timer.wait_for_build();
    EXPECT_FALSE(reference_overlay_visible(app));
    app.timer.stop_waiting();
    ReferenceSessionTestHook::set_paths(app.session, {"a.jpg"});
    held.start_load(app.shown_reference, "a.jpg|1024");
    EXPECT_FALSE(reference_overlay_visible(app)) << "the next reference is still loading";
    // Dropping the pending load brings the overlay back, because the reference shown earlier was
    // kept all along.
    app.shown_reference.forget_pending();
    EXPECT_TRUE(reference_overlay_visible(app));
    app.shown_reference.clear();
    EXPECT_FALSE(reference_overlay_visible(app));
}

TEST(StrokePreview, SmoothSamplesThroughThreePoints) {
    // A 321 x 401 canvas scales positions by exactly 320 x 400, so points 1/32 apart are 10 points apart.
    const CanvasRect canvas{ImVec2(20, 30), ImVec2(341, 431)};
    std::vector<StrokePoint> points{{0.5f, 0.5f, 0.01f, false},
                                    {0.5f + 1.0f / 32.0f, 0.5f, 0.02f, false},
                                    {0.5f + 2.0f / 32.0f, 0.5f, 0.03f, false}};
    std::vector<PreviewSample> samples = smooth_preview_samples(points, canvas);
    // Samples 0 to 3 are t = 0 to 3/4 of the first segment, 4 to 6 are t = 1/4 to 3/4 of the
    // second, and 7 is the last point.
    ASSERT_EQ(samples.size(), 8u) << "4 steps per segment, the second skips its first, then the last point";
    expect_near(samples.front().pos, ImVec2(20 + 160, 30 + 200));
    expect_near(samples.back().pos, ImVec2(20 + 180, 30 + 200));
    // Sizes scale by the full width of 321, unlike positions, which scale by 320.
    EXPECT_NEAR(samples.front().size, 0.01f * 321, 1e-3f);
    // t = 1/4 along the first segment (its P0 is its own start) and along the second (its P3 its own end).
    EXPECT_NEAR(samples[1].pos.x, 20 + 161.796875f, 1e-3f);
    EXPECT_NEAR(samples[4].pos.x, 20 + 172.734375f, 1e-3f);
    // The size runs in a straight line between the points: 0.02 + 0.01 / 4 = 0.0225.
    EXPECT_NEAR(samples[4].size, 0.0225f * 321, 1e-3f);
    // Strictly rising, so no position is sampled twice where the segments meet.
    for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_GT(samples[i].pos.x, samples[i - 1].pos.x);

    std::vector<StrokePoint> two{{0.0f, 0.0f, 0.01f, false}, {1.0f, 1.0f, 0.01f, true}};
    std::vector<PreviewSample> line = smooth_preview_samples(two, canvas);
    ASSERT_EQ(line.size(), 2u) << "two points are one segment";
    expect_near(line[1].pos, ImVec2(340, 430));
    EXPECT_TRUE(line[1].break_);
}

TEST(StrokePreview, LongSegmentsGetMoreSteps) {
    const CanvasRect canvas{ImVec2(0, 0), ImVec2(301, 401)};
    // 100 points between the first two points: ceil(100 / 2.5) = 40 steps, then 4 for a short last one.
    std::vector<StrokePoint> points{{0.0f, 0.0f, 0.01f, false}, {1.0f / 3.0f, 0.0f, 0.01f, false},
                                    {1.0f / 3.0f + 0.001f, 0.0f, 0.01f, false}};
    // 40 samples from the first segment, 3 from the second because its first is skipped, and the
    // last point.
    EXPECT_EQ(smooth_preview_samples(points, canvas).size(), 40u + 3u + 1u);
}

TEST(Countdown, WholeSecondsPlusTheFraction) {
    Instant now{};
    EXPECT_FLOAT_EQ(seconds_until(now + 2340ms, now), 2.34f);
    // Without the limit this would be -0.005 seconds.
    EXPECT_EQ(seconds_until(now, now + 5ms), 0.0f) << "a passed deadline counts as zero";
    EXPECT_FLOAT_EQ(seconds_until(now + 30s, now), 30.0f);
}

// The Painting tests find strokes by these same ink colours, so a change here concerns them too.
// The onion tints grow fainter as the second argument rises: their alpha is 90, 60 and 40 for 1, 2
// and 3.
TEST(Colours, InksAndOnionTints) {
    EXPECT_EQ(ink_colour(InkColor::Black), IM_COL32(0, 0, 0, 255));
    EXPECT_EQ(ink_colour(InkColor::Red), IM_COL32(220, 50, 47, 255));
    EXPECT_EQ(ink_colour(InkColor::Blue), IM_COL32(55, 110, 220, 255));
    EXPECT_EQ(onion_tint(true, 1), IM_COL32(50, 120, 255, 90));
    EXPECT_EQ(onion_tint(true, 3), IM_COL32(140, 210, 255, 40));
    EXPECT_EQ(onion_tint(false, 2), IM_COL32(255, 150, 80, 60));
}

} // namespace
} // namespace tindrel
