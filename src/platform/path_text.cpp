/*
 * Converts paths to and from UTF-8. On Windows the code pairs and splits UTF-16 surrogates by
 * hand; on POSIX the native bytes are copied, and only the display text replaces what is not
 * valid.
 */
#include "platform/path_text.h"

#include "platform/text.h"

namespace tindrel {

#ifdef _WIN32
std::string path_bytes(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    std::string text;
    text.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t u = static_cast<char16_t>(wide[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
            std::uint32_t v = static_cast<char16_t>(wide[i + 1]);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                ++i;
            }
        }
        append_utf8(text, u); // a lone surrogate comes out as its own three bytes
    }
    return text;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        // A byte that doesn't decode becomes one U+FFFD, and stepping over just that byte keeps
        // the loop moving.
        if (!decode_utf8(text, i, cp, length)) {
            cp = 0xFFFD;
            length = 1;
        }
        if (cp >= 0x10000) {
            // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
            // and lower bits 0x200 give DE00.
            wide += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(cp);
        }
        i += length;
    }
    return std::filesystem::path(std::move(wide));
}
#else
std::string path_bytes(const std::filesystem::path& path) { return path.native(); }

// Nothing is checked or replaced, so bytes from path_bytes name the same file again even when they
// are not UTF-8.
std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }
#endif

std::string path_display_text(const std::filesystem::path& path) {
#ifdef _WIN32
    // UTF-16 with lone surrogates replaced.
    const std::wstring& wide = path.native();
    std::string text;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t u = static_cast<char16_t>(wide[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
            char32_t v = static_cast<char16_t>(wide[i + 1]);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                append_utf8(text, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // Complete pairs were consumed above, so a surrogate here has no partner: D800 before "a"
        // gives U+FFFD, then "a".
        append_utf8(text, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return text;
#else
    return utf8_lossy(path.native());
#endif
}

} // namespace tindrel
