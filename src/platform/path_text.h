#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tindrel {

// A path as bytes of text. On POSIX the bytes the system holds; on Windows its UTF-16 as UTF-8, with a lone
// surrogate kept as its three bytes, so that is_valid_utf8 fails on it as on a POSIX name that is not text.
// (The narrow path functions would go through the ANSI code page, or throw.)
std::string path_bytes(const std::filesystem::path& path);

// The path that UTF-8 text names: on Windows through UTF-16, never the ANSI code page.
std::filesystem::path path_from_utf8(std::string_view text);

} // namespace tindrel
