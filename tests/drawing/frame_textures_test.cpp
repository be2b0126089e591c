/*
 * Checks how a frame's ink layers become texture pixels, and which frames hold textures as the
 * current frame moves. The composition tests compare the output with plain integer arithmetic. The
 * others set up an AppState, call the refresh, region or marking functions, and read the result
 * from a texture store reached through app.services: either the fake one that keeps pixels or a
 * counting one that logs names and rectangles. Building time is simulated by advancing a fake
 * clock inside the store, which is how the per-refresh budget is exercised. Repaint requests are
 * read back to see whether unfinished work gets another frame.
 */
#include <gtest/gtest.h>

#include <set>

#include "drawing/frame_textures.h"
#include "drawing/raster.h"
#include "drawing/frames.h"
#include "shell/app_state.h"
#include "support/harness.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeServices;

// Records what was uploaded without keeping pixels, so tests with dozens of frames stay small.
class CountingTextureStore final : public TextureStore {
public:
    // Holds the rectangle as the store received it, after any clamping by the caller.
    struct Upload {
        std::uint64_t id;
        DirtyRect rect;
    };
    // Uses up a spare if there is one, which costs no time and isn't logged in fresh; otherwise it
    // advances the clock and logs the name. Both ways the texture gets a new id and goes into live
    // and created. The handle carries this store and the id, the same id that release() looks up
    // later.
    TextureHandle create(std::string_view name, std::uint32_t width, std::uint32_t height, const std::uint8_t*,
                         TextureFilter filter) override {
        if (spares > 0) {
            --spares;
        } else {
            if (clock) clock->advance(time_per_create);
            fresh.push_back(std::string(name));
        }
        std::uint64_t id = next_id++;
        live[id] = std::string(name);
        created.push_back(std::string(name));
        filters.push_back(filter);
        return TextureHandle(this, id, reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), width, height);
    }
    Status update(const TextureHandle& texture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  const std::uint8_t*) override {
        uploads.push_back({texture.id(), DirtyRect{x, y, w, h}});
        return {};
    }
    // Canvas-sized spares, when a test turns them on; making one takes time_per_create.
    bool keeps_spares() const override { return spares_on; }
    // The size is ignored, so a test can put spares in place just by setting the count.
    bool has_spare(std::uint32_t, std::uint32_t) const override { return spares > 0; }
    // A refusal returns before the clock moves, so a failed attempt costs no simulated time and
    // leaves the counts alone.
    bool make_spare(std::uint32_t, std::uint32_t) override {
        if (!spares_on || refuse_spares) return false;
        if (clock) clock->advance(time_per_create);
        ++spares;
        ++made;
        return true;
    }
    // Names collapse in the set, so two live textures for one frame would look like one here;
    // compare live.size() as well where that matters.
    std::set<std::string> live_names() const {
        std::set<std::string> names;
        for (const auto& [id, name] : live) names.insert(name);
        return names;
    }
    std::map<std::uint64_t, std::string> live;
    std::vector<std::string> created;
    std::vector<TextureFilter> filters;
    std::vector<std::string> released;
    std::vector<Upload> uploads;
    // Starts at 1 because the id is cast to an ImTextureID, and 0 would give a null one.
    std::uint64_t next_id = 1;
    // When set, each creation takes this long on that clock, as a texture of fresh memory does.
    testing::FakeClock* clock = nullptr;
    Millis time_per_create{0};
    bool spares_on = false;
    // keeps_spares() still answers true while this is set, so callers see a store that supports
    // spares but fails to make one.
    bool refuse_spares = false;
    int spares = 0;
    int made = 0;
    // The names created without a spare.
    std::vector<std::string> fresh;

protected:
    // The name has to be read before the entry is erased, since live is the one place that maps an
    // id to its name.
    void release(std::uint64_t id) override {
        released.push_back(live[id]);
        live.erase(id);
    }
};

// Red and blue are absent rather than empty; tests that need those layers add them.
BitmapFrame blank_frame(std::size_t number) {
    return BitmapFrame{std::to_string(number), BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT), std::nullopt,
                       std::nullopt};
}

