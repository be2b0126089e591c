#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <imgui_impl_sdlrenderer.h>

#include "main/kept_frame.h"
#include "platform/texture_pool.h"
#include "platform/texture_store_sdl.h"
#include "support/imgui_context.h"
#include "support/software_renderer.h"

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

TEST(TexturePool, ATextureTheKeptListsDrawWaitsForThemHoweverManyFramesPass) {
    Pool pool(4 * FRAME_BYTES);
    pool.retire(7, 10, 10);
    pool.retire(8, 10, 10);
    pool.retire(9, 0, 0); // no size: destroyed, but not while drawn
    auto kept_draws = [](const int& texture) { return texture != 8; };
    // A hidden window: updates pass and the lists of the last drawn frame stay.
    for (int update = 0; update < 5; ++update) {
        EXPECT_TRUE(pool.frame_rendered(kept_draws).empty());
        EXPECT_EQ(pool.spare_count(), update == 0 ? 0u : 1u);
    }
    EXPECT_EQ(pool.take(10, 10), 8) << "the one the lists don't draw";
    EXPECT_FALSE(pool.take(10, 10));
    // A drawn frame replaces the lists.
    EXPECT_EQ(pool.frame_rendered(), std::vector<int>{9});
    EXPECT_EQ(pool.take(10, 10), 7);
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
    void SetUp() override { ASSERT_NE(renderer, nullptr) << SDL_GetError(); }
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
    testing::SoftwareRenderer target{64, 64};
    SDL_Renderer* renderer = target.renderer;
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
    store.collect_released({});
    TextureHandle kept = store.create("c", 2, 2, blue.data(), TextureFilter::Linear);
    EXPECT_NE(kept.imgui_id(), first_id) << "the kept frame's lists may still draw it";
    store.collect_released({});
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

// Fills the texture unless the renderer is told to refuse: how the tests see a fill fail.
bool refuse_fills = false;
int SDLCALL fill_or_refuse(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    if (refuse_fills) return SDL_SetError("refused");
    return SDL_UpdateTexture(texture, rect, pixels, pitch);
}

std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return pixels;
}

// A spare holds the picture of the frame that gave it back. When the renderer refuses the new pixels,
// the texture is not handed out at all, and a refused update says so.
TEST_F(SdlTextureStoreTest, ARefusedFillNeverShowsAnotherFramesPixels) {
    refuse_fills = false;
    SdlTextureStore store(renderer, fill_or_refuse);
    const std::vector<std::uint8_t> red = solid(2, 2, {255, 0, 0, 255});
    const std::vector<std::uint8_t> blue = solid(2, 2, {0, 0, 255, 255});
    TextureHandle first = store.create("a", 2, 2, red.data(), TextureFilter::Linear);
    ASSERT_TRUE(first);
    first.reset();
    store.collect_released({});
    store.collect_released({});
    ASSERT_TRUE(store.has_spare(2, 2));

    refuse_fills = true;
    TextureHandle refused = store.create("b", 2, 2, blue.data(), TextureFilter::Linear);
    if (refused) {
        const std::array<std::uint8_t, 4> pixel = shown_pixel(static_cast<SDL_Texture*>(refused.imgui_id()));
        EXPECT_NE(pixel[0], 255) << "the spare shows the other frame's red";
    }
    EXPECT_FALSE(refused) << "a texture without its pixels is not handed out";
    EXPECT_FALSE(store.has_spare(2, 2)) << "nor kept for the next one";

    refuse_fills = false;
    TextureHandle texture = store.create("c", 2, 2, blue.data(), TextureFilter::Linear);
    ASSERT_TRUE(texture);
    refuse_fills = true;
    EXPECT_FALSE(store.update(texture, 0, 0, 2, 2, red.data()));
    refuse_fills = false;
    EXPECT_TRUE(store.update(texture, 0, 0, 2, 2, red.data()));
    EXPECT_EQ(shown_pixel(static_cast<SDL_Texture*>(texture.imgui_id()))[0], 255);
}

