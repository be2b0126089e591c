#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tindrel {

// A path as bytes of text. On POSIX the bytes the system holds; on Windows its UTF-16 as UTF-8, with a lone
// surrogate kept as its three bytes, so that is_valid_utf8 fails on it as on a POSIX name that is not text.
// (The narrow path functions would go through the ANSI code page, or throw.)
std::string path_bytes(const std::filesystem::path& path);

// A path as UTF-8 text to show or to key by; whatever is not text becomes U+FFFD (on Windows, a lone
// surrogate). The one way a path becomes text outside path_bytes.
std::string path_display_text(const std::filesystem::path& path);

// The path that UTF-8 text names: on Windows through UTF-16, never the ANSI code page.
std::filesystem::path path_from_utf8(std::string_view text);

} // namespace tindrel