class FrameTextures : public ::testing::Test {
protected:
    void SetUp() override { app.services = services = fakes.services(); }
    // Tests that need no pixels use a store that keeps none.
    void use_counting_store() { app.services.textures = services.textures = &counting; }
    // Assigns services again, so a store chosen with use_counting_store() stays in place only
    // because that function sets both copies. A default slot starts out dirty and without a
    // texture, so the next refresh builds it if it lies in the window. Frames and slots are
    // appended in pairs to keep their indices matched.
    void add_frames(std::size_t n) {
        app.services = services;
        for (std::size_t i = 0; i < n; ++i) {
            app.frames.push_back(blank_frame(app.frames.size() + 1));
            app.frame_textures.push_back(FrameTextureSlot{});
        }
    }
    std::set<std::string> names(std::initializer_list<int> indices) {
        std::set<std::string> out;
        for (int i : indices) out.insert(frame_texture_name(i));
        return out;
    }

    // The order matters on teardown: members are destroyed last to first, so app and the texture
    // handles in its slots go while the stores they point back to still exist.
    FakeServices fakes;
    CountingTextureStore counting;
    Services services;
    AppState app;
};

// Red and blue are each ink * 255 / (b + r + u), rounded down; green is 0, and black counts only
// in the sum, which darkens the colour. Opacity is the largest of the three inks. For 0, 7, 3 the
// sum is 10, giving 178, 0, 76 and opacity 7.
TEST(TexturePixel, InksShareTheColourAndTheStrongestGivesTheOpacity) {
    struct Case {
        std::uint8_t b, r, u;
        std::array<std::uint8_t, 4> rgba;
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0, 0}},           // no ink: fully transparent
        {255, 0, 0, {0, 0, 0, 255}},       // black
        {1, 0, 0, {0, 0, 0, 1}},           // the faintest black keeps its colour
        {0, 255, 0, {255, 0, 0, 255}},     // red
        {0, 0, 255, {0, 0, 255, 255}},     // blue
        {255, 255, 0, {127, 0, 0, 255}},   // 255 * 255 / 510 drops the remainder
        {0, 0, 128, {0, 0, 255, 128}},     // half-covered blue
        {100, 50, 50, {63, 0, 63, 100}},   // 12750 / 200 = 63.75
        {255, 255, 255, {85, 0, 85, 255}}, // all three at full strength
        {0, 7, 3, {178, 0, 76, 7}},        // 1785 / 10 and 765 / 10
    };
    for (const Case& c : cases) {
        // Without the casts the ink values would print as characters.
        SCOPED_TRACE(::testing::Message() << "b=" << int(c.b) << " r=" << int(c.r) << " u=" << int(c.u));
        EXPECT_EQ(texture_pixel(c.b, c.r, c.u), c.rgba);
    }
}

TEST(TexturePixel, ColourSharesAreExactWholeNumberQuotientsForEveryInkSum) {
    // Every pair of one ink value and a total of the three inks, against plain integer division.
    for (int r = 0; r <= 255; ++r) {
        // s is the total of the three inks. It starts at 1 at the lowest, because a total of 0 has
        // no quotient, and ends at r + 510, where black and blue are both full. What red leaves
        // goes to black first and spills into blue: r = 10, s = 300 leaves 290, so b = 255 and u =
        // 35, and the shares are 2550 / 300 = 8 and 8925 / 300 = 29.
        for (int s = std::max(r, 1); s <= r + 510; ++s) {
            int rest = s - r;
            int b = std::min(rest, 255);
            int u = rest - b;
            auto px = texture_pixel(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(u));
            ASSERT_EQ(px[0], r * 255 / s) << "r=" << r << " s=" << s;
            ASSERT_EQ(px[2], u * 255 / s) << "u=" << u << " s=" << s;
        }
    }
}