TEST_F(SdlTextureStoreTest, ALostDeviceTakesEveryTextureAndItsSparesAreMadeAgain) {
    SdlTextureStore store(renderer);
    const std::vector<std::uint8_t> green = solid(2, 2, {0, 255, 0, 255});
    TextureHandle held = store.create("a", 2, 2, green.data(), TextureFilter::Linear);
    TextureHandle dropped = store.create("b", 2, 2, green.data(), TextureFilter::Linear);
    dropped.reset();
    ASSERT_TRUE(store.make_spare(4, 4));

    store.device_lost();
    EXPECT_FALSE(store.update(held, 0, 0, 2, 2, green.data())) << "the handle names nothing any more";
    held.reset();
    store.collect_released({});
    store.collect_released({});
    EXPECT_FALSE(store.has_spare(2, 2)) << "the lost ones never come back";
    EXPECT_TRUE(store.has_spare(4, 4)) << "the spare is made again";
    TextureHandle again = store.create("c", 2, 2, green.data(), TextureFilter::Linear);
    ASSERT_TRUE(again);
    EXPECT_EQ(shown_pixel(static_cast<SDL_Texture*>(again.imgui_id()))[1], 255);
}

// A hidden window runs updates that draw nothing while the last drawn frame's lists are kept; a dialog
// opened then (a second close during an export) paints those lists. A texture they draw that an update
// gives back is neither refilled for another nor destroyed until a drawn frame replaces them.
TEST_F(SdlTextureStoreTest, AHiddenWindowsDialogPaintsNoReleasedTexture) {
    testing::HeadlessImGui imgui(ImVec2(64, 64));
    ASSERT_TRUE(ImGui_ImplSDLRenderer_Init(renderer));
    {
        SdlTextureStore store(renderer);
        KeptFrame last_frame;
        const std::vector<std::uint8_t> red = solid(8, 8, {255, 0, 0, 255});
        const std::vector<std::uint8_t> blue = solid(8, 8, {0, 0, 255, 255});
        TextureHandle canvas = store.create("bitmap-frame-0", 8, 8, red.data(), TextureFilter::Nearest);
        ASSERT_TRUE(canvas);

        // The last frame drawn before the window was hidden shows the texture.
        imgui.new_frame();
        ImGui::GetForegroundDrawList()->AddImage(canvas.imgui_id(), ImVec2(0, 0), ImVec2(64, 64));
        ImGui::Render();
        last_frame.keep(ImGui::GetDrawData());
        store.collect_released(last_frame.textures());
        EXPECT_EQ(last_frame.textures(), std::vector<TextureId>{canvas.imgui_id()});

        // Hidden: an update gives the texture back (its frame left the window), more updates pass.
        canvas.reset();
        for (int update = 0; update < 4; ++update) {
            imgui.new_frame();
            ImGui::EndFrame();
            store.collect_released(last_frame.textures());
        }
        // Another frame's texture of that size is made meanwhile.
        TextureHandle other = store.create("bitmap-frame-1", 8, 8, blue.data(), TextureFilter::Nearest);
        ASSERT_TRUE(other);

        // The dialog paints the kept lists.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        ASSERT_TRUE(last_frame.data());
        ImGui_ImplSDLRenderer_RenderDrawData(last_frame.data());
        std::array<std::uint8_t, 4> pixel{};
        SDL_Rect one{32, 32, 1, 1};
        ASSERT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, pixel.data(), 4), 0);
        EXPECT_EQ(pixel[0], 255) << "the kept frame shows its own picture";
        EXPECT_EQ(pixel[2], 0) << "not the other frame's";

        // Once a frame is drawn again, the texture is free for reuse.
        imgui.new_frame();
        ImGui::Render();
        last_frame.keep(ImGui::GetDrawData());
        store.collect_released(last_frame.textures());
        EXPECT_TRUE(store.has_spare(8, 8));
    }
    ImGui_ImplSDLRenderer_Shutdown();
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
