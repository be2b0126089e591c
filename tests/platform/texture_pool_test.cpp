#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/texture_pool.h"
#include "platform/texture_store_sdl.h"

namespace tindrel {
namespace {

// Textures stand in as numbers; a frame-sized one is 1080 x 1440.
using Pool = TexturePool<int>;
constexpr std::size_t FRAME_BYTES = std::size_t{1080} * 1440 * 4;

TEST(TexturePool, ARetiredTextureIsHandedOutOnlyAfterTwoRenderedFrames) {
    Pool pool(4 * FRAME_BYTES);
    pool.retire(7, 1080, 1440);
    // The frame that dropped it may still draw it, and its lists are kept to be painted again.
    EXPECT_FALSE(pool.take(1080, 1440));
    EXPECT_TRUE(pool.frame_rendered().empty());
    EXPECT_FALSE(pool.take(1080, 1440)) << "the kept frame's lists may still draw it";
    EXPECT_TRUE(pool.frame_rendered().empty());
    EXPECT_EQ(pool.take(1080, 1440), 7);
    EXPECT_FALSE(pool.take(1080, 1440)) << "handed out once";
}

TEST(TexturePool, SizesThatDifferAreNotMixedUp) {
    Pool pool(16 * FRAME_BYTES);
    pool.retire(1, 1080, 1440);
    pool.retire(2, 768, 1024);
    pool.retire(3, 1440, 1080); // the same bytes turned a quarter: another size
    pool.retire(4, 768, 1024);
    (void)pool.frame_rendered();
    (void)pool.frame_rendered();
    const struct {
        std::uint32_t w, h;
        std::optional<int> got;
    } cases[] = {
        {768, 1024, 4}, // the most recently retired of its size first
        {1080, 1440, 1},
        {1080, 1440, std::nullopt},
        {1024, 768, std::nullopt},
        {768, 1024, 2},
        {1440, 1080, 3},
        {768, 1024, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(pool.take(c.w, c.h), c.got);
    }
    EXPECT_EQ(pool.spare_count(), 0u);
    EXPECT_EQ(pool.spare_bytes(), 0u);
}

TEST(TexturePool, SparesBeyondTheLimitAreGivenBackLongestUnusedFirst) {
    Pool pool(2 * FRAME_BYTES);
    for (int t = 1; t <= 5; ++t) pool.retire(t, 1080, 1440);
    pool.retire(9, 0, 10); // no size: never asked for again
    EXPECT_TRUE(pool.frame_rendered().empty());
    std::vector<int> surplus = pool.frame_rendered();
    std::sort(surplus.begin(), surplus.end());
    EXPECT_EQ(surplus, (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(pool.spare_count(), 2u);
    EXPECT_EQ(pool.spare_bytes(), 2 * FRAME_BYTES);
    EXPECT_EQ(pool.take(1080, 1440), 5);
    EXPECT_EQ(pool.take(1080, 1440), 4);
}

TEST(TexturePool, DrainGivesBackEverythingItHolds) {
    Pool pool(4 * FRAME_BYTES);
    pool.retire(1, 10, 10);
    (void)pool.frame_rendered();
    pool.retire(2, 10, 10);
    (void)pool.frame_rendered();
    pool.retire(3, 10, 10);
    std::vector<int> all = pool.drain();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pool.spare_count(), 0u);
    EXPECT_TRUE(pool.frame_rendered().empty());
    EXPECT_FALSE(pool.take(10, 10));
}

TEST(TexturePool, ASpareMadeAheadIsHandedOutAtOnce) {
    Pool pool(4 * FRAME_BYTES);
    EXPECT_FALSE(pool.has_spare(1080, 1440));
    pool.add_spare(5, 1080, 1440);
    EXPECT_TRUE(pool.has_spare(1080, 1440)) << "never drawn, so no frame has to pass first";
    EXPECT_FALSE(pool.has_spare(1440, 1080));
    EXPECT_EQ(pool.spare_bytes(), FRAME_BYTES);
    pool.retire(6, 1080, 1440);
    (void)pool.frame_rendered();
    EXPECT_EQ(pool.take(1080, 1440), 5) << "the retired one is not a spare yet";
    EXPECT_FALSE(pool.has_spare(1080, 1440));
    EXPECT_EQ(pool.spare_bytes(), 0u);
}

TEST(TexturePool, SurplusGoesBackAFewPerFrameAndMayBeTakenMeanwhile) {
    // Room for one spare, two given back per frame: playback wrapping around drops a stretch at once.
    Pool pool(FRAME_BYTES, 2);
    for (int t = 1; t <= 8; ++t) pool.retire(t, 1080, 1440);
    pool.retire(9, 0, 0); // no size: goes at once, whatever the pace
    EXPECT_TRUE(pool.frame_rendered().empty());
    std::vector<int> surplus = pool.frame_rendered();
    std::sort(surplus.begin(), surplus.end());
    EXPECT_EQ(surplus, (std::vector<int>{1, 2, 9})) << "the longest unused first";
    EXPECT_EQ(pool.spare_count(), 6u);
    // The refill of the window takes what is still there, the most recently retired first.
    EXPECT_EQ(pool.take(1080, 1440), 8);
    EXPECT_EQ(pool.take(1080, 1440), 7);
    EXPECT_EQ(pool.frame_rendered(), (std::vector<int>{3, 4}));
    EXPECT_EQ(pool.frame_rendered(), (std::vector<int>{5}));
    EXPECT_TRUE(pool.frame_rendered().empty()) << "down to the limit";
    EXPECT_EQ(pool.spare_count(), 1u);
    EXPECT_EQ(pool.take(1080, 1440), 6);
}

// The renderer's store on SDL's software renderer, which needs no window.
class SdlTextureStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    // The middle pixel of the target with the texture drawn over all of it.
    std::array<std::uint8_t, 4> shown_pixel(SDL_Texture* texture) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        std::array<std::uint8_t, 4> pixel{};
        SDL_Rect one{32, 32, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, pixel.data(), 4), 0);
        return pixel;
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// A texture dropped and asked for again at its size comes back filled with the new pixels, after the
// frames that may draw it.
TEST_F(SdlTextureStoreTest, ReusesADroppedTextureOfTheSameSizeWithItsNewPixels) {
    SdlTextureStore store(renderer);
    const std::vector<std::uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const std::vector<std::uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    TextureHandle first = store.create("a", 2, 2, red.data(), TextureFilter::Nearest);
    ASSERT_TRUE(first);
    const TextureId first_id = first.imgui_id();
    first.reset();

    TextureHandle during = store.create("b", 2, 2, blue.data(), TextureFilter::Linear);
    EXPECT_NE(during.imgui_id(), first_id) << "the frame that dropped it may still draw it";
    store.collect_released();
    TextureHandle kept = store.create("c", 2, 2, blue.data(), TextureFilter::Linear);
    EXPECT_NE(kept.imgui_id(), first_id) << "the kept frame's lists may still draw it";
    store.collect_released();
    TextureHandle other_size = store.create("d", 2, 1, blue.data(), TextureFilter::Linear);
    EXPECT_NE(other_size.imgui_id(), first_id);
    TextureHandle again = store.create("e", 2, 2, blue.data(), TextureFilter::Linear);
    EXPECT_EQ(again.imgui_id(), first_id);

    // What the reused texture shows: the new pixels, with the new filter.
    SDL_Texture* texture = static_cast<SDL_Texture*>(again.imgui_id());
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    ASSERT_EQ(SDL_GetTextureScaleMode(texture, &mode), 0);
    EXPECT_EQ(mode, SDL_ScaleModeLinear);
    const std::array<std::uint8_t, 4> pixel = shown_pixel(texture);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);
}

TEST_F(SdlTextureStoreTest, ASpareMadeAheadIsFilledByTheNextCreateOfItsSize) {
    SdlTextureStore store(renderer);
    EXPECT_TRUE(store.keeps_spares());
    EXPECT_FALSE(store.has_spare(2, 2));
    ASSERT_TRUE(store.make_spare(2, 2));
    EXPECT_TRUE(store.has_spare(2, 2));
    EXPECT_FALSE(store.has_spare(2, 1));
    const std::vector<std::uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    TextureHandle texture = store.create("a", 2, 2, green.data(), TextureFilter::Linear);
    ASSERT_TRUE(texture);
    EXPECT_FALSE(store.has_spare(2, 2)) << "the spare was used";
    const std::array<std::uint8_t, 4> pixel = shown_pixel(static_cast<SDL_Texture*>(texture.imgui_id()));
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[3], 255);
}

// The pose-end veil: a translucent white the toolkit draws without a texture, over the dark window. It
// must tint what lies under it, not hide it. The GL renderers draw such a shape with the renderer's draw
// blend mode, which starts at "none" (the window turned opaque white); the software renderer here blends
// either way, so the mode itself is checked too.
TEST_F(SdlTextureStoreTest, AnUntexturedTranslucentShapeBlendsOverWhatIsDrawn) {
    auto veil_over_black = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Color white{255, 255, 255, 72};
        const SDL_Vertex corners[4] = {{{0, 0}, white, {0, 0}},
                                       {{64, 0}, white, {0, 0}},
                                       {{64, 64}, white, {0, 0}},
                                       {{0, 64}, white, {0, 0}}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_EQ(SDL_RenderGeometry(renderer, nullptr, corners, 4, order, 6), 0) << SDL_GetError();
        std::array<std::uint8_t, 4> pixel{};
        SDL_Rect one{32, 32, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, pixel.data(), 4), 0);
        return static_cast<int>(pixel[0]);
    };
    blend_untextured_draws(renderer);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    ASSERT_EQ(SDL_GetRenderDrawBlendMode(renderer, &mode), 0);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    EXPECT_NEAR(veil_over_black(), 72, 2);
}

} // namespace
} // namespace tindrel