TEST(ComposeFramePixels, WholeFrameIsExactForEveryInkAndSum) {
    // The whole-frame path works on many pixels at once; hold it to plain integer division for every pair
    // of a red value and an ink sum, laid out row by row over the frame.
    BitmapFrame frame = blank_frame(1);
    frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    frame.blue = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    std::size_t i = 0;
    // Unlike the single-pixel test this starts at s = r, so r = 0 also covers the total of zero.
    // That makes 256 * 511 = 130816 pairs, one per pixel.
    for (int r = 0; r <= 255; ++r)
        for (int s = r; s <= r + 510; ++s, ++i) {
            int rest = s - r;
            frame.red->pixels[i] = static_cast<std::uint8_t>(r);
            frame.black.pixels[i] = static_cast<std::uint8_t>(std::min(rest, 255));
            frame.blue->pixels[i] = static_cast<std::uint8_t>(rest - std::min(rest, 255));
        }
    // The pairs must fit in the canvas, 1080 * 1440 = 1555200 pixels, or the writes above would
    // run past the layers. The pixels left over stay at zero and are checked as transparent.
    ASSERT_LT(i, frame.black.pixels.size());
    std::vector<std::uint8_t> out(frame.black.pixels.size() * 4);
    compose_frame_pixels(frame, DirtyRect{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}, out.data());
    for (std::size_t k = 0; k < frame.black.pixels.size(); ++k) {
        int b = frame.black.pixels[k], r = frame.red->pixels[k], u = frame.blue->pixels[k];
        int s = b + r + u;
        int a = std::max({b, r, u});
        // A pixel without ink is handled apart, since the quotients would divide by zero.
        std::array<int, 4> expected = s == 0 ? std::array<int, 4>{0, 0, 0, 0}
                                             : std::array<int, 4>{r * 255 / s, 0, u * 255 / s, a};
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out[k * 4 + c], expected[c]) << "pixel " << k << " b=" << b << " r=" << r << " u=" << u;
    }
}

TEST(ComposeFramePixels, RegionMatchesThePixelRuleAndMissingLayersCountAsNoInk) {
    BitmapFrame frame = blank_frame(1);
    frame.red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    // The inked patch is one pixel or more larger than the rectangle on each side, so a wrong
    // offset would read differing ink instead of zeros. The casts wrap modulo 256: at (201, 101)
    // black is 1508 - 1280 = 228 and red is 1108 - 1024 = 84.
    for (std::uint32_t y = 100; y < 110; ++y)
        for (std::uint32_t x = 200; x < 212; ++x) {
            frame.black.at(x, y) = static_cast<std::uint8_t>(x * 7 + y);
            frame.red->at(x, y) = static_cast<std::uint8_t>(x * 3 + y * 5);
        }
    const DirtyRect rect{201, 101, 9, 7};
    // The output is packed to the rectangle: a row is rect.w * 4 bytes, not a canvas row, so pixel
    // (i, j) starts at (j * rect.w + i) * 4.
    std::vector<std::uint8_t> out(rect.w * rect.h * 4);
    compose_frame_pixels(frame, rect, out.data());
    for (std::uint32_t j = 0; j < rect.h; ++j)
        for (std::uint32_t i = 0; i < rect.w; ++i) {
            auto expected = texture_pixel(frame.black.at(rect.x + i, rect.y + j), frame.red->at(rect.x + i, rect.y + j), 0);
            for (int c = 0; c < 4; ++c) ASSERT_EQ(out[(j * rect.w + i) * 4 + c], expected[c]) << i << "," << j;
        }

    // Black alone: black with its coverage as opacity.
    BitmapFrame black_only = blank_frame(2);
    black_only.black.at(5, 6) = 77;
    std::vector<std::uint8_t> one(4 * 4);
    // The rectangle starts at x = 4, so the ink at (5, 6) is the second pixel of the first row and
    // its opacity is byte 7.
    compose_frame_pixels(black_only, DirtyRect{4, 6, 2, 2}, one.data());
    EXPECT_EQ(std::vector<std::uint8_t>(one.begin(), one.begin() + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 77}));
}

TEST_F(FrameTextures, KeepsTexturesOnlyNearTheCurrentFrame) {
    use_counting_store();
    add_frames(10);
    // The window reaches three frames to each side, here 2 to 8. The counting store has no clock
    // set, so the builds take no budget and one refresh finishes them.
    app.current_frame = 5;
    refresh_frame_textures(app);
    EXPECT_EQ(counting.live_names(), names({2, 3, 4, 5, 6, 7, 8}));
    for (TextureFilter f : counting.filters) EXPECT_EQ(f, TextureFilter::Linear);
    for (std::size_t i = 2; i <= 8; ++i) EXPECT_FALSE(app.frame_textures[i].dirty);
    EXPECT_TRUE(app.frame_textures[1].dirty) << "frames outside the window are left as they were";

    counting.created.clear();
    // Three to each side of 9 would be 6 to 12, cut off at the last frame. Frames 6 to 8 keep the
    // textures they had.
    app.current_frame = 9;
    refresh_frame_textures(app);
    EXPECT_EQ(counting.live_names(), names({6, 7, 8, 9}));
    EXPECT_EQ(std::set<std::string>(counting.released.begin(), counting.released.end()), names({2, 3, 4, 5}));
    EXPECT_EQ(counting.created, std::vector<std::string>{"bitmap-frame-9"}) << "only the missing texture is built";
    EXPECT_TRUE(counting.uploads.empty());
}

