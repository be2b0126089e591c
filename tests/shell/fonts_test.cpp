#include <gtest/gtest.h>

#include <imgui.h>

#include "platform/system.h"
#include "shell/shell.h"
#include "support/fakes.h"
#include "support/imgui_context.h"
#include "support/portable.h"

namespace tindrel {
namespace {

using testing::FakeEnvironment;

const char* const NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class FontSetup : public ::testing::Test {
protected:
    // Font setup starts from an empty atlas, as the application's does.
    void SetUp() override { imgui_ = std::make_unique<testing::HeadlessImGui>(ImVec2(1280, 980), false); }
    void TearDown() override { imgui_.reset(); }
    static std::vector<std::string> config_names() {
        std::vector<std::string> names;
        for (const ImFontConfig& c : ImGui::GetIO().Fonts->ConfigData) names.push_back(c.Name);
        return names;
    }
    std::unique_ptr<testing::HeadlessImGui> imgui_;
};

TEST_F(FontSetup, FirstReadableWindowsFontBecomesJpUi) {
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto) << "fonts-noto-cjk is installed by scripts/bootstrap";
    FakeEnvironment env;
    env.vars["WINDIR"] = "/win";
    std::filesystem::path fonts = std::filesystem::path("/win") / "Fonts";
    env.files[(fonts / "YuGothM.ttc").string()] = *noto;
    env.files[(fonts / "meiryo.ttc").string()] = *noto;
    std::optional<std::string> chosen = setup_japanese_font(env);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (fonts / "YuGothM.ttc").string());
    EXPECT_EQ(env.reads, (std::vector<std::string>{(fonts / "YuGothR.ttc").string(), (fonts / "YuGothM.ttc").string()}))
        << "later candidates are not read";
    std::vector<std::string> names = config_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "jp_ui") << "jp_ui leads the proportional font";
    EXPECT_EQ(names.back().substr(0, 5), "jp_ui") << "and follows the monospace default";
}

TEST_F(FontSetup, UnusableFontKeepsDefaults) {
    FakeEnvironment env;
    env.files[(windows_font_folder(env) / "YuGothR.ttc").string()] = "this is not a font at all";
    EXPECT_FALSE(setup_japanese_font(env));
    EXPECT_TRUE(ImGui::GetIO().Fonts->ConfigData.empty()) << "the atlas is left alone";
    testing::HeadlessImGui::build_fonts();
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << "the default font still builds";
}

TEST_F(FontSetup, FallsBackToSystemLookupOnLinux) {
    FakeEnvironment env;
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    env.files[NOTO] = *noto;
    env.fallback_font = Environment::FontFace{NOTO, 0};
    EXPECT_EQ(setup_japanese_font(env), std::optional<std::string>(NOTO));
    EXPECT_EQ(config_names().front(), "jp_ui");
}

TEST(FontCheck, RejectsWhatTheRasteriserCannotOpen) {
    EXPECT_FALSE(is_usable_font("", 0));
    EXPECT_FALSE(is_usable_font(std::string(4096, '\0'), 0));
    EXPECT_FALSE(is_usable_font("ttcf garbage", 0));
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    EXPECT_TRUE(is_usable_font(*noto, 0));
    EXPECT_FALSE(is_usable_font(*noto, 99)) << "a face index the collection doesn't have";
    EXPECT_FALSE(is_usable_font(noto->substr(0, 2000), 0)) << "truncated file";
}

TEST(SystemFontLookup, FindsAJapaneseFace) {
    SKIP_ON_WINDOWS("the fallback asks fontconfig; Windows faces come from its font folder");
    SystemEnvironment env;
    std::optional<Environment::FontFace> face = env.fallback_japanese_font();
    ASSERT_TRUE(face) << "fontconfig should find the Noto CJK face";
    EXPECT_TRUE(std::filesystem::exists(face->file));
}

} // namespace
} // namespace tindrel
