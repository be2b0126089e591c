/*
 * Checks three rules that turn a machine's environment into shell choices: the interface language,
 * dark or light mode, and the folder that holds the Windows fonts. A test fills the fields of a
 * FakeEnvironment, passes it to the function under test and compares the answer, so the settings
 * of the machine running the suite play no part. The theme test also uses a counter in the fake to
 * tell how often the theme value was read.
 */
#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "shell/shell.h"
#include "support/fakes.h"

namespace tindrel {
namespace {

using testing::FakeEnvironment;

struct LanguageCase {
    std::optional<std::uint16_t> ui;
    std::map<std::string, std::string> vars;
    Language expected;
    const char* what;
};

TEST(LanguageDetection, FirstSetVariableDecides) {
    // The UI language is a Windows language id: 0x0411 & 0x3FF and 0x0811 & 0x3FF are both 0x11,
    // Japanese, while 0x0409 gives 0x09. A UI language that is not Japanese does not end the
    // search; the variables are still asked.
    const LanguageCase cases[] = {
        {std::nullopt, {}, Language::English, "nothing set"},
        {std::nullopt, {{"LANG", "ja_JP.UTF-8"}}, Language::Japanese, "LANG Japanese"},
        {std::nullopt, {{"LC_ALL", "C"}, {"LANG", "ja_JP"}}, Language::English, "LC_ALL decides before LANG"},
        {std::nullopt, {{"LC_ALL", "JA"}}, Language::Japanese, "upper case"},
        {std::nullopt, {{"LC_ALL", ""}, {"LANG", "ja_JP"}}, Language::English, "empty LC_ALL still decides"},
        {std::nullopt, {{"LANGUAGE", "ja"}}, Language::Japanese, "LANGUAGE last"},
        {0x0411, {{"LANG", "en_US"}}, Language::Japanese, "Japanese Windows UI"},
        {0x0409, {{"LANG", "ja_JP"}}, Language::Japanese, "English UI, LANG Japanese"},
        {0x0409, {}, Language::English, "English UI"},
        {0x0811, {}, Language::Japanese, "primary language is the low 10 bits"},
    };
    for (const LanguageCase& c : cases) {
        FakeEnvironment env;
        env.ui_language = c.ui;
        env.vars = c.vars;
        EXPECT_EQ(detect_language(env), c.expected) << c.what;
    }
}

TEST(Theme, ResolvesDarkUnlessLight) {
    FakeEnvironment env;
    EXPECT_TRUE(resolve_dark_mode(ThemeMode::Dark, env));
    EXPECT_FALSE(resolve_dark_mode(ThemeMode::Light, env));
    // Must come before the Auto calls, as the counter runs through the whole test.
    EXPECT_EQ(env.theme_reads, 0);
    env.light_theme.reset();
    EXPECT_TRUE(resolve_dark_mode(ThemeMode::Auto, env)) << "unreadable value gives dark";
    env.light_theme = 0;
    EXPECT_TRUE(resolve_dark_mode(ThemeMode::Auto, env));
    env.light_theme = 1;
    EXPECT_FALSE(resolve_dark_mode(ThemeMode::Auto, env));
    // Not only 1 means light.
    env.light_theme = 7;
    EXPECT_FALSE(resolve_dark_mode(ThemeMode::Auto, env));
    EXPECT_EQ(env.theme_reads, 4) << "read afresh on every call";
}

TEST(FontFolder, DefaultsToWindowsFolder) {
    FakeEnvironment env;
    EXPECT_EQ(windows_font_folder(env), std::filesystem::path("C:\\Windows") / "Fonts");
    env.vars["WINDIR"] = "D:\\Win";
    EXPECT_EQ(windows_font_folder(env), std::filesystem::path("D:\\Win") / "Fonts");
    env.vars["WINDIR"] = "D:\\\xE7\xAA\x93"; // 窓, read as the UTF-8 it is
    EXPECT_EQ(windows_font_folder(env), path_from_utf8("D:\\\xE7\xAA\x93") / "Fonts");
}

} // namespace
} // namespace tindrel