TEST_F(FrameTextures, PlaybackWidensTheWindow) {
    use_counting_store();
    add_frames(40);
    app.playing = true;
    app.current_frame = 5;
    refresh_frame_textures(app);
    std::set<std::string> expected;
    // While playing, the window runs 24 frames ahead, 5 + 24 = 29, and back to frame 0 here.
    for (int i = 0; i <= 29; ++i) expected.insert(frame_texture_name(i));
    EXPECT_EQ(counting.live_names(), expected);
}

TEST_F(FrameTextures, SlowBuildsAreSpreadOverFramesInOrderOfNeed) {
    use_counting_store();
    counting.clock = &fakes.clock;
    // The first build leaves budget for a second; after 8 ms the refresh stops and asks for an
    // immediate repaint to carry on.
    counting.time_per_create = 4ms; // two fit in one refresh's budget
    add_frames(40);
    app.playing = true;
    app.current_frame = 5;
    refresh_frame_textures(app);
    EXPECT_EQ(counting.created, (std::vector<std::string>{"bitmap-frame-5", "bitmap-frame-6"}))
        << "the frame on screen first, then the one playback shows next";
    EXPECT_EQ(fakes.repaint.requests, std::vector<std::chrono::milliseconds>{0ms}) << "the rest comes next frame";

    // Frames that follow go on where it stopped: everything ahead, then what lies behind.
    int refreshes = 1;
    // The limit of 100 ends the loop if refreshes stop making progress, so the test fails on the
    // count instead of hanging.
    while (counting.live.size() < 30 && refreshes < 100) {
        refresh_frame_textures(app);
        ++refreshes;
    }
    // 30 textures in the window at two per refresh, counting the refresh made before the loop.
    EXPECT_EQ(refreshes, 15);
    std::vector<std::string> expected;
    for (int i = 5; i <= 29; ++i) expected.push_back(frame_texture_name(i));
    for (int i = 4; i >= 0; --i) expected.push_back(frame_texture_name(i));
    EXPECT_EQ(counting.created, expected);

    // Once the window is full nothing is built and no repaint is asked for.
    fakes.repaint.requests.clear();
    refresh_frame_textures(app);
    EXPECT_EQ(counting.created.size(), 30u);
    EXPECT_TRUE(fakes.repaint.requests.empty());

    // A build slower than the whole budget still shows the frame on screen, one per refresh.
    counting.time_per_create = 50ms;
    app.current_frame = 31; // playback went on: 7 ahead of the old window are missing
    // The frame on screen is built even though 50 ms is over budget, and nothing else follows it
    // in that refresh.
    refresh_frame_textures(app);
    EXPECT_EQ(counting.created.back(), "bitmap-frame-31");
    EXPECT_EQ(counting.created.size(), 31u);
}

