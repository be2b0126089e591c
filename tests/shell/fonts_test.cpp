/*
 * Tests how a Japanese face is chosen, put into Dear ImGui's font atlas and grown as texts need
 * more glyphs or sizes, and how fonts are made at a display scale. Most cases run on a headless
 * context: FontSetup starts with an empty atlas, and GrowingFonts goes on to set up the Noto face
 * and build it. What one frame asks for enters the atlas at the start of the next, so the growth
 * tests draw frames in pairs and look at the glyphs after the second. Font 0 is the interface font
 * and font 1 the monospace one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "platform/system.h"
#include "shell/font_builder.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "support/fakes.h"
#include "support/imgui_context.h"
#include "support/portable.h"

namespace tindrel {
namespace {

using testing::FakeEnvironment;

// The machine's own Noto face (TINDREL_HOST_ROOT: under Wine the host's files are on drive Z:).
const char* const NOTO = TINDREL_HOST_ROOT "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class FontSetup : public ::testing::Test {
protected:
    // Font setup starts from an empty atlas, as the application's does.
    void SetUp() override {
        imgui_ = std::make_unique<testing::HeadlessImGui>(ImVec2(1280, 980), false);
    }
    void TearDown() override { imgui_.reset(); }
    // Names of the atlas's font sources in the order they were added. ConfigData is filled when a
    // font is added, so this works before the atlas is built.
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
    // YuGothR.ttc is left out on purpose: its read fails and the search moves on to YuGothM.ttc.
    // meiryo.ttc is there and usable, so its absence from env.reads shows that the search ends at
    // the first face that works.
    env.files[(fonts / "YuGothM.ttc").string()] = *noto;
    env.files[(fonts / "meiryo.ttc").string()] = *noto;
    std::unique_ptr<FontSet> chosen = setup_japanese_font(env);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->file(), (fonts / "YuGothM.ttc").string());
    EXPECT_EQ(env.reads, (std::vector<std::string>{(fonts / "YuGothR.ttc").string(), (fonts / "YuGothM.ttc").string()}))
        << "later candidates are not read";
    std::vector<std::string> names = config_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "jp_ui") << "jp_ui leads the proportional font";
    const ImFont* monospace = ImGui::GetIO().Fonts->Fonts[1];
    // Two sources in one font: the monospace default first, then the Japanese face merged into it
    // for the characters the default lacks.
    ASSERT_EQ(monospace->ConfigDataCount, 2);
    // Compares the first five characters only, so the name may go on after jp_ui.
    EXPECT_EQ(std::string(monospace->ConfigData[1].Name).substr(0, 5), "jp_ui") << "and follows the monospace default";
}

TEST_F(FontSetup, UnusableFontKeepsDefaults) {
    FakeEnvironment env;
    env.files[(windows_font_folder(env) / "YuGothR.ttc").string()] = "this is not a font at all";
    EXPECT_FALSE(setup_japanese_font(env));
    EXPECT_TRUE(ImGui::GetIO().Fonts->ConfigData.empty()) << "the atlas is left alone";
    // ImGui adds its built-in font when it builds an atlas that has no sources. That is why
    // leaving the atlas empty after a failed setup still gives readable text, while a half-added
    // face would not.
    testing::HeadlessImGui::build_fonts();
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << "the default font still builds";
}

TEST_F(FontSetup, FallsBackToSystemLookupOnLinux) {
    FakeEnvironment env;
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    // No file of the Windows font folder is in the fake, so those candidates fail and the fallback
    // face is used. Its bytes come through the environment too, hence the entry under NOTO.
    env.files[NOTO] = *noto;
    env.fallback_font = Environment::FontFace{NOTO, 0};
    std::unique_ptr<FontSet> chosen = setup_japanese_font(env);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->file(), NOTO);
    EXPECT_EQ(config_names().front(), "jp_ui");
}

TEST(FontCheck, RejectsWhatTheRasteriserCannotOpen) {
    EXPECT_FALSE(is_usable_font("", 0));
    EXPECT_FALSE(is_usable_font(std::string(4096, '\0'), 0));
    // "ttcf" is the tag that opens a font collection: the right first bytes are not enough, the
    // face itself has to open.
    EXPECT_FALSE(is_usable_font("ttcf garbage", 0));
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    EXPECT_TRUE(is_usable_font(*noto, 0));
    EXPECT_FALSE(is_usable_font(*noto, 99)) << "a face index the collection doesn't have";
    EXPECT_FALSE(is_usable_font(noto->substr(0, 2000), 0)) << "truncated file";
}

// Asks the real system rather than a fake, so the result depends on the fonts installed. Only the
// existence of the file is checked, not which face was picked.
TEST(SystemFontLookup, FindsAJapaneseFace) {
    SKIP_ON_WINDOWS("the fallback asks fontconfig; Windows faces come from its font folder");
    SystemEnvironment env;
    std::optional<Environment::FontFace> face = env.fallback_japanese_font();
    ASSERT_TRUE(face) << "fontconfig should find the Noto CJK face";
    EXPECT_TRUE(std::filesystem::exists(face->file));
}


constexpr ImWchar TAKA = 0x9AD9;  // 髙, of family names: outside the common kanji
constexpr ImWchar NAGI = 0x5F45;  // 彅, likewise
constexpr ImWchar THAI_KO = 0x0E01; // a letter the Japanese face hasn't got

// An application-free atlas with the Japanese face set up, as the program has it before its first frame.
class GrowingFonts : public ::testing::Test {
protected:
    // The order matters: setup needs a current ImGui context and an environment that can already
    // supply the face, and the build needs the sources that setup added. An ASSERT that fails here
    // keeps the test body from running, so the tests can use fonts_ without checking it.
    void SetUp() override {
        imgui_ = std::make_unique<testing::HeadlessImGui>(ImVec2(1280, 980), false);
        std::optional<std::string> noto = read_whole_file(NOTO);
        ASSERT_TRUE(noto) << "fonts-noto-cjk is installed by scripts/bootstrap";
        env_.files[NOTO] = *noto;
        env_.fallback_font = Environment::FontFace{NOTO, 0};
        fonts_ = setup_japanese_font(env_);
        ASSERT_TRUE(fonts_);
        testing::HeadlessImGui::build_fonts();
    }
    // The font set goes while the context it was set up in still exists. The members are declared
    // in an order that gives the same result if they are destroyed without this call.
    void TearDown() override {
        fonts_.reset();
        imgui_.reset();
    }
    // One frame in which draw runs; the atlas grows at the start of the next, as in the program's loop.
    void frame(const std::function<void()>& draw) {
        imgui_->new_frame();
        ImGui::Begin("fonts");
        draw();
        ImGui::End();
        ImGui::Render();
    }
    // Looked up afresh on each call, so a test never holds on to a font pointer from before the
    // atlas grew.
    static ImFont* interface() { return ImGui::GetIO().Fonts->Fonts[0]; }

    std::unique_ptr<testing::HeadlessImGui> imgui_;
    testing::FakeEnvironment env_;
    std::unique_ptr<FontSet> fonts_;
};

TEST_F(GrowingFonts, RareKanjiOfANameArriveOneFrameAfterItIsDrawn) {
    EXPECT_EQ(interface()->FindGlyphNoFallback(TAKA), nullptr) << "the atlas starts without it";
    EXPECT_NE(interface()->FindGlyphNoFallback(0x3042), nullptr) << "kana are there from the start";
    EXPECT_NE(interface()->FindGlyphNoFallback(0x753B), nullptr) << "and the kanji of the program's texts (画)";
    const std::string name = "\xE9\xAB\x99\xE6\xA9\x8B \xE8\x8D\x89\xE5\xBD\x85.png"; // 髙橋 草彅.png
    frame([&] {
        note_interface_text(name);
        ImGui::TextUnformatted(name.c_str());
    });
    // The name is not noted again: the growth at the start of this frame comes from what the frame
    // before noted.
    frame([&] { ImGui::TextUnformatted(name.c_str()); });
    EXPECT_NE(interface()->FindGlyphNoFallback(TAKA), nullptr);
    EXPECT_NE(interface()->FindGlyphNoFallback(NAGI), nullptr);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
}

// The loop drops the atlas's pixels once the renderer has them. When the renderer loses its device, it
// makes the font texture again from the atlas: the pixels are built again, grown glyphs included, exactly
// as they were uploaded.
TEST_F(GrowingFonts, PixelsDroppedAfterUploadAreBuiltAgainAsTheyWere) {
    const std::string name = "\xE9\xAB\x99\xE6\xA9\x8B.png"; // 髙橋.png
    frame([&] {
        note_interface_text(name);
        ImGui::TextUnformatted(name.c_str());
    });
    frame([&] { ImGui::TextUnformatted(name.c_str()); });
    ASSERT_NE(interface()->FindGlyphNoFallback(TAKA), nullptr);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    // A copy, because ClearTexData frees the buffer that pixels points to. RGBA32 takes 4 bytes a
    // pixel, so a 512 x 256 texture would be 524288 bytes.
    const std::vector<unsigned char> uploaded(pixels, pixels + std::size_t(width) * height * 4);
    // Copied by value: the build below may replace the font's glyph array, and a pointer into it
    // would then dangle.
    const ImFontGlyph taka = *interface()->FindGlyphNoFallback(TAKA);

    // Frees the pixels but keeps the fonts and their sources. The next GetTexDataAsRGBA32 finds no
    // pixels and builds the atlas again.
    atlas.ClearTexData();
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    ASSERT_EQ(std::size_t(width) * height * 4, uploaded.size());
    EXPECT_TRUE(std::equal(uploaded.begin(), uploaded.end(), pixels));
    const ImFontGlyph* again = interface()->FindGlyphNoFallback(TAKA);
    ASSERT_NE(again, nullptr);
    // Equal pixels alone would not show that the glyph still points at its own place in the
    // texture, so its coordinates are compared as well.
    EXPECT_EQ(again->U0, taka.U0);
    EXPECT_EQ(again->V0, taka.V0);
}

TEST_F(GrowingFonts, EachSizeGetsAFontOfItsOwn) {
    ImFont* caption = nullptr;
    frame([&] { caption = interface_font(24.0f, "Drawing 60.0s   1/12"); });
    EXPECT_EQ(caption, interface()) << "until the atlas has it, the interface font stands in, scaled";
    // The text changes as a running countdown does. 5 and 9 were not in the first text, yet the
    // font made for 24 is returned: the size decides which font it is, not the text.
    frame([&] { caption = interface_font(24.0f, "Drawing 59.5s   1/12"); });
    ASSERT_NE(caption, interface());
    EXPECT_EQ(caption->FontSize, 24.0f);
    EXPECT_NE(caption->FindGlyphNoFallback('D'), nullptr);

    ImFont* countdown = nullptr;
    ImFont* label = nullptr;
    ImFont* number = nullptr;
    // Three requests in one frame, two interface sizes and a monospace one, must all be met by the
    // next. None may replace another.
    frame([&] {
        interface_font(64.0f, "9.5");
        interface_font(15.0f, "\xE3\x83\x96\xE3\x83\xA9\xE3\x82\xB7 4.0px"); // ブラシ 4.0px
        monospace_font(18.0f, "12");
    });
    frame([&] {
        countdown = interface_font(64.0f, "8.0");
        label = interface_font(15.0f, "\xE3\x83\x96\xE3\x83\xA9\xE3\x82\xB7 6.0px");
        number = monospace_font(18.0f, "13");
    });
    EXPECT_EQ(countdown->FontSize, 64.0f);
    EXPECT_EQ(label->FontSize, 15.0f);
    EXPECT_NE(label->FindGlyphNoFallback(0x30D6), nullptr) << "the label's kana were added with it";
    EXPECT_EQ(number->FontSize, 18.0f);
    EXPECT_NE(number, ImGui::GetIO().Fonts->Fonts[1]);
    EXPECT_EQ(interface_font(16.0f, "x"), interface()) << "the interface size is the interface font";
}

TEST_F(GrowingFonts, ARareKanjiAtAnotherSizeGrowsThatSize) {
    const std::string name = "\xE9\xAB\x99.jpg"; // 髙.jpg
    // Size 15 and the rare kanji are both new here, so one growth has to bring the font and the
    // glyph together.
    frame([&] { interface_font(15.0f, name); });
    ImFont* chip = nullptr;
    frame([&] { chip = interface_font(15.0f, name); });
    EXPECT_EQ(chip->FontSize, 15.0f);
    EXPECT_NE(chip->FindGlyphNoFallback(TAKA), nullptr);
}

TEST_F(GrowingFonts, GlyphsTheFaceLacksAreAskedForOnce) {
    const std::string thai = "\xE0\xB8\x81"; // ก
    frame([&] { note_interface_text(thai); });
    // The start of this frame takes up the first request and finds no glyph in the face. Noting
    // the same text again must not queue it a second time.
    frame([&] { note_interface_text(thai); });
    EXPECT_EQ(interface()->FindGlyphNoFallback(THAI_KO), nullptr);
    // Called by hand in place of the next frame's start. False means that nothing was left to add.
    EXPECT_FALSE(grow_interface_fonts()) << "no rebuild each frame for a glyph that never comes";
}

TEST_F(GrowingFonts, CommonKanjiFollowOnceTheFirstFrameIsOut) {
    constexpr ImWchar CAT = 0x732B; // 猫: common, but in none of the program's texts
    EXPECT_EQ(interface()->FindGlyphNoFallback(CAT), nullptr) << "not held up for the first frame";
    frame([] {});
    // Without this wait the result would depend on timing. The glyphs still enter the atlas only
    // at the start of a frame, so frames have to follow.
    fonts_->wait_for_common_glyphs();
    frame([] {});
    frame([] {});
    EXPECT_NE(interface()->FindGlyphNoFallback(CAT), nullptr);
    EXPECT_NE(interface()->FindGlyphNoFallback(0x2192), nullptr) << "with the symbols (→)";
    EXPECT_EQ(interface()->FindGlyphNoFallback(TAKA), nullptr) << "rare ones still wait until a text holds them";
}

TEST_F(GrowingFonts, GrowingRasterisesOnlyTheNewGlyphs) {
    // The common glyphs are brought in first, so that they are already part of the count taken
    // below and can't be mistaken for the cost of growing.
    fonts_->wait_for_common_glyphs();
    frame([] {});
    const std::size_t before = fonts_->rasterised_glyphs();
    frame([&] { note_interface_text("\xE9\xAB\x99"); });
    frame([] {});
    // One new character, one more rasterisation: the glyphs already in the atlas are carried over,
    // not drawn again.
    EXPECT_EQ(fonts_->rasterised_glyphs(), before + 1);
}

// The builder draws what the toolkit's own FreeType builder draws: the same glyph boxes, advances and pixels.
TEST(FontBuilder, MatchesTheToolkitsFreeTypeBuilder) {
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    // Pairs of first and last code, both included, ended by 0: 95 ASCII characters, 96 codes of
    // the hiragana block and 33 kanji. Static because the atlas keeps the pointer instead of
    // copying the ranges.
    static const ImWchar ranges[] = {0x0020, 0x007E, 0x3040, 0x309F, 0x4E00, 0x4E20, 0};
    auto build = [&](ImFontAtlas& atlas, const ImFontBuilderIO* builder, float size) {
        atlas.FontBuilderIO = builder;
        ImFontConfig cfg;
        // The atlases all read the one buffer in noto. If they owned it, each would try to free
        // it.
        cfg.FontDataOwnedByAtlas = false;
        atlas.AddFontFromMemoryTTF(noto->data(), static_cast<int>(noto->size()), size, &cfg, ranges);
        ASSERT_TRUE(atlas.Build());
    };
    for (float size : {13.0f, 16.0f, 24.0f}) {
        ImFontAtlas theirs;
        ImFontAtlas ours;
        build(theirs, ImGuiFreeType::GetBuilderForFreeType(), size);
        build(ours, font_builder_io(), size);
        const ImFont* a = theirs.Fonts[0];
        const ImFont* b = ours.Fonts[0];
        EXPECT_EQ(a->Ascent, b->Ascent);
        EXPECT_EQ(a->Descent, b->Descent);
        ASSERT_EQ(a->Glyphs.Size, b->Glyphs.Size) << size;
        for (int i = 0; i < a->Glyphs.Size; ++i) {
            const ImFontGlyph& x = a->Glyphs[i];
            // Found by code, not by index, so the two builders may store their glyphs in different
            // orders. With equal counts and every code found, the sets match.
            const ImFontGlyph* y = b->FindGlyphNoFallback(static_cast<ImWchar>(x.Codepoint));
            ASSERT_NE(y, nullptr) << x.Codepoint;
            EXPECT_EQ(x.AdvanceX, y->AdvanceX) << x.Codepoint;
            EXPECT_EQ(x.X0, y->X0) << x.Codepoint;
            EXPECT_EQ(x.Y0, y->Y0) << x.Codepoint;
            EXPECT_EQ(x.X1, y->X1) << x.Codepoint;
            EXPECT_EQ(x.Y1, y->Y1) << x.Codepoint;
            const int w = static_cast<int>(x.X1 - x.X0);
            const int h = static_cast<int>(x.Y1 - x.Y0);
            // The builders may pack a glyph at different places, so each position is worked out
            // from its own texture: U0 of 0.25 in a texture 512 wide is column 128. Rounding takes
            // out the float error that a plain cast could turn into the pixel before.
            const int ax = static_cast<int>(std::lround(x.U0 * static_cast<float>(theirs.TexWidth)));
            const int ay = static_cast<int>(std::lround(x.V0 * static_cast<float>(theirs.TexHeight)));
            const int bx = static_cast<int>(std::lround(y->U0 * static_cast<float>(ours.TexWidth)));
            const int by = static_cast<int>(std::lround(y->V0 * static_cast<float>(ours.TexHeight)));
            // Counted over the whole glyph so that a mismatch gives one message with its extent,
            // not one for each pixel.
            int differing = 0;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    differing += theirs.TexPixelsAlpha8[(ay + r) * theirs.TexWidth + ax + c] !=
                                 ours.TexPixelsAlpha8[(by + r) * ours.TexWidth + bx + c];
            EXPECT_EQ(differing, 0) << "glyph " << x.Codepoint << " at " << size;
        }
    }
}


// Every character of the program's own texts (its string literals, in both languages) is in the atlas
// from the start, so no interface text waits a frame for its glyphs at the interface size.
TEST_F(GrowingFonts, ProgramTextsNeedNoGrowth) {
    std::vector<std::string> missing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TINDREL_SOURCE_DIR) / "src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::optional<std::string> source = read_whole_file(entry.path());
        ASSERT_TRUE(source);
        std::size_t line_start = 0;
        while (line_start < source->size()) {
            std::size_t line_end = source->find('\n', line_start);
            if (line_end == std::string::npos) line_end = source->size();
            const std::string_view line(source->data() + line_start, line_end - line_start);
            // Starts anew on each line, so an unpaired quote in one line can't turn the meaning of
            // the following lines around.
            bool quoted = false;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\\' && quoted) {
                    // Skips the escaped character, so that \" does not end the string.
                    ++i;
                } else if (line[i] == '"') {
                    quoted = !quoted;
                } else if (quoted && static_cast<unsigned char>(line[i]) >= 0x80) {
                    unsigned c = 0;
                    // n is the number of bytes read: 画 is E7 94 BB, so n is 3, i moves on by 2
                    // here and by 1 in the loop. Taking at least 1 matters: with n at 0, i would
                    // step back and the loop would stay on the same byte.
                    const int n = ImTextCharFromUtf8(&c, line.data() + i, line.data() + line.size());
                    // Codes from 0x10000 up are passed over, as a 16-bit ImWchar would cut them
                    // down to some other character.
                    if (c < 0x10000 && !interface()->FindGlyphNoFallback(static_cast<ImWchar>(c)))
                        missing.push_back(entry.path().filename().string() + ": " + std::string(line.substr(i, n)));
                    i += static_cast<std::size_t>(std::max(n, 1)) - 1;
                }
            }
            // Steps past the newline. After a last line without one this is size + 1, which ends
            // the loop as well.
            line_start = line_end + 1;
        }
    }
    EXPECT_TRUE(missing.empty()) << "first: " << (missing.empty() ? "" : missing.front()) << " (" << missing.size()
                                 << " in all): add them to the interface's start glyphs";
}

// The interface fonts from the Noto face, made for a display of this scale in the current context (the
// shell sets the toolkit's global font scale to points per pixel).
std::unique_ptr<FontSet> noto_fonts_at(const std::string& noto, float scale) {
    // Has to be set before setup, which takes the scale from the current context: a scale of 1.5
    // is stored as 0.667, and 16 points become 24 pixels. The result is null if setup fails, so
    // callers check it.
    ImGui::GetIO().FontGlobalScale = 1.0f / scale;
    FakeEnvironment env;
    env.files[NOTO] = noto;
    env.fallback_font = Environment::FontFace{NOTO, 0};
    std::unique_ptr<FontSet> fonts = setup_japanese_font(env);
    testing::HeadlessImGui::build_fonts();
    return fonts;
}

// At 150 % the interface is laid out in points and its text rasterised at the display's pixels: the shell
// sets the toolkit's global font scale to 1 / 1.5, and every font, the sized ones and the toolkit's own
// default included, is made 1.5 times as large in pixels while text is measured at the size asked for.
TEST_F(FontSetup, TextAtADisplayScaleIsRasterisedAtItsPixels) {
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    // Height of the glyph's box in atlas pixels, not points, so it is expected to grow with the
    // scale.
    auto glyph_height = [](const ImFont* font, ImWchar c) {
        const ImFontGlyph* g = font->FindGlyphNoFallback(c);
        return g ? g->Y1 - g->Y0 : 0.0f;
    };
    float unscaled_h = 0.0f;
    float unscaled_width = 0.0f;
    // 1.0 must come first: that pass records the height and width the 1.5 pass is measured
    // against.
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        testing::HeadlessImGui imgui(ImVec2(1280, 980), false);
        std::unique_ptr<FontSet> fonts = noto_fonts_at(*noto, scale);
        ASSERT_TRUE(fonts);
        const ImFont* interface = ImGui::GetIO().Fonts->Fonts[0];
        EXPECT_FLOAT_EQ(interface->FontSize, 16.0f * scale) << "rasterised at the pixels of 16 points";
        EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[1]->FontSize, 13.0f * scale) << "the monospace font too";
        ImFont* caption = nullptr;
        float width = 0.0f;
        for (int frame = 0; frame < 2; ++frame) {
            imgui.new_frame();
            // At 1.5 the font has 24 pixels and the global scale is 1 / 1.5, which gives 16 again.
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 16.0f) << "but laid out in points";
            width = ImGui::CalcTextSize("Pressure: fixed size").x;
            caption = interface_font(24.0f, "Drawing 60.0s");
            ImGui::Render();
        }
        EXPECT_FLOAT_EQ(caption->FontSize, 24.0f * scale) << "a size of its own is made at the scale as well";
        if (scale == 1.0f) {
            unscaled_h = glyph_height(interface, 'H');
            unscaled_width = width;
        } else {
            // Glyph boxes are whole pixels, so 1.5 times the unscaled height is met only to within
            // a pixel or so; the width has a margin of 3 % for advances that differ a little
            // between sizes.
            EXPECT_NEAR(glyph_height(interface, 'H'), unscaled_h * scale, 1.5f) << "glyphs have the pixels, not a stretch";
            EXPECT_NEAR(width, unscaled_width, unscaled_width * 0.03f) << "a text takes the same points";
        }
        fonts.reset();
    }
}

// A size a hair under a whole pixel (16 points at a window's own ratio of 1.2498 are 19.997 pixels) is
// made at that pixel, as the scale it missed would make it; a quarter pixel over stays at the pixel below.
TEST_F(FontSetup, AFractionalPixelSizeIsMadeAtTheNearestPixel) {
    std::optional<std::string> noto = read_whole_file(NOTO);
    ASSERT_TRUE(noto);
    // Height and advance of a few glyphs of the interface font made at a scale.
    auto glyphs = [&](float scale) {
        // A context and font set for each call, so no glyph made at an earlier scale can be
        // reused. fonts is declared later and therefore goes first.
        testing::HeadlessImGui imgui(ImVec2(1280, 980), false);
        std::unique_ptr<FontSet> fonts = noto_fonts_at(*noto, scale);
        EXPECT_TRUE(fonts);
        std::vector<std::pair<float, float>> sizes;
        for (const ImWchar c : {ImWchar('N'), ImWchar('e'), ImWchar(0x3042)}) {
            const ImFontGlyph* g = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c);
            EXPECT_TRUE(g) << c;
            sizes.emplace_back(g ? g->Y1 - g->Y0 : 0.0f, g ? g->AdvanceX : 0.0f);
        }
        return sizes;
    };
    const auto at_20 = glyphs(1.25f);
    // Compared exactly, without a tolerance: once two sizes round to the same pixel, the same
    // glyphs are rasterised. 16 * 1346 / 1077 is 19.996.
    EXPECT_EQ(glyphs(1346.0f / 1077.0f), at_20) << "19.997 pixels are 20";
    EXPECT_EQ(glyphs(1.265625f), at_20) << "20.25 pixels are 20";
    // Shows that the comparison can tell neighbouring sizes apart: 16 * 1.1875 is 19.
    EXPECT_NE(glyphs(1.1875f), at_20) << "19 pixels are not";
}

TEST_F(FontSetup, WithoutAJapaneseFaceTheDefaultFontIsMadeAtTheScaleToo) {
    ImGui::GetIO().FontGlobalScale = 1.0f / 2.0f;
    FakeEnvironment env;
    EXPECT_FALSE(setup_japanese_font(env));
    testing::HeadlessImGui::build_fonts();
    ASSERT_GT(ImGui::GetIO().Fonts->Fonts.Size, 0);
    // The default font's 13 pixels times 2. Setup reports that it has no Japanese face, yet the
    // scale still holds for the font that is used instead.
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 26.0f);
}

} // namespace
} // namespace tindrel
