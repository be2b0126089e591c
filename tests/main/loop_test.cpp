// The main loop's handling of the events SDL posts about the renderer, driven through SDL's own queue with
// a software renderer and no window. The display scale's wiring (window_interface_scale) needs a window
// that SDL scales: its offscreen and dummy drivers map points to pixels one to one and give no DPI, so
// only the Windows run (tests/smoke/wine_scale.sh) reaches a scale other than 1 through it; the decision
// itself is interface_scale's (tests/platform/window_fit_test.cpp).
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include <array>

#include "main/kept_frame.h"
#include "main/loop.h"
#include "platform/frame_pacing.h"
#include "platform/pen.h"
#include "platform/texture_store_sdl.h"
#include "shell/app_state.h"
#include "shell/fonts.h"
#include "support/harness.h"
#include "support/software_renderer.h"

namespace tindrel {
namespace {

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    static void post(Uint32 type) {
        SDL_Event event{};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    testing::SoftwareRenderer target{320, 240};
    SDL_Renderer* renderer = target.renderer;
};

// A 1 x 1 upload into a texture: fails once the texture is gone with the device.
bool takes_pixels(TextureStore& store, const TextureHandle& texture) {
    const std::array<std::uint8_t, 4> pixel{1, 2, 3, 255};
    return texture && store.update(texture, 0, 0, 1, 1, pixel.data()).ok();
}

TEST_F(LoopTest, ALostDeviceTakesTheTexturesAndTheApplicationMakesItsOwnAgain) {
    testing::TempDir dir;
    testing::HeadlessImGui imgui(ImVec2(320, 240), false);
    ASSERT_TRUE(ImGui_ImplSDLRenderer_Init(renderer));
    {
        testing::FakeServices fakes;
        SdlTextureStore textures(renderer);
        Services services = fakes.services();
        services.textures = &textures;
        FramePacer pacer(fakes.clock);
        KeptFrame kept;
        LoopEvents events(nullptr, renderer, textures, kept);
        std::unique_ptr<AppState> app = AppState::create(services, make_pen_state());

        // One turn of the loop as the program runs it, drawn into the software renderer.
        auto turn = [&] {
            FrameInput input;
            if (events.gather()) pacer.owe_frame();
            EXPECT_FALSE(events.take_frame(input, pacer));
            events.before_update(*app);
            if (grow_interface_fonts()) {
                ImGui_ImplSDLRenderer_DestroyFontsTexture();
                kept.forget();
            }
            ImGui_ImplSDLRenderer_NewFrame();
            ImGui::GetIO().DisplaySize = imgui.display;
            ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            app->update(input);
            const bool spoilt = events.frame_spoilt();
            if (spoilt) {
                ImGui::EndFrame();
                return false;
            }
            ImGui::Render();
            render_interface(renderer, ImGui::GetDrawData());
            kept.keep(ImGui::GetDrawData());
            textures.collect_released(kept.textures());
            return true;
        };
        for (int i = 0; i < 3; ++i) turn();
        ASSERT_FALSE(app->frame_textures.empty());
        ASSERT_TRUE(takes_pixels(textures, *app->frame_textures[0].texture)) << "the canvas has its texture";
        ASSERT_TRUE(kept.data());
        ASSERT_NE(ImGui::GetIO().Fonts->TexID, nullptr);

        post(SDL_RENDER_DEVICE_RESET);
        EXPECT_TRUE(events.gather()) << "the reset is seen";
        EXPECT_FALSE(kept.data()) << "the kept lists draw textures that are gone";
        EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr) << "the font texture is made again";
        EXPECT_FALSE(takes_pixels(textures, *app->frame_textures[0].texture)) << "the canvas texture went with it";

        EXPECT_TRUE(turn());
        ASSERT_TRUE(app->frame_textures[0].texture);
        EXPECT_TRUE(takes_pixels(textures, *app->frame_textures[0].texture)) << "the application made its own again";
        EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);

        // The device goes while a dialog holds the loop: the window is painted without the lost textures,
        // the frame the dialog interrupted is not drawn, and the next one has its textures again.
        post(SDL_RENDER_DEVICE_RESET);
        EXPECT_TRUE(events.while_dialog()) << "the dialog goes on";
        EXPECT_FALSE(kept.data());
        EXPECT_TRUE(events.frame_spoilt());
        EXPECT_FALSE(events.frame_spoilt()) << "once";
        EXPECT_TRUE(turn());
        EXPECT_TRUE(takes_pixels(textures, *app->frame_textures[0].texture));

        post(SDL_QUIT);
        EXPECT_FALSE(events.while_dialog()) << "a quit ends the dialog's wait";
        FrameInput input;
        EXPECT_FALSE(events.gather());
        EXPECT_TRUE(events.take_frame(input, pacer)) << "and then asks the loop to close";
        app.reset();
    }
    ImGui_ImplSDLRenderer_Shutdown();
}

} // namespace
} // namespace tindrel
