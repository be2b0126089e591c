#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#include <sched.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/system.h"
#include "platform/text.h"

namespace tindrel {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

#ifndef _WIN32
std::optional<std::string> SystemEnvironment::var(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::uint16_t> SystemEnvironment::user_default_ui_language() { return std::nullopt; }

std::optional<std::uint32_t> SystemEnvironment::apps_use_light_theme() { return std::nullopt; }

std::optional<Environment::FontFace> SystemEnvironment::fallback_japanese_font() {
    if (!FcInit()) return std::nullopt;
    std::optional<FontFace> result;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    if (!pattern) return std::nullopt;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        FcLangSet* langs = nullptr;
        bool japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        if (japanese && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            result = FontFace{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

unsigned SystemInfoImpl::processor_count() {
    // The processors this process may run on, which a CPU mask or a container can make fewer than the
    // machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}
#endif

std::optional<std::string> SystemEnvironment::read_file(const std::filesystem::path& path) {
    return read_whole_file(path);
}

void SystemInfoImpl::bell() {
    std::fputc(0x07, stderr);
    std::fflush(stderr);
}

} // namespace tindrel