// The frame on screen is built at once. For the frames after it, one refresh makes an empty spare
// and the next fills it, so the cost of new memory and the cost of composing fall in separate
// refreshes. With 29 spares made and 30 textures filled, the window takes 59 refreshes.
TEST_F(FrameTextures, TexturesAheadAreMadeAloneAndFilledByTheNextRefresh) {
    use_counting_store();
    counting.spares_on = true;
    counting.clock = &fakes.clock;
    counting.time_per_create = 5ms;
    add_frames(40);
    app.playing = true;
    app.current_frame = 5;
    // Each refresh: what it made, what it created (from a spare or not).
    struct Step {
        int made;
        std::vector<std::string> created;
    };
    std::vector<Step> steps;
    for (int refresh = 0; refresh < 200 && counting.live.size() < 30; ++refresh) {
        const int made = counting.made;
        const std::size_t created = counting.created.size();
        fakes.repaint.requests.clear();
        refresh_frame_textures(app);
        steps.push_back({counting.made - made, std::vector<std::string>(counting.created.begin() + created,
                                                                      counting.created.end())});
        // The refresh that completes the window is left out, as it has no further work to ask a
        // repaint for.
        if (counting.live.size() < 30) {
            EXPECT_EQ(fakes.repaint.requests, std::vector<Millis>{0ms}) << refresh;
        }
    }
    ASSERT_EQ(counting.live.size(), 30u);
    EXPECT_EQ(counting.fresh, std::vector<std::string>{"bitmap-frame-5"}) << "only the frame on screen is made at once";
    EXPECT_EQ(steps.front().created, std::vector<std::string>{"bitmap-frame-5"});
    // One spare for each of the 30 textures except frame 5, which was made directly.
    EXPECT_EQ(counting.made, 29);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(steps[i].made, 1);
        if (steps[i].made) {
            EXPECT_TRUE(steps[i].created.empty()) << "a making refresh fills nothing";
        } else {
            EXPECT_EQ(steps[i].created.size(), 1u);
        }
    }
    // Still in order of need.
    std::vector<std::string> expected;
    for (int i = 5; i <= 29; ++i) expected.push_back(frame_texture_name(i));
    for (int i = 4; i >= 0; --i) expected.push_back(frame_texture_name(i));
    EXPECT_EQ(counting.created, expected);

    // Spares at hand are all filled in one refresh while the budget lasts (filling takes no time here).
    app.current_frame = 12; // seven ahead missing
    // Frame 12 reaches ahead to 12 + 24 = 36, and 30 to 36 are missing. Creating from a spare
    // doesn't advance the clock, so the seven fit in one refresh.
    counting.spares = 7;
    const std::size_t before = counting.created.size();
    refresh_frame_textures(app);
    EXPECT_EQ(counting.created.size() - before, 7u);
    EXPECT_EQ(counting.made, 29) << "nothing made while spares last";

    // A store that can't make one ahead makes the texture itself, still one per refresh.
    counting.refuse_spares = true;
    // The window now ends at 14 + 24 = 38, leaving 37 and 38 to build. With no spare to be had,
    // the names land in fresh, one per refresh.
    app.current_frame = 14; // two ahead missing
    refresh_frame_textures(app);
    EXPECT_EQ(counting.fresh.back(), "bitmap-frame-37");
    refresh_frame_textures(app);
    EXPECT_EQ(counting.fresh.back(), "bitmap-frame-38");
}

