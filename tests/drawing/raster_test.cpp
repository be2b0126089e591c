/*
 * Checks the drawing code down to single pixel values, from the brush masks up to the rectangles
 * that bound a change. Masks are looked up by diameter, stamp_dab lays one on a layer, stroke_dabs
 * gives the dabs of a line and stamp_stroke paints a line. Several tests take their expected ink
 * from brush_stamps(), so they rely on the mask tests to pin the masks themselves. Many cases
 * paint a fresh layer and compare inked(), which lists its non-zero pixels; the erase, frame and
 * colour-layer tests work on an AppState instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "drawing/app_fixture.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "shell/app_state.h"
#include "support/harness.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using Mask = std::vector<std::vector<int>>;

// Unfolds the mask into rows, so it can be compared with a nested list written the way the mask
// looks.
Mask rows_of(const BrushStamp& stamp) {
    Mask rows(stamp.height, std::vector<int>(stamp.width));
    for (std::uint32_t y = 0; y < stamp.height; ++y)
        for (std::uint32_t x = 0; x < stamp.width; ++x) rows[y][x] = stamp.at(x, y);
    return rows;
}

// Pixels of the layer that are not zero, as (x, y, value).
struct Ink {
    std::uint32_t x, y;
    int value;
    bool operator==(const Ink&) const = default;
};
// Scans row by row, left to right within a row. Expected lists have to be in that order too, since
// vectors compare element by element.
std::vector<Ink> inked(const BitmapLayer& layer) {
    std::vector<Ink> out;
    for (std::uint32_t y = 0; y < layer.height; ++y)
        for (std::uint32_t x = 0; x < layer.width; ++x)
            if (layer.at(x, y) != 0) out.push_back({x, y, layer.at(x, y)});
    return out;
}

// --- Brush masks ---

TEST(BrushStamps, TellingMasks) {
    // The set is indexed by diameter from 0 to 96, hence 97 masks. The expected values fit 255 ×
    // (d/2 + 0.5 − distance of the pixel centre from the mask centre), held to 0..255 and rounded:
    // a corner of d = 3 is 1.414 away, giving 0.586 × 255 = 149, and a pixel of d = 2 is 0.707
    // away, giving 202. Diameter 0 still gets one full pixel.
    BrushStampSet stamps = build_brush_stamps(96);
    ASSERT_EQ(stamps.size(), 97u);
    EXPECT_EQ(rows_of(stamps[0]), (Mask{{255}}));
    EXPECT_EQ(rows_of(stamps[1]), (Mask{{255}}));
    EXPECT_EQ(rows_of(stamps[2]), (Mask{{202, 202}, {202, 202}}));
    EXPECT_EQ(rows_of(stamps[3]), (Mask{{149, 255, 149}, {255, 255, 255}, {149, 255, 149}}));
    EXPECT_EQ(rows_of(stamps[4]),
              (Mask{{97, 234, 234, 97}, {234, 255, 255, 234}, {234, 255, 255, 234}, {97, 234, 234, 97}}));
    EXPECT_EQ(rows_of(stamps[5]), (Mask{{44, 195, 255, 195, 44},
                                        {195, 255, 255, 255, 195},
                                        {255, 255, 255, 255, 255},
                                        {195, 255, 255, 255, 195},
                                        {44, 195, 255, 195, 44}}));
    const BrushStamp& big = stamps[96];
    EXPECT_EQ(big.at(0, 0), 0);
    EXPECT_EQ(big.at(95, 0), 0);
    EXPECT_EQ(big.at(0, 95), 0);
    EXPECT_EQ(big.at(95, 95), 0);
    // An even mask has its middle between two pixels, so rows 47 and 48 are alike. Their end
    // pixels lie 47.503 from the centre, 0.997 of full, which gives 254.
    for (std::uint32_t y : {47u, 48u}) {
        EXPECT_EQ(big.at(0, y), 254);
        EXPECT_EQ(big.at(95, y), 254);
        EXPECT_EQ(big.at(48, y), 255);
    }
}

TEST(BrushStamps, EveryMaskIsASymmetricDiscOfItsSize) {
    BrushStampSet stamps = build_brush_stamps(96);
    for (std::uint32_t d = 1; d <= 96; ++d) {
        const BrushStamp& s = stamps[d];
        ASSERT_EQ(s.width, d);
        ASSERT_EQ(s.height, d);
        ASSERT_EQ(s.pixels.size(), std::size_t{d} * d);
        for (std::uint32_t y = 0; y < d; ++y)
            for (std::uint32_t x = 0; x < d; ++x) {
                ASSERT_EQ(s.at(x, y), s.at(d - 1 - x, y)) << d;
                ASSERT_EQ(s.at(x, y), s.at(x, d - 1 - y)) << d;
                ASSERT_EQ(s.at(x, y), s.at(y, x)) << d;
            }
        // Solid in the middle (d = 2 has no pixel centre inside the solid core).
        if (d != 2) {
            EXPECT_EQ(s.at(d / 2, d / 2), 255) << d;
        }
    }
    // The argument is the largest diameter, and index 0 counts too, so n gives n + 1 masks.
    EXPECT_EQ(build_brush_stamps(0).size(), 1u);
    EXPECT_EQ(build_brush_stamps(3).size(), 4u);
}

TEST(BrushStamps, SharedSetIsBuiltOnceForAllThreads) {
    std::vector<const BrushStampSet*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so no lock is needed; the
    // joins come before the first read.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &brush_stamps(); });
    for (auto& t : threads) t.join();
    for (const BrushStampSet* s : seen) EXPECT_EQ(s, seen[0]);
    ASSERT_EQ(seen[0]->size(), 97u);
    EXPECT_EQ(rows_of((*seen[0])[3]), rows_of(build_brush_stamps(3)[3]));
}

// --- Dabs ---

TEST(StampDab, SmallDiametersStampOneFullPixelAtTheRoundedCentre) {
    struct Case {
        float cx, cy, diameter;
        std::uint32_t x, y;
    };
    // A diameter that rounds to 0 or 1 gives one full pixel, and so do −3 and NaN. The centre
    // rounds with halves going up: 10.5 lands on 11, 19.5 on 20 and 10.49 on 10.
    for (const Case& c : {Case{10.0f, 20.0f, 0.2f, 10, 20}, Case{10.5f, 20.5f, 1.4f, 11, 21},
                          Case{10.49f, 19.5f, 1.4f, 10, 20}, Case{7.0f, 7.0f, -3.0f, 7, 7},
                          Case{7.0f, 7.0f, NAN, 7, 7}}) {
        BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        stamp_dab(layer, c.cx, c.cy, c.diameter, true, brush_stamps());
        EXPECT_EQ(inked(layer), (std::vector<Ink>{{c.x, c.y, 255}})) << c.cx << "," << c.cy << " d " << c.diameter;
    }
}

TEST(StampDab, MaskIsChosenByRoundedDiameterAndEvenMasksSitUpLeft) {
    struct Case {
        float diameter;
        std::uint32_t size;
    };
    for (const Case& c : {Case{1.5f, 2}, Case{2.0f, 2}, Case{2.49f, 2}, Case{2.5f, 3}, Case{21.6f, 22},
                          Case{95.5f, 96}, Case{500.0f, 96}}) {
        BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        stamp_dab(layer, 300.0f, 400.0f, c.diameter, true, brush_stamps());
        const BrushStamp& mask = brush_stamps()[c.size];
        // Integer division puts the spare column of an even mask on the left: size 22 covers 289
        // to 310, eleven columns before the centre and ten after, while size 3 covers 299 to 301.
        std::uint32_t x0 = 300 - c.size / 2;
        std::uint32_t y0 = 400 - c.size / 2;
        std::vector<Ink> expected;
        for (std::uint32_t y = 0; y < c.size; ++y)
            for (std::uint32_t x = 0; x < c.size; ++x)
                if (mask.at(x, y) != 0) expected.push_back({x0 + x, y0 + y, mask.at(x, y)});
        EXPECT_EQ(inked(layer), expected) << c.diameter;
    }
}

TEST(StampDab, InkTakesTheMaximumAndEraseScalesByTheMask) {
    struct Case {
        std::uint8_t target, mask;
        bool ink;
        std::uint8_t expected;
    };
    // Erasing multiplies by (255 − mask) / 255 and rounds to nearest: 200 × 127 / 255 = 99.6
    // becomes 100, 3 becomes 1 and 1 becomes 0.
    const Case cases[] = {
        {240, 149, true, 240}, {100, 149, true, 149}, {0, 255, true, 255},   // ink: max
        {240, 255, false, 0},  {200, 128, false, 100}, {255, 128, false, 127}, // erase: × (1 − m/255)
        {255, 1, false, 254},  {3, 128, false, 1},     {1, 128, false, 0},
        {255, 127, false, 128}, {0, 200, false, 0},
    };
    for (const Case& c : cases) {
        // Diameter 1 picks index 1, the mask under test. Index 0 holds a full mask, so picking the
        // wrong entry would show wherever the tested mask gives another result.
        BrushStampSet stamps{BrushStamp{1, 1, {255}}, BrushStamp{1, 1, {c.mask}}};
        BitmapLayer layer = BitmapLayer::zeros(4, 4);
        layer.at(2, 1) = c.target;
        stamp_dab(layer, 2.0f, 1.0f, 1.0f, c.ink, stamps);
        EXPECT_EQ(layer.at(2, 1), c.expected) << int(c.target) << (c.ink ? " ink " : " erase ") << int(c.mask);
    }
}

TEST(StampDab, EraseLeavesPixelsUnderZeroMaskAlone) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    // A blank layer reads zeros it shares with others; the non-const data() gives it bytes of its
    // own before memset writes to them.
    std::memset(layer.pixels.data(), 200, layer.pixels.size());
    stamp_dab(layer, 100.0f, 100.0f, 96.0f, false, brush_stamps());
    // The mask's corners are 0, so the corners of its square keep their ink.
    EXPECT_EQ(layer.at(100 - 48, 100 - 48), 200);
    EXPECT_EQ(layer.at(100, 100), 0);
}

TEST(StampDab, DabsOverTheEdgeTouchOnlyPixelsInsideTheLayer) {
    struct Case {
        float cx, cy;
    };
    const BrushStamp& mask = brush_stamps()[10];
    // Columns −8 to 1 for a centre at −3 leave two inside; 1082 covers 1077 to 1086 and leaves
    // three; −4.4 rounds to −4, covers rows −9 to 0 and leaves one.
    for (const Case& c : {Case{-3.0f, -3.0f}, Case{1082.0f, 1443.0f}, Case{-3.0f, 1443.0f}, Case{540.0f, -4.4f}}) {
        BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        stamp_dab(layer, c.cx, c.cy, 10.0f, true, brush_stamps());
        long x0 = std::lround(c.cx) - 5;
        long y0 = std::lround(c.cy) - 5;
        std::vector<Ink> expected;
        // Signed arithmetic, since x0 and y0 can be negative; the loops are cut to the layer and x
        // − x0 gives the mask column for what remains.
        for (long y = std::max(0L, y0); y < std::min(1440L, y0 + 10); ++y)
            for (long x = std::max(0L, x0); x < std::min(1080L, x0 + 10); ++x)
                if (int m = mask.at(x - x0, y - y0)) expected.push_back({std::uint32_t(x), std::uint32_t(y), m});
        // Guards against a case that checks nothing: near a mask corner the visible part could be
        // all zeros.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(inked(layer), expected) << c.cx << "," << c.cy;
    }
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    // At −60 a 96-pixel mask reaches from −108 to −13, just off the layer. The huge and infinite
    // centres must not be turned into integers unchecked, because converting a float outside the
    // integer's range has no defined result.
    for (float far : {-60.0f, 1e9f, -1e9f, INFINITY})
        stamp_dab(layer, far, far, 96.0f, true, brush_stamps());
    EXPECT_TRUE(inked(layer).empty());
}

TEST(StampSingleDab, MapsTheNormalisedPointToPixels) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    // Coordinates scale by width − 1 and height − 1, so 1.0 is the last pixel and not one past it,
    // while the size scales by the full 1080.
    stamp_single_dab(layer, StrokePoint{1.0f, 1.0f, 3.0f / 1080.0f, false});
    // Centre (1079, 1439), the 3-pixel mask cut by the right and bottom edges.
    EXPECT_EQ(inked(layer), (std::vector<Ink>{{1078, 1438, 149}, {1079, 1438, 255}, {1078, 1439, 255},
                                              {1079, 1439, 255}}));
}

// --- Strokes ---

TEST(StampStroke, AcrossTheCanvasStamps541DabsTwoPixelsApart) {
    std::vector<StrokePoint> line{{0.0f, 0.5f, 0.02f, false}, {1.0f, 0.5f, 0.02f, false}};
    std::vector<StrokeDab> dabs = stroke_dabs(line);
    // Diameter 21.6 gives the widest spacing, 2 pixels. 1079 / 2 = 539.5 rounds up to 540 steps,
    // and both ends get a dab, so 541; the step is then a little under 2.
    ASSERT_EQ(dabs.size(), 541u);
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        EXPECT_FLOAT_EQ(dabs[i].diameter, 21.6f);
        EXPECT_EQ(dabs[i].cy, 719.5f);
        // Compared exactly, so the order of the float operations matters: the fraction along the
        // line first, then the scaling.
        EXPECT_EQ(dabs[i].cx, 1079.0f * (static_cast<float>(i) / 540.0f));
    }
    EXPECT_EQ(dabs.front().cx, 0.0f);
    EXPECT_EQ(dabs.back().cx, 1079.0f);

    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    stamp_stroke(layer, line);
    // 22-pixel mask centred on row round(719.5) = 720: rows 709..730.
    for (std::uint32_t x = 0; x < CANVAS_WIDTH; ++x) {
        ASSERT_EQ(layer.at(x, 720), 255) << x;
        ASSERT_EQ(layer.at(x, 708), 0) << x;
        ASSERT_EQ(layer.at(x, 731), 0) << x;
    }
    EXPECT_NE(layer.at(540, 709), 0);
    EXPECT_NE(layer.at(540, 730), 0);
}

TEST(StampStroke, DabCountsAndSegments) {
    struct Case {
        const char* what;
        std::vector<StrokePoint> points;
        std::size_t dabs;
    };
    // One pixel along x in normalised units. Ten of them at the smallest spacing, 0.5, make 20
    // steps and 21 dabs; two such segments make 42 because each stamps the point they share.
    const float px = 1.0f / 1079.0f;
    // A break belongs to the point that ends the skipped segment: the second point carries it, and
    // the two points at 0.5 then make one step and 2 dabs.
    const Case cases[] = {
        {"no points", {}, 0},
        {"one point", {{0.5f, 0.5f, 0.01f, false}}, 0},
        {"same point twice: one step, both ends", {{0.5f, 0.5f, 0.01f, false}, {0.5f, 0.5f, 0.01f, false}}, 2},
        {"thin: spacing 0.5 over 10 px", {{0.0f, 0.0f, 0.0f, false}, {10 * px, 0.0f, 0.0f, false}}, 21},
        {"break skips its segment",
         {{0.1f, 0.1f, 0.01f, false}, {0.5f, 0.1f, 0.01f, true}, {0.5f, 0.1f, 0.01f, false}},
         2},
        {"two segments share their point", {{0.0f, 0.0f, 0.0f, false}, {10 * px, 0.0f, 0.0f, false},
                                            {20 * px, 0.0f, 0.0f, false}},
         42},
    };
    for (const Case& c : cases) EXPECT_EQ(stroke_dabs(c.points).size(), c.dabs) << c.what;
}

TEST(StampStroke, SegmentDiameterIsTheMeanOfItsEnds) {
    // 4 and 12 pixels average to 8: spacing min(2, 1.6) = 1.6, over 100 pixels 63 steps.
    std::vector<StrokePoint> line{{0.0f, 0.0f, 4.0f / 1080.0f, false}, {100.0f / 1079.0f, 0.0f, 12.0f / 1080.0f, false}};
    std::vector<StrokeDab> dabs = stroke_dabs(line);
    ASSERT_EQ(dabs.size(), 64u);
    for (const StrokeDab& d : dabs) EXPECT_FLOAT_EQ(d.diameter, 8.0f);
}

// Stroke painting works on segments, so a lone point paints nothing; a dot has to come from
// stamp_single_dab.
TEST(StampStroke, OnePointOrBrokenSegmentsLeaveTheLayerUntouched) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    stamp_stroke(layer, {{0.5f, 0.5f, 0.05f, false}});
    stamp_stroke(layer, {{0.2f, 0.5f, 0.05f, false}, {0.8f, 0.5f, 0.05f, true}});
    EXPECT_TRUE(inked(layer).empty());
}

// --- Erasing on the current frame ---

using testing::AppFixture;
using testing::full_layer;

TEST(EraseDab, ErasesEveryLayerOfTheCurrentFrameWhateverTheInk) {
    AppFixture f(2);
    AppState& app = f.app;
    app.red_layer_enabled = app.blue_layer_enabled = true;
    // Red is the active ink, so black and blue changing too shows that erasing ignores the choice.
    app.active_ink_color = InkColor::Red;
    app.current_frame = 1;
    for (BitmapFrame& frame : app.frames) {
        frame.black = full_layer(255);
        frame.red = full_layer(200);
        frame.blue = full_layer(100);
    }
    erase_dab(app, StrokePoint{0.5f, 0.5f, 10.0f / 1080.0f, false});
    const BitmapFrame& current = app.frames[1];
    // Centre (round(539.5), round(719.5)) = (540, 720); the 10-pixel mask spans columns 535..544.
    for (const BitmapLayer* layer : {&current.black, &*current.red, &*current.blue}) {
        EXPECT_EQ(layer->at(540, 720), 0);
        EXPECT_EQ(layer->at(535, 720), layer->at(544, 720));
        // Column 545 is the first one outside the mask; comparing it with a far corner works for
        // each of the three fills.
        EXPECT_EQ(layer->at(545, 720), layer->at(0, 0));
        EXPECT_NE(layer->at(0, 0), 0);
    }
    // The other frame keeps its ink.
    EXPECT_EQ(app.frames[0].black.at(540, 720), 255);
    EXPECT_EQ(app.frames[0].red->at(540, 720), 200);
}

TEST(EraseDab, MissingColourLayersStayMissing) {
    AppFixture f;
    f.app.frames[0].black = full_layer(255);
    f.app.red_layer_enabled = true;
    // Size 0 clears one pixel at full strength, so (0, 0) goes to 0 and its neighbour keeps 255.
    // The red switch is on without a layer behind it, and erasing must not create one.
    erase_dab(f.app, StrokePoint{0.0f, 0.0f, 0.0f, false});
    EXPECT_EQ(f.app.frames[0].black.at(0, 0), 0);
    EXPECT_EQ(f.app.frames[0].black.at(1, 0), 255);
    EXPECT_FALSE(f.app.frames[0].red);
    EXPECT_FALSE(f.app.frames[0].blue);
}

// --- Frames and ink layers ---

TEST(Frames, NewFrameIsNamedByItsNumberWithAZeroedBlackLayerOnly) {
    BitmapFrame frame = new_bitmap_frame(7);
    EXPECT_EQ(frame.name, "7");
    EXPECT_EQ(frame.black.width, 1080u);
    EXPECT_EQ(frame.black.height, 1440u);
    ASSERT_EQ(frame.black.pixels.size(), 1080u * 1440u);
    EXPECT_TRUE(std::all_of(frame.black.pixels.begin(), frame.black.pixels.end(), [](auto v) { return v == 0; }));
    EXPECT_FALSE(frame.red);
    EXPECT_FALSE(frame.blue);
    // The largest unsigned 64-bit number is printed as it is; a signed type or a number plus one
    // would turn it into something else.
    EXPECT_EQ(new_bitmap_frame(18446744073709551615ull).name, "18446744073709551615");
}

TEST(Frames, AddFrameAppendsWithTheEnabledLayersAndMakesItCurrent) {
    AppFixture f(2);
    AppState& app = f.app;
    app.red_layer_enabled = true;
    app.current_frame = 0;
    add_frame(app);
    ASSERT_EQ(app.frames.size(), 3u);
    const BitmapFrame& added = app.frames[2];
    EXPECT_EQ(added.name, "3");
    ASSERT_TRUE(added.red);
    EXPECT_EQ(added.red->pixels.size(), 1080u * 1440u);
    EXPECT_TRUE(std::all_of(added.red->pixels.begin(), added.red->pixels.end(), [](auto v) { return v == 0; }));
    EXPECT_FALSE(added.blue);
    EXPECT_EQ(app.current_frame, 2u);
    EXPECT_EQ(app.status_message, "Added frame 3.");
    // One slot per frame: the new one starts dirty and without a texture, and the first isn't
    // marked along with it.
    ASSERT_EQ(app.frame_textures.size(), 3u);
    EXPECT_TRUE(app.frame_textures[2].dirty);
    EXPECT_FALSE(app.frame_textures[2].texture);
    EXPECT_FALSE(app.frame_textures[0].dirty);
    // The new current frame shows at once.
    EXPECT_EQ(f.fakes.repaint.requests, (std::vector<Millis>{Millis(0)}));
    // No reference list: the position is left alone.
    EXPECT_EQ(app.session.reference_position(), 0u);
}

TEST(Frames, AddFrameNamesByCountAndSpeaksTheLanguage) {
    AppFixture f(1);
    f.app.language = Language::Japanese;
    f.app.blue_layer_enabled = true;
    f.app.frames[0].name = "41"; // names are never renumbered; the new one counts frames
    f.app.current_stroke = std::vector<StrokePoint>{{0.1f, 0.1f, 0.01f, false}};
    add_frame(f.app);
    EXPECT_EQ(f.app.frames[1].name, "2");
    EXPECT_TRUE(f.app.frames[1].blue);
    EXPECT_FALSE(f.app.frames[1].red);
    EXPECT_EQ(f.app.status_message, "フレーム 2 を追加しました。");
    // A stroke in progress is not touched.
    ASSERT_TRUE(f.app.current_stroke);
    EXPECT_EQ(f.app.current_stroke->size(), 1u);
}

TEST(Frames, AddFramePairsTheReferenceWithTheNewFrame) {
    struct Case {
        std::size_t order_length, frames;
        std::uint64_t position_before, position_after;
        bool selected; // select_reference resets the zoom
    };
    // The new frame's index equals the old count, and the position is the smaller of that and the
    // last reference: with 5 references, 9 frames give min(4, 9) = 4 and 2 frames give 2.
    const Case cases[] = {
        {5, 9, 0, 4, true},  // min(5 − 1, 9)
        {5, 9, 4, 4, false}, // already current: not selected again
        {5, 2, 0, 2, true},  // new frame index 2
        {5, 2, 2, 2, false},
        {1, 3, 0, 0, false},
        {0, 3, 0, 0, false}, // no order: nothing
    };
    for (const Case& c : cases) {
        AppFixture f(c.frames);
        AppState& app = f.app;
        ReferenceSessionTestHook::set_order(app.session, std::vector<std::uint64_t>(c.order_length));
        ReferenceSessionTestHook::set_position(app.session, c.position_before);
        app.reference_zoom = 2.0f;
        add_frame(app);
        EXPECT_EQ(app.session.reference_position(), c.position_after) << c.order_length << "/" << c.frames;
        // The zoom of 2.0 bears witness: where the position is already right it must survive, so
        // selecting the same reference again would show.
        if (!c.selected) {
            EXPECT_EQ(app.reference_zoom, 2.0f) << c.order_length << "/" << c.frames;
        }
        EXPECT_EQ(app.status_message, "Added frame " + std::to_string(c.frames + 1) + ".");
    }
}

TEST(Frames, EnableColourLayerStartsEveryFrameEmptyOnce) {
    for (InkColor colour : {InkColor::Red, InkColor::Blue}) {
        auto enabled = [colour](AppState& a) -> bool& {
            return colour == InkColor::Red ? a.red_layer_enabled : a.blue_layer_enabled;
        };
        auto layer = [colour](BitmapFrame& fr) -> std::optional<BitmapLayer>& {
            return colour == InkColor::Red ? fr.red : fr.blue;
        };
        auto enable = [colour](AppState& a) { colour == InkColor::Red ? enable_red_layer(a) : enable_blue_layer(a); };

        AppFixture f(3);
        AppState& app = f.app;
        app.current_frame = 1;
        layer(app.frames[0]) = full_layer(77); // left over: its ink goes
        enable(app);
        EXPECT_TRUE(enabled(app));
        // Empty on every frame; the layer itself is made by the first ink that goes into it.
        for (BitmapFrame& frame : app.frames)
            EXPECT_TRUE(!layer(frame) || inked(*layer(frame)).empty());
        for (const FrameTextureSlot& slot : app.frame_textures) EXPECT_TRUE(slot.dirty);
        EXPECT_EQ(f.fakes.repaint.requests, (std::vector<Millis>{Millis(0)}));

        // Already on: no change at all.
        layer(app.frames[2]) = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        layer(app.frames[2])->at(5, 5) = 99;
        // Flags are lowered by hand, so a second enable that marked a frame would raise one; the
        // request count staying at 1 shows the same for repaints.
        for (FrameTextureSlot& slot : app.frame_textures) slot.dirty = false;
        enable(app);
        EXPECT_EQ(layer(app.frames[2])->at(5, 5), 99);
        for (const FrameTextureSlot& slot : app.frame_textures) EXPECT_FALSE(slot.dirty);
        EXPECT_EQ(f.fakes.repaint.requests.size(), 1u);
        // The other colour is untouched.
        EXPECT_FALSE(colour == InkColor::Red ? app.frames[0].blue : app.frames[0].red);
    }
}

TEST(Frames, ActiveInkLayerFollowsColourAndSwitch) {
    struct Case {
        InkColor ink;
        bool red_on, blue_on;
        const char* expected; // "black", "red", "blue"
    };
    const Case cases[] = {
        {InkColor::Black, true, true, "black"}, {InkColor::Red, false, true, "black"},
        {InkColor::Red, true, false, "red"},    {InkColor::Blue, true, false, "black"},
        {InkColor::Blue, false, true, "blue"},
    };
    for (const Case& c : cases) {
        AppFixture f(2);
        AppState& app = f.app;
        app.current_frame = 1;
        app.active_ink_color = c.ink;
        app.red_layer_enabled = c.red_on;
        app.blue_layer_enabled = c.blue_on;
        BitmapLayer& layer = active_ink_layer(app);
        BitmapFrame& frame = app.frames[1];
        // Tells the layers apart by address, so a returned copy would come out as "other". Each
        // optional is tested before it's dereferenced, because a colour layer may be absent.
        std::string got = &layer == &frame.black ? "black"
                          : frame.red && &layer == &*frame.red   ? "red"
                          : frame.blue && &layer == &*frame.blue ? "blue"
                                                                  : "other";
        EXPECT_EQ(got, c.expected) << int(c.ink) << c.red_on << c.blue_on;
        EXPECT_EQ(layer.pixels.size(), 1080u * 1440u);
        // Only the layer asked for is made, and only on the current frame.
        EXPECT_EQ(bool(frame.red), got == "red");
        EXPECT_EQ(bool(frame.blue), got == "blue");
        EXPECT_FALSE(app.frames[0].red || app.frames[0].blue);
    }
    // An existing layer is returned as it is.
    AppFixture f;
    f.app.red_layer_enabled = true;
    f.app.active_ink_color = InkColor::Red;
    f.app.frames[0].red = full_layer(9);
    EXPECT_EQ(active_ink_layer(f.app).at(3, 3), 9);
}

// --- Lasso ---

TEST(LassoFill, FewerThanThreePointsChangeNothing) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    lasso_fill(layer, {});
    lasso_fill(layer, {{0.1f, 0.1f, 0.0f, false}, {0.9f, 0.9f, 0.0f, false}});
    EXPECT_TRUE(inked(layer).empty());
}

// Columns c with xa <= c <= xb for the two crossings of the row's centre line, worked out in doubles.
void expect_triangle_rows(const BitmapLayer& layer, double ax, double ay, double bx, double by, double cx,
                          double cy) {
    const double xs[] = {ax, bx, cx, ax};
    const double ys[] = {ay, by, cy, ay};
    for (std::uint32_t r = 0; r < CANVAS_HEIGHT; ++r) {
        double yc = r + 0.5;
        std::vector<double> hits;
        for (int k = 0; k < 3; ++k) {
            double y0 = ys[k], y1 = ys[k + 1];
            // Half-open ranges: a vertex lying on the centre line isn't counted for both edges
            // passing through it, and a flat edge matches neither test, which also keeps y1 − y0
            // from being zero in the division.
            if ((yc >= y0 && yc < y1) || (yc < y0 && yc >= y1))
                hits.push_back(xs[k] + (xs[k + 1] - xs[k]) * (yc - y0) / (y1 - y0));
        }
        std::sort(hits.begin(), hits.end());
        for (std::uint32_t x = 0; x < CANVAS_WIDTH; ++x) {
            // Both ends are inclusive. In row 360 of the first triangle the centre line is 360.5
            // and the crossings are 269.75 and 808.69, so columns 270 to 808 are filled.
            bool inside = hits.size() == 2 && x >= hits[0] && x <= hits[1];
            ASSERT_EQ(layer.at(x, r), inside ? 255 : 0) << "row " << r << " column " << x;
        }
    }
}

TEST(LassoFill, TriangleFillsWholeColumnsBetweenTheCrossingsWithoutPartialValues) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    // Vertices at (269.75, 359.75), (809.25, 359.75), (269.75, 1079.25) in pixels.
    lasso_fill(layer, {{0.25f, 0.25f, 0.0f, false}, {0.75f, 0.25f, 0.0f, false}, {0.25f, 0.75f, 0.0f, false}});
    expect_triangle_rows(layer, 269.75, 359.75, 809.25, 359.75, 269.75, 1079.25);
    EXPECT_EQ(layer.at(270, 360), 255);
    EXPECT_EQ(layer.at(269, 360), 0);
    EXPECT_EQ(layer.at(270, 359), 0);

    BitmapLayer corner = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    lasso_fill(corner, {{0.0f, 0.0f, 0.0f, false}, {1.0f, 1.0f, 0.0f, false}, {0.0f, 1.0f, 0.0f, false}});
    // Row 1439 stays empty: its centre line, 1439.5, lies below the lowest vertex at 1439.
    expect_triangle_rows(corner, 0, 0, 1079, 1439, 0, 1439);
}

TEST(LassoFill, EvenOddLeavesTheMiddleOfAStarEmpty) {
    std::vector<StrokePoint> star;
    for (int i = 0; i < 5; ++i) {
        float a = (static_cast<float>(i) * 4.0f / 5.0f - 0.5f) * 3.14159265f; // every second tip of a pentagon
        star.push_back({0.5f + 0.4f * std::cos(a), 0.5f + 0.3f * std::sin(a), 0.0f, false});
    }
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    lasso_fill(layer, star);
    EXPECT_EQ(layer.at(540, 720), 0);                                 // the inner pentagon crosses twice
    EXPECT_EQ(layer.at(540, std::uint32_t(0.5f * 1439 - 0.25f * 1439)), 255); // inside the top tip
    EXPECT_TRUE(std::all_of(layer.pixels.begin(), layer.pixels.end(), [](auto v) { return v == 0 || v == 255; }));
}

TEST(LassoFill, ClipsToTheCanvasAndPaintsNothingBesideIt) {
    // Half off the left edge: columns from 0.
    BitmapLayer half = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    lasso_fill(half, {{-0.5f, 0.1f, 0.0f, false}, {0.5f, 0.1f, 0.0f, false}, {0.5f, 0.2f, 0.0f, false},
                      {-0.5f, 0.2f, 0.0f, false}});
    // Row 200 lies between 0.1 × 1439 = 143.9 and 287.8. The right side is at 539.5, so 539 is the
    // last column filled.
    std::uint32_t row = 200;
    EXPECT_EQ(half.at(0, row), 255);
    EXPECT_EQ(half.at(539, row), 255);
    EXPECT_EQ(half.at(540, row), 0);

    // Wholly beside the canvas, or above and below it: no ink in the border rows and columns.
    for (auto shape : {std::vector<StrokePoint>{{-0.5f, 0.1f, 0.0f, false}, {-0.1f, 0.1f, 0.0f, false},
                                                {-0.1f, 0.9f, 0.0f, false}},
                       std::vector<StrokePoint>{{1.2f, 0.1f, 0.0f, false}, {1.5f, 0.1f, 0.0f, false},
                                                {1.5f, 0.9f, 0.0f, false}},
                       std::vector<StrokePoint>{{0.1f, -0.5f, 0.0f, false}, {0.9f, -0.5f, 0.0f, false},
                                                {0.9f, -0.1f, 0.0f, false}},
                       std::vector<StrokePoint>{{0.1f, 1.5f, 0.0f, false}, {0.9f, 1.5f, 0.0f, false},
                                                {0.9f, 1.1f, 0.0f, false}}}) {
        BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
        lasso_fill(layer, shape);
        // Merely holding the crossings within 0..1079 would leave a line along column 0 or 1079,
        // so a span that lies outside has to be dropped.
        EXPECT_TRUE(inked(layer).empty()) << shape[0].x << "," << shape[0].y;
    }
}

// --- Flood fill ---

BitmapLayer square_ring(std::uint8_t ring_value) {
    // A ring of the given value around columns 100..199 and rows 100..199.
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    // The ring is 102 pixels on a side and one thick, 4 × 102 − 4 = 404 pixels, around a hole of
    // 100 × 100.
    for (std::uint32_t i = 99; i <= 200; ++i) {
        layer.at(i, 99) = layer.at(i, 200) = ring_value;
        layer.at(99, i) = layer.at(200, i) = ring_value;
    }
    return layer;
}

std::size_t count_value(const BitmapLayer& layer, std::uint8_t v) {
    return static_cast<std::size_t>(std::count(layer.pixels.begin(), layer.pixels.end(), v));
}

TEST(FloodFill, SeedAboveTheThresholdOrOutsideChangesNothing) {
    BitmapLayer layer = square_ring(255);
    layer.at(150, 150) = 24;
    layer.at(98, 98) = 13; // would be raised by an edge pass
    const BitmapLayer before = layer;
    flood_fill(layer, 150, 150);
    flood_fill(layer, 1080, 0);
    flood_fill(layer, 0, 1440);
    // 4,000,000,000 doesn't fit in a signed 32-bit integer, so a bounds check done after such a
    // conversion would see a negative number.
    flood_fill(layer, 4000000000u, 4000000000u);
    EXPECT_EQ(layer.pixels, before.pixels);
}

TEST(FloodFill, InsideARingFillsUpToTheRing) {
    for (std::uint8_t ring : {std::uint8_t{24}, std::uint8_t{128}, std::uint8_t{255}}) {
        BitmapLayer layer = square_ring(ring);
        layer.at(120, 130) = 23; // still fillable
        flood_fill(layer, 150, 150);
        for (std::uint32_t y = 100; y < 200; ++y)
            for (std::uint32_t x = 100; x < 200; ++x) ASSERT_EQ(layer.at(x, y), 255) << x << "," << y;
        EXPECT_EQ(layer.at(98, 150), 0);
        EXPECT_EQ(layer.at(201, 150), 0);
        // Rings of 24 and 128 stop the fill but then touch full ink, so the edge pass raises them
        // to 255, corners included because diagonal neighbours count. Each case therefore ends at
        // 10,000 + 404.
        EXPECT_EQ(count_value(layer, 255), 100u * 100u + (ring == 255 ? 0u : 404u) + (ring == 255 ? 404u : 0u));
    }
}

TEST(FloodFill, OutsideARingFillsTheWholeConnectedBackground) {
    BitmapLayer layer = square_ring(255);
    flood_fill(layer, 1079, 1439);
    // The hole keeps its zeros although it touches the ring: the edge pass leaves values below 13
    // alone.
    EXPECT_EQ(count_value(layer, 0), 100u * 100u);
    EXPECT_EQ(layer.at(150, 150), 0);
    EXPECT_EQ(layer.at(0, 0), 255);
}

TEST(FloodFill, ADiagonalLineStopsIt) {
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    for (std::uint32_t i = 0; i < CANVAS_WIDTH; ++i) layer.at(i, i) = 255;
    flood_fill(layer, 1079, 0); // above the diagonal
    EXPECT_EQ(layer.at(1, 0), 255);
    EXPECT_EQ(layer.at(0, 1), 0);
    EXPECT_EQ(layer.at(500, 501), 0);
    // The diagonal itself, 1080 pixels, plus 1080 × 1079 / 2 above it, 583,740 in all. It meets
    // the right edge at row 1079, so the fill can't go round its end.
    EXPECT_EQ(count_value(layer, 255), 1080u * 1081u / 2u);
}

TEST(FloodFill, EdgePassHardensPartialInkThatTouchesFullInk) {
    // Pockets cut off from the seed: a centre pixel with a ring of its neighbours around it.
    struct Case {
        std::uint8_t centre, ring, expected;
    };
    // The 254 ring does turn to 255, as it touches the filled background, yet its centre stays
    // 200: neighbours are judged by the values from before the edge pass.
    const Case cases[] = {
        {12, 255, 12},   // below 13 stays
        {13, 255, 255},  // 13 hardens
        {254, 255, 255}, //
        {200, 254, 200}, // 254 is not full ink
        {24, 255, 255},
    };
    BitmapLayer layer = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::uint32_t cx = 500 + 10 * static_cast<std::uint32_t>(i), cy = 500;
        for (std::uint32_t y = cy - 1; y <= cy + 1; ++y)
            for (std::uint32_t x = cx - 1; x <= cx + 1; ++x) layer.at(x, y) = cases[i].ring;
        layer.at(cx, cy) = cases[i].centre;
    }
    // A raised pixel does not raise the next: 255, 100, 100 in a pocket walled with 240.
    for (std::uint32_t y = 799; y <= 801; ++y)
        for (std::uint32_t x = 799; x <= 803; ++x) layer.at(x, y) = 240;
    // (801, 800) touches the 255 and hardens. (802, 800) has just 100s and 240s around it, and the
    // walls turning to 255 in the same pass comes too late to raise it.
    layer.at(800, 800) = 255;
    layer.at(801, 800) = 100;
    layer.at(802, 800) = 100;
    // Corner pixels see a neighbourhood cut at the border.
    layer.at(1079, 1439) = 50;
    layer.at(1078, 1438) = 255;
    // 50 and 60 are above 23, so the fill stops in front of them and the edge pass has to raise
    // them; all three touch the 255 at (1078, 1438).
    layer.at(1078, 1439) = layer.at(1079, 1438) = 60;

    flood_fill(layer, 0, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(layer.at(500 + 10 * static_cast<std::uint32_t>(i), 500), cases[i].expected)
            << int(cases[i].centre) << " in " << int(cases[i].ring);
    EXPECT_EQ(layer.at(801, 800), 255);
    EXPECT_EQ(layer.at(802, 800), 100);
    EXPECT_EQ(layer.at(1079, 1439), 255);
    EXPECT_EQ(layer.at(1078, 1439), 255);
}

// --- Rectangles ---

TEST(DirtyRects, DabRect) {
    struct Case {
        StrokePoint p;
        DirtyRect expected;
    };
    // The reach is radius + 2, rounded outwards, with both ends counted: 539.5 ± 2 is 537.5 to
    // 541.5, so columns 537 to 542, 6 wide. At 0 the left part is cut and 0 to 2 remain. A point
    // off the canvas, or NaN, still gives a 1 × 1 rectangle within it.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, false}, {0, 0, 3, 3}},
        {{1.0f, 1.0f, 0.0f, false}, {1077, 1437, 3, 3}},
        {{0.5f, 0.5f, 0.0f, false}, {537, 717, 6, 6}},       // (539.5, 719.5) ± 2
        {{0.5f, 0.5f, 0.5f, false}, {267, 447, 546, 546}},   // radius 270 + 2
        {{0.5f, 0.5f, 2.0f, false}, {0, 0, 1080, 1440}},     // bigger than the canvas
        {{-1.0f, -1.0f, 0.0f, false}, {0, 0, 1, 1}},         // wholly off the canvas
        {{2.0f, 2.0f, 0.0f, false}, {1079, 1439, 1, 1}},
        {{NAN, NAN, NAN, false}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        DirtyRect r = dab_rect(c.p);
        EXPECT_EQ(r, c.expected) << c.p.x << "," << c.p.y << " size " << c.p.size << " got " << r.x << "," << r.y
                                 << "," << r.w << "," << r.h;
    }
}

TEST(DirtyRects, StrokeRectSpansAllDabs) {
    struct Case {
        std::vector<StrokePoint> points;
        DirtyRect expected;
    };
    // The third case runs from 269.75 − 2 to 809.25 + 2, so from column 267 to 812, which is 546;
    // a single point gives the same as dab_rect.
    const Case cases[] = {
        {{{0.5f, 0.5f, 0.0f, false}}, {537, 717, 6, 6}},
        {{{0.0f, 0.0f, 0.0f, false}, {1.0f, 1.0f, 0.0f, false}}, {0, 0, 1080, 1440}},
        {{{0.25f, 0.25f, 0.0f, false}, {0.75f, 0.25f, 0.0f, false}}, {267, 357, 546, 6}},
        // Each point brings its own radius: the big dab in the middle decides.
        {{{0.5f, 0.5f, 0.0f, false}, {0.5f, 0.5f, 0.5f, false}, {0.5f, 0.5f, 0.0f, false}}, {267, 447, 546, 546}},
    };
    for (const Case& c : cases) EXPECT_EQ(stroke_rect(c.points), c.expected);
}

TEST(DirtyRects, UnionRect) {
    struct Case {
        DirtyRect a, b, expected;
    };
    // The union is cut to the canvas: 1000 to 1100 becomes 80 wide. 0xFFFFFFF0 + 0x100 would wrap
    // to 240 in 32 bits and make the rectangle too narrow, so the sum needs a wider type or a
    // limit first.
    const Case cases[] = {
        {{0, 0, 10, 10}, {100, 100, 5, 5}, {0, 0, 105, 105}},
        {{100, 100, 5, 5}, {0, 0, 10, 10}, {0, 0, 105, 105}},
        {{1000, 0, 50, 10}, {1070, 5, 30, 10}, {1000, 0, 80, 15}},  // cut at 1080 − x
        {{0, 1400, 5, 100}, {0, 1430, 5, 5}, {0, 1400, 5, 40}},     // cut at 1440 − y
        {{5, 5, 0, 0}, {5, 5, 0, 0}, {5, 5, 1, 1}},                 // empty gives one pixel
        {{2000, 3000, 1, 1}, {2000, 3000, 1, 1}, {1079, 1439, 1, 1}},
        {{0xFFFFFFF0u, 0, 0x100, 1}, {0, 0, 1, 1}, {0, 0, 1080, 1}}, // no wrap-around
        {{0, 0, 1080, 1440}, {537, 717, 6, 6}, {0, 0, 1080, 1440}},
    };
    for (const Case& c : cases) {
        DirtyRect r = union_rect(c.a, c.b);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << "," << r.w << "," << r.h;
    }
}

} // namespace
} // namespace tindrel
