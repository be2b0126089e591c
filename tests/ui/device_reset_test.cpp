// The renderer losing its device, and refusing pixels: what the window shows afterwards.
#include <gtest/gtest.h>

#include <map>

#include "drawing/frame_textures.h"
#include "drawing/frames.h"
#include "export/export_section.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "reference/small_build.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;
using testing::UiHarness;

class DeviceResetUi : public ::testing::Test {
protected:
    void SetUp() override {
        // Texture ids apart from the font atlas id the harness uses.
        ui.fakes.textures.next_id = 100;
        app = &ui.start();
        app->show_help = false;
        ui.frames(2);
    }
    void TearDown() override {
        clear_shown_reference(*app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }

    ImVec2 canvas_point(float fx, float fy) const {
        const UiProbe::Item* canvas = ui.find("canvas");
        if (!canvas) return ImVec2(-1, -1);
        return ImVec2(canvas->min.x + fx * (canvas->max.x - canvas->min.x),
                      canvas->min.y + fy * (canvas->max.y - canvas->min.y));
    }
    void stroke(float fx0, float fy0, float fx1, float fy1) {
        ui.mouse_move(canvas_point(fx0, fy0));
        ui.mouse_down(canvas_point(fx0, fy0));
        ui.mouse_move(canvas_point((fx0 + fx1) / 2, (fy0 + fy1) / 2));
        ui.mouse_move(canvas_point(fx1, fy1));
        ui.mouse_up(canvas_point(fx1, fy1));
    }

    // What the last frame's draw lists show, but the font atlas: each texture's name and pixels. Ids
    // that name no texture of the store go into dead.
    std::map<std::string, std::vector<std::uint8_t>> shown(std::vector<TextureId>& dead) const {
        std::map<std::string, std::vector<std::uint8_t>> textures;
        const ImDrawData* data = ImGui::GetDrawData();
        if (!data) return textures;
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
                const TextureId id = cmd.GetTexID();
                if (id == ImGui::GetIO().Fonts->TexID) continue;
                auto it = ui.fakes.textures.live.find(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id)));
                if (it == ui.fakes.textures.live.end())
                    dead.push_back(id);
                else
                    textures[it->second.name] = it->second.rgba;
            }
        return textures;
    }

    UiHarness ui;
    AppState* app = nullptr;
};

// Frames with drawings (the current one and its onion neighbour), the reference, the thumbnails and the
// sheet preview: after the device is lost, each is drawn from a texture
// that exists, with the pixels it showed before.
TEST_F(DeviceResetUi, EveryShownTextureIsMadeAgainWithItsPicture) {
    const fs::path refs = ui.dir->path() / "refs";
    for (int i = 0; i < 3; ++i) {
        const std::string stem = "r" + std::to_string(i);
        const Rgb colour{200, 30, static_cast<std::uint8_t>(i * 60)};
        ASSERT_TRUE(testing::write_png(refs / (stem + ".png"), 30, 40, colour));
        ASSERT_TRUE(testing::write_jpeg(refs / "Small" / (stem + ".jpg"), 30, 40, colour));
    }
    open_reference_folder(*app, refs);
    ASSERT_TRUE(testing::wait_until([&] {
        ui.frame();
        return is_current_reference_shown(*app);
    }));
    stroke(0.2f, 0.2f, 0.6f, 0.7f);
    add_frame(*app);
    ui.frame();
    stroke(0.7f, 0.1f, 0.3f, 0.9f);
    app->onion_skin_enabled = true;
    update_sheet_preview(*app);
    ASSERT_TRUE(app->export_task);
    app->export_task->wait();
    ui.frames(2);
    ASSERT_TRUE(app->show_sheet_preview);
    ASSERT_TRUE(testing::wait_for_reference_threads());
    ui.frame();

    std::vector<TextureId> dead;
    const auto before = shown(dead);
    ASSERT_TRUE(dead.empty());
    std::map<std::string, int> kinds;
    for (const auto& [name, pixels] : before)
        for (const char* kind : {"bitmap-frame-", "reference-thumb-", "reference-", "sheet-preview"})
            if (name.rfind(kind, 0) == 0) {
                ++kinds[kind];
                break;
            }
    EXPECT_EQ(kinds["bitmap-frame-"], 2) << "the frame and its onion neighbour";
    EXPECT_EQ(kinds["reference-"], 1);
    EXPECT_EQ(kinds["reference-thumb-"], 3);
    EXPECT_EQ(kinds["sheet-preview"], 1);

    ui.fakes.textures.lose_device();
    app->textures_lost();
    ui.frame();
    const auto after = shown(dead);
    EXPECT_TRUE(dead.empty()) << dead.size() << " draws of lost textures";
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, pixels] : before) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name << " is shown again";
        EXPECT_TRUE(it->second == pixels) << name << " shows the picture it showed";
    }
    EXPECT_TRUE(app->show_sheet_preview);
    EXPECT_TRUE(is_current_reference_shown(*app)) << "made again in place, not loaded anew";
}

// The renderer refuses pixels: a stroke whose upload was refused is drawn by the next frame that the
// renderer takes pixels in, without waiting for another change; a frame whose texture could not be filled
// has none rather than one showing something else, and is built whole once the renderer takes pixels.
TEST_F(DeviceResetUi, ARefusedFillIsBuiltAgainOnceTheRendererTakesPixels) {
    auto shows_its_layers = [&](std::uint64_t i) {
        const auto* texture = ui.fakes.textures.find(frame_texture_name(i));
        if (!texture) return false;
        std::vector<std::uint8_t> expected(std::size_t{CANVAS_WIDTH} * CANVAS_HEIGHT * 4);
        compose_frame_pixels(app->frames[i], DirtyRect{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}, expected.data());
        return texture->rgba == expected;
    };
    stroke(0.2f, 0.2f, 0.6f, 0.7f);
    ASSERT_TRUE(shows_its_layers(0));

    ui.fakes.textures.refuse_fills = true;
    stroke(0.7f, 0.1f, 0.3f, 0.9f);
    ASSERT_GT(ui.fakes.textures.refused, 0) << "the stroke's uploads were refused";
    ui.fakes.textures.refuse_fills = false;
    ui.frame();
    EXPECT_TRUE(shows_its_layers(0)) << "the refused stroke is shown at the next frame";

    ui.fakes.textures.refuse_fills = true;
    add_frame(*app);
    ui.frame();
    EXPECT_FALSE(ui.fakes.textures.find(frame_texture_name(1))) << "no texture rather than a refused one";

    ui.fakes.textures.refuse_fills = false;
    ui.frame();
    previous_frame(*app);
    ui.frame();
    for (std::uint64_t i : {0u, 1u}) EXPECT_TRUE(shows_its_layers(i)) << "frame " << i << " shows its layers";
}

} // namespace
} // namespace tindrel
