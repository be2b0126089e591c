// The reference column through the whole update: the strip's cells, the view's click, wheel and drag.
#include <gtest/gtest.h>

#include <algorithm>

#include "export/names.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "reference/reference_view.h"
#include "platform/path_text.h"
#include "support/harness.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Rgb;
using testing::UiHarness;

TEST(ReferenceFit, FitsABoxOfAtLeast320By240ThenZooms) {
    struct Case {
        ImVec2 view;
        std::uint32_t w, h;
        std::uint8_t turns;
        float zoom;
        ImVec2 expected;
    };
    const Case cases[] = {
        {{200, 150}, 1000, 500, 0, 1.0f, {320, 160}}, // a small view: the image is larger than it
        {{200, 150}, 1000, 500, 1, 1.0f, {120, 240}}, // a quarter turn shows it standing
        {{200, 150}, 1000, 500, 3, 1.0f, {120, 240}},
        {{200, 150}, 1000, 500, 2, 1.0f, {320, 160}},
        {{600, 800}, 1200, 1600, 0, 1.0f, {600, 800}},
        {{600, 400}, 1200, 1600, 0, 1.0f, {300, 400}}, // fills the height
        {{600, 400}, 1200, 1600, 0, 2.0f, {600, 800}},
        {{400, 400}, 1000, 0, 0, 1.0f, {400, 0.4f}},   // a height of 0 counts as 1
    };
    for (const Case& c : cases) {
        ImVec2 size = reference_fit_size(c.view, c.w, c.h, c.turns, c.zoom);
        EXPECT_NEAR(size.x, c.expected.x, 1e-3) << c.w << "x" << c.h << " turns " << int(c.turns);
        EXPECT_NEAR(size.y, c.expected.y, 1e-3) << c.w << "x" << c.h << " turns " << int(c.turns);
    }
}

TEST(ReferenceZoom, OneStepPerFrameWithinItsBounds) {
    EXPECT_FLOAT_EQ(zoom_step(1.0f, 1.0f), 1.08f);
    EXPECT_FLOAT_EQ(zoom_step(1.0f, 3.0f), 1.08f); // two notches in one frame are one step
    EXPECT_FLOAT_EQ(zoom_step(1.0f, -0.1f), 0.92f);
    EXPECT_FLOAT_EQ(zoom_step(6.0f, 1.0f), 6.0f);
    EXPECT_FLOAT_EQ(zoom_step(0.25f, -1.0f), 0.25f);
    EXPECT_FLOAT_EQ(zoom_step(1.0f, 0.0f), 1.0f);
}