// A pose that ends with more to come adds a frame, and that frame needs a texture. The call makes
// a spare for it ahead of time, but only while the session runs, another reference follows, no
// veil or stroke is active and the current input is empty. Apart from the second row, which is at
// the last reference, each refusing row breaks one of these conditions.
TEST_F(FrameTextures, ThePoseEndsTexturesAreMadeInQuietFramesOfAGoingSession) {
    use_counting_store();
    counting.spares_on = true;
    add_frames(1);
    const FrameInput quiet;
    FrameInput typed;
    typed.keys.push_back(KeyEvent{Key::D});
    FrameInput moved;
    moved.pointer_samples.push_back(ImVec2(3, 4));
    FrameInput wheeled;
    wheeled.wheel_y = -1.0f;
    const struct {
        const char* what;
        bool running;
        // Counted from zero, so 2 is the last of the three.
        std::uint64_t position; // of three references
        bool veil;
        bool stroke;
        const FrameInput* input;
        bool makes;
    } cases[] = {
        {"a pose with more to come", true, 0, false, false, &quiet, true},
        {"the last pose adds no frame", true, 2, false, false, &quiet, false},
        {"paused", false, 0, false, false, &quiet, false},
        {"the veil repaints every 16 ms", true, 0, true, false, &quiet, false},
        {"a stroke is being drawn", true, 0, false, true, &quiet, false},
        {"a key came", true, 1, false, false, &typed, false},
        {"the pointer moved", true, 1, false, false, &moved, false},
        {"the wheel turned", true, 1, false, false, &wheeled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Spares outlive a case, and one left over would stop the next case from making its own.
        counting.spares = 0;
        counting.made = 0;
        if (c.running)
            testing::run_pose(app.timer, app.now(), 30s);
        else
            testing::pause_pose(app.timer, app.now(), 30s);
        ReferenceSessionTestHook::set_order(app.session, {0, 1, 2});
        ReferenceSessionTestHook::set_position(app.session, c.position);
        app.pose_end_flash_until = c.veil ? std::optional<Instant>(app.now() + 100ms) : std::nullopt;
        // A stroke with no points still counts as one in progress; what matters is that the
        // optional is set.
        app.current_stroke = c.stroke ? std::optional<std::vector<StrokePoint>>(std::vector<StrokePoint>{})
                                      : std::nullopt;
        app.frame_input = c.input;
        ready_textures_for_pose_end(app);
        EXPECT_EQ(counting.made, c.makes ? 1 : 0);
        // Once the spare is there, nothing more is made.
        ready_textures_for_pose_end(app);
        ready_textures_for_pose_end(app);
        EXPECT_EQ(counting.made, c.makes ? 1 : 0);
    }
    // The inputs are locals of this test, while app lives on until the fixture is torn down, so
    // the pointer must not be left behind.
    app.frame_input = nullptr;
}

TEST_F(FrameTextures, BlankAndInkedFramesShowTheirComposedPixels) {
    // A blank frame takes the shared blank page; ink anywhere in any layer (here the very last byte of
    // each in turn) takes the composed picture.
    add_frames(1);
    std::vector<std::uint8_t> expected(std::size_t{CANVAS_WIDTH} * CANVAS_HEIGHT * 4);
    // Setting the slot dirty forces a rebuild, so successive calls also cover going from blank to
    // inked and back in the same texture. The assertion inside ends just this lambda, not the
    // test. The buffers hold 6220800 bytes, so a mismatch prints the label and not the contents.
    auto check = [&](const char* what) {
        app.frame_textures[0].dirty = true;
        refresh_frame_textures(app);
        compose_frame_pixels(app.frames[0], DirtyRect{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}, expected.data());
        const auto* texture = fakes.textures.find(frame_texture_name(0));
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->rgba == expected) << what;
    };
    check("blank");
    app.frames[0].red = BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT);
    check("blank with an empty red layer");
    // Ink in the last byte is found only by a blank check that reads the layer to its end.
    app.frames[0].red->pixels.back() = 200;
    check("red ink in the last pixel");
    app.frames[0].red->pixels.back() = 0;
    app.frames[0].black.pixels.back() = 255;
    check("black ink in the last pixel");
    app.frames[0].black.pixels.back() = 0;
    check("blank again");
}

// Frames nobody drew on hold no layer bytes of their own, however many there are and whatever their
// textures read; the one drawn on gets its own bytes for the layer drawn on alone.
TEST_F(FrameTextures, BlankFramesHoldNoLayerBytesThroughTheirTextures) {
    use_counting_store();
    app.red_layer_enabled = true;
    app.blue_layer_enabled = true;
    // 40 frames with three layers each make 120 layers, which should share one block of zeros even
    // after refreshes have read them.
    for (int i = 0; i < 40; ++i) {
        add_frame(app);
        refresh_frame_textures(app);
    }
    app.current_frame = 20;
    app.active_ink_color = InkColor::Red;
    // Drawing goes to the red layer of frame 20, so that layer alone should move to a block of its
    // own, while the black and blue of the same frame stay shared.
    stamp_single_dab(active_ink_layer(app), StrokePoint{0.5f, 0.5f, 0.02f, false});
    refresh_frame_textures(app);
    std::set<const std::uint8_t*> blocks;
    for (const BitmapFrame& frame : app.frames)
        for (const BitmapLayer* layer : {&frame.black, &*frame.red, &*frame.blue}) blocks.insert(layer->pixels.data());
    EXPECT_EQ(blocks.size(), 2u) << "the shared zeros and the one layer drawn on";
    EXPECT_FALSE(app.frames[20].red->pixels.untouched());
}

TEST_F(FrameTextures, DirtySlotIsRebuiltWholeInPlace) {
    use_counting_store();
    add_frames(1);
    refresh_frame_textures(app);
    ASSERT_EQ(counting.created.size(), 1u);
    app.frame_textures[0].dirty = true;
    refresh_frame_textures(app);
    EXPECT_EQ(counting.created.size(), 1u) << "the existing texture is reused";
    // The single upload comes from the second refresh; the first one passed its pixels to
    // create().
    ASSERT_EQ(counting.uploads.size(), 1u);
    EXPECT_EQ(counting.uploads[0].rect, (DirtyRect{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}));
    EXPECT_FALSE(app.frame_textures[0].dirty);
    refresh_frame_textures(app);
    EXPECT_EQ(counting.uploads.size(), 1u) << "a clean texture is left alone";
}

