// Theme and language decisions, from what the environment answers.
#include <cctype>

#include "shell/shell.h"

#include "platform/path_text.h"

namespace tindrel {

bool resolve_dark_mode(ThemeMode mode, Environment& environment) {
    switch (mode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::Auto:
        break;
    }
    std::optional<std::uint32_t> light = environment.apps_use_light_theme();
    // No answer counts as dark, the same as 0; any other value means light.
    return !light || *light == 0;
}

Language detect_language(Environment& environment) {
    // The low ten bits of a Windows LANGID hold the primary language, 0x11 for Japanese: 0x0411 &
    // 0x3FF = 0x11. Any other answer falls through to the variables.
    if (std::optional<std::uint16_t> ui = environment.user_default_ui_language(); ui && (*ui & 0x3FF) == 0x11)
        return Language::Japanese;
    for (const char* name : {"LC_ALL", "LANG", "LANGUAGE"}) {
        std::optional<std::string> value = environment.var(name);
        if (!value) continue;
        std::string lower = *value;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The first variable that has a value decides alone: with LC_ALL=en_US, LANG=ja_JP is not
        // looked at.
        return lower.rfind("ja", 0) == 0 ? Language::Japanese : Language::English;
    }
    return Language::English;
}

std::filesystem::path windows_font_folder(Environment& environment) {
    // The fixed path stands in only when WINDIR has no value.
    const std::filesystem::path windir = path_from_utf8(environment.var("WINDIR").value_or("C:\\Windows"));
    return windir / "Fonts";
}

} // namespace tindrel