class ReferenceColumnUi : public ::testing::Test {
protected:
    void SetUp() override {
        ui.fakes.textures.next_id = 100;
        app = &ui.start();
        app->show_help = false;
        app->reference_order_mode = ReferenceOrderMode::Sequential;
        refs = ui.dir->path() / "refs";
    }
    void TearDown() override {
        clear_shown_reference(*app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    // A folder of n PNGs with Small copies (written straight into Small, so nothing converts).
    void small_folder(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string stem = "r" + std::to_string(i);
            ASSERT_TRUE(testing::write_png(refs / (stem + ".png"), 30, 40, Rgb{200, 30, static_cast<std::uint8_t>(i * 60)}));
            ASSERT_TRUE(testing::write_jpeg(refs / "Small" / (stem + ".jpg"), 30, 40,
                                            Rgb{200, 30, static_cast<std::uint8_t>(i * 60)}));
        }
    }
    int thumbnail_textures() const {
        return static_cast<int>(std::count_if(ui.fakes.textures.live.begin(), ui.fakes.textures.live.end(),
                                              [](const auto& t) { return t.second.name.rfind("reference-thumb-", 0) == 0; }));
    }
    ImVec2 view_centre() const { return ui.centre_of("reference view"); }

    UiHarness ui;
    AppState* app = nullptr;
    fs::path refs;
};

TEST_F(ReferenceColumnUi, ClickingTheViewPicksAFolderAndOpensIt) {
    small_folder(3);
    app->session.choose_folder("  " + refs.string() + "  ");
    ui.fakes.dialogs.folders = {std::optional<fs::path>(refs)};
    ui.frame();
    ASSERT_TRUE(ui.click("reference view"));
    ASSERT_EQ(ui.fakes.dialogs.asked.size(), 1u);
    EXPECT_EQ(ui.fakes.dialogs.asked[0], "pick_folder::" + refs.string()) << "no title, the trimmed folder to start in";
    EXPECT_EQ(app->session.reference_folder(), refs.string());
    EXPECT_EQ(app->session.reference_paths().size(), 3u);
    // Opened and shown in the click's own frame: the Small copy decodes on the UI thread.
    EXPECT_TRUE(is_current_reference_shown(*app));
    EXPECT_EQ(app->status_message, "Loaded. Showing 1/3.");

    // A cancelled pick changes nothing; a dialog that can't be shown says why.
    ui.fakes.dialogs.folders = {std::optional<fs::path>(), Error{"No dialog program found: install zenity or kdialog"}};
    ASSERT_TRUE(ui.click("reference view"));
    EXPECT_EQ(app->status_message, "Loaded. Showing 1/3.");
    EXPECT_EQ(app->session.reference_paths().size(), 3u);
    app->language = Language::Japanese;
    ASSERT_TRUE(ui.click("reference view"));
    EXPECT_EQ(app->status_message,
              "フォルダー選択ダイアログを開けませんでした: No dialog program found: install zenity or kdialog");
    EXPECT_EQ(app->session.reference_folder(), refs.string());
}

TEST_F(ReferenceColumnUi, AQuestionThatCannotBeAskedIsReported) {
    ASSERT_TRUE(testing::write_png(refs / "a.png", 10, 10, Rgb{1, 2, 3}));
    ui.fakes.dialogs.folders = {std::optional<fs::path>(refs)};
    ui.fakes.dialogs.answers = {Error{"No message system available"}};
    ui.frame();
    ASSERT_TRUE(ui.click("reference view"));
    EXPECT_EQ(app->status_message, "Could not ask about the Small folder: No message system available");
    EXPECT_FALSE(app->session.small_build_rx());
}

// A name outside ASCII turns into one "_" a character, as export names do, not one a byte.
TEST_F(ReferenceColumnUi, AThumbnailOfANonAsciiNameIsNamedByTheExportSanitiser) {
    ASSERT_TRUE(testing::write_png(refs / path_from_utf8("ポーズ.png"), 30, 40, Rgb{10, 20, 30}));
    ASSERT_TRUE(testing::write_jpeg(refs / "Small" / path_from_utf8("ポーズ.jpg"), 30, 40, Rgb{10, 20, 30}));
    on_reference_list_ready(*app, refs);
    ui.frames(2);
    const std::string key = reference_thumbnail_key(refs / path_from_utf8("ポーズ.png"));
    ASSERT_TRUE(app->thumbnail_textures.count(key));
    const std::string expected = "reference-thumb-" + sanitize_export_name(key);
    // "/", three characters and "." each give one "_" (nine bytes would give eleven).
    const std::string tail = "Small_____jpg_64";
    ASSERT_GE(expected.size(), tail.size());
    EXPECT_EQ(expected.substr(expected.size() - tail.size()), tail) << expected;
    EXPECT_TRUE(std::any_of(ui.fakes.textures.live.begin(), ui.fakes.textures.live.end(),
                            [&](const auto& t) { return t.second.name == expected; }));
}

TEST_F(ReferenceColumnUi, TheStripHasOneCellPerOrderPositionAndSelectsByClick) {
    small_folder(3);
    on_reference_list_ready(*app, refs);
    ui.frames(2);
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(ui.find("thumbnail " + std::to_string(p))) << p;
    EXPECT_EQ(thumbnail_textures(), 3);
    for (const auto& [id, texture] : ui.fakes.textures.live) {
        if (texture.name.rfind("reference-thumb-", 0) != 0) continue;
        // The key passed through the file-name sanitiser: "thumb:" becomes "thumb_".
        EXPECT_EQ(texture.name.rfind("reference-thumb-thumb_", 0), 0u) << texture.name;
        EXPECT_EQ(texture.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
                  std::string::npos)
            << texture.name;
    }
    const std::string key = reference_thumbnail_key(refs / "r1.png");
    EXPECT_EQ(key, "thumb:" + (refs / "Small" / "r1.jpg").string() + "|64") << "no _thumbs file yet: the Small copy";
    ASSERT_TRUE(app->thumbnail_textures.count(key));

    app->reference_zoom = 3.0f;
    ASSERT_TRUE(ui.click("thumbnail 3"));
    EXPECT_EQ(app->session.reference_position(), 2u);
    EXPECT_EQ(app->reference_zoom, 1.0f);
    ui.frame(); // the next frame's poll shows it
    EXPECT_TRUE(is_current_reference_shown(*app));

    // Positions that share one image share its thumbnail; a position past the listed images gets no cell.
    ReferenceSessionTestHook::set_order(app->session, {1, 1, 7, 1});
    ReferenceSessionTestHook::set_position(app->session, 0);
    const int created = ui.fakes.textures.created;
    ui.frames(2);
    EXPECT_TRUE(ui.find("thumbnail 1") && ui.find("thumbnail 2") && ui.find("thumbnail 4"));
    EXPECT_FALSE(ui.find("thumbnail 3"));
    EXPECT_EQ(ui.fakes.textures.created - created, 1) << "only the reference itself was uploaded again";
}

TEST_F(ReferenceColumnUi, AThumbnailIsLoadedAgainOnceItsThumbsFileExists) {
    small_folder(1);
    on_reference_list_ready(*app, refs);
    ui.frames(2);
    const std::string before = reference_thumbnail_key(refs / "r0.png");
    ASSERT_TRUE(app->thumbnail_textures.count(before));
    ASSERT_TRUE(testing::write_jpeg(refs / "Small" / "_thumbs" / "r0.jpg", 64, 64, Rgb{9, 9, 9}));
    ui.frame();
    const std::string after = reference_thumbnail_key(refs / "r0.png");
    EXPECT_EQ(after, "thumb:" + (refs / "Small" / "_thumbs" / "r0.jpg").string() + "|64");
    EXPECT_TRUE(app->thumbnail_textures.count(after));
    EXPECT_TRUE(app->thumbnail_textures.count(before)) << "the old entry stays until the map is emptied";
}

// A file that can't be decoded is not decoded again at every frame its grey cell shows: the failure is
// remembered until the folder is listed again.
TEST_F(ReferenceColumnUi, AThumbnailThatWillNotLoadIsRememberedUntilTheFolderChanges) {
    ASSERT_TRUE(testing::write_bytes(refs / "Small" / "bad.png", "broken"));
    on_reference_list_ready(*app, refs / "Small");
    ui.frames(3);
    EXPECT_TRUE(ui.find("thumbnail 1"));
    EXPECT_EQ(thumbnail_textures(), 0);

    // Mended behind the program's back: a decode in a later frame would show it now.
    ASSERT_TRUE(testing::write_png(refs / "Small" / "bad.png", 30, 40, Rgb{10, 200, 10}));
    ui.frames(3);
    EXPECT_EQ(thumbnail_textures(), 0) << "decoded again although it failed";

    on_reference_list_ready(*app, refs / "Small");
    ui.frames(2);
    EXPECT_EQ(thumbnail_textures(), 1) << "a new listing tries it again";
}

TEST_F(ReferenceColumnUi, WheelZoomsOncePerFrameOverTheView) {
    small_folder(1);
    on_reference_list_ready(*app, refs);
    ui.frame();
    ui.mouse_move(view_centre());
    FrameInput up;
    up.wheel_y = 2.0f;
    ui.frame(up);
    EXPECT_FLOAT_EQ(app->reference_zoom, 1.08f);
    FrameInput cancelling; // an up and a down notch in one frame add up to nothing
    ui.frame(cancelling);
    EXPECT_FLOAT_EQ(app->reference_zoom, 1.08f);
    ui.mouse_move(ImVec2(5, 5)); // off the view
    ui.frame(up);
    EXPECT_FLOAT_EQ(app->reference_zoom, 1.08f);
}

TEST_F(ReferenceColumnUi, RightDragPansAndALeftDragDoesNot) {
    small_folder(1);
    on_reference_list_ready(*app, refs);
    ui.frame();
    const ImVec2 c = view_centre();
    ui.mouse_move(c);
    ui.set_right_button(true);
    ui.frame();
    ui.mouse_move(ImVec2(c.x + 30, c.y - 10));
    ui.mouse_move(ImVec2(c.x + 50, c.y - 10));
    ui.set_right_button(false);
    ui.frame();
    EXPECT_FLOAT_EQ(app->reference_pan.x, 50.0f);
    EXPECT_FLOAT_EQ(app->reference_pan.y, -10.0f);
    EXPECT_TRUE(ui.fakes.dialogs.asked.empty()) << "a secondary click never opens the picker";
}

TEST_F(ReferenceColumnUi, TheLoadedBadgeAsksForItsOwnRepaints) {
    small_folder(1);
    on_reference_list_ready(*app, refs);
    ui.frame();
    ASSERT_TRUE(is_current_reference_shown(*app));
    ui.fakes.repaint.requests.clear();
    ui.frame();
    EXPECT_NE(std::find(ui.fakes.repaint.requests.begin(), ui.fakes.repaint.requests.end(), 16ms),
              ui.fakes.repaint.requests.end());
    ui.fakes.clock.advance(1200ms);
    ui.fakes.repaint.requests.clear();
    ui.frame();
    EXPECT_TRUE(ui.fakes.repaint.requests.empty()) << "the badge is gone and nothing else asks";
}

} // namespace
} // namespace tindrel