TEST_F(FrameTextures, RegionIsClampedToTheCanvas) {
    use_counting_store();
    add_frames(1);
    refresh_frame_textures(app);
    // The origin is pulled back to the last pixel, 1079 or 1439, then the size is held between 1
    // and what is left. From (1000, 1400), 500 by 500 becomes 80 by 40, and an empty rectangle
    // becomes one pixel.
    struct Case {
        DirtyRect in, uploaded;
    };
    const Case cases[] = {
        {{1079, 1439, 50, 50}, {1079, 1439, 1, 1}},
        {{0, 0, 0, 0}, {0, 0, 1, 1}},
        {{5000, 20, 3, 3}, {1079, 20, 1, 3}},
        {{1000, 1400, 500, 500}, {1000, 1400, 80, 40}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        counting.uploads.clear();
        // Set again for each case, since the previous upload cleared it.
        app.frame_textures[0].dirty = true;
        update_frame_texture_region(app, c.in);
        ASSERT_EQ(counting.uploads.size(), 1u);
        EXPECT_EQ(counting.uploads[0].rect, c.uploaded);
        EXPECT_FALSE(app.frame_textures[0].dirty) << "a region upload clears the dirty flag";
    }
}

TEST_F(FrameTextures, PartialUploadTouchesOnlyTheDirtyRectangle) {
    add_frames(1);
    refresh_frame_textures(app);
    const auto* texture = fakes.textures.find("bitmap-frame-0");
    ASSERT_TRUE(texture);
    app.frames[0].black.at(50, 60) = 200;   // inside the rectangle
    // This ink stays out of the texture until something uploads it, so a caller has to pass a
    // rectangle that covers all it changed.
    app.frames[0].black.at(500, 600) = 200; // outside it
    fakes.repaint.requests.clear();
    update_frame_texture_region(app, DirtyRect{40, 50, 20, 30});
    // The fake counts the pixels it was sent, so a whole-canvas upload with the same visible
    // result would fail here.
    EXPECT_EQ(texture->updated_pixels, 20u * 30u);
    auto alpha = [&](std::uint32_t x, std::uint32_t y) { return texture->rgba[(y * CANVAS_WIDTH + x) * 4 + 3]; };
    EXPECT_EQ(alpha(50, 60), 200);
    EXPECT_EQ(alpha(500, 600), 0) << "pixels outside the rectangle are not uploaded";
    EXPECT_EQ(fakes.repaint.requests, std::vector<std::chrono::milliseconds>{0ms});
}

TEST_F(FrameTextures, RegionOfAFrameWithoutTextureBuildsItWholeAndAsksForRepaint) {
    use_counting_store();
    add_frames(3);
    app.current_frame = 2;
    // With no texture to update, the rectangle is set aside and the window around frame 2 is built
    // as in a refresh.
    update_frame_texture_region(app, DirtyRect{10, 10, 5, 5});
    EXPECT_EQ(counting.live_names(), names({0, 1, 2}));
    EXPECT_TRUE(counting.uploads.empty()) << "built by creation, not by a region upload";
    EXPECT_EQ(fakes.repaint.requests, std::vector<std::chrono::milliseconds>{0ms});
}

TEST_F(FrameTextures, MarkingTheShownFrameDirtyAsksForRepaint) {
    add_frames(3);
    app.current_frame = 1;
    // New slots start dirty, so without this the checks below would pass even if marking did
    // nothing.
    for (auto& slot : app.frame_textures) slot.dirty = false;
    mark_frame_texture_dirty(app, 2);
    EXPECT_TRUE(app.frame_textures[2].dirty);
    EXPECT_TRUE(fakes.repaint.requests.empty()) << "a frame off screen needs no repaint";
    mark_frame_texture_dirty(app, 1);
    EXPECT_TRUE(app.frame_textures[1].dirty);
    EXPECT_EQ(fakes.repaint.requests, std::vector<std::chrono::milliseconds>{0ms});
    mark_frame_texture_dirty(app, 7); // no such slot: nothing happens
}

} // namespace
} // namespace tindrel
