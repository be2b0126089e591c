// Windows refuses paths of MAX_PATH characters or more to a program unless long paths are enabled on the
// system, and says "path not found" for them, as for a path that names nothing.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/path_limits.h"

namespace tindrel {

namespace {

// RtlAreLongPathsEnabled exists from Windows 10 1607 on; before, long paths never work.
bool long_paths_enabled() {
    using Query = BOOLEAN(WINAPI*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
    return query && query() != 0;
}

} // namespace

std::optional<std::string> path_refusal(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::size_t length = (ec ? path : absolute).native().size();
    if (length < MAX_PATH || long_paths_enabled()) return std::nullopt;
    return "The path is longer than Windows allows (" + std::to_string(length) + " characters; at most " +
           std::to_string(MAX_PATH - 1) + " unless long paths are enabled)";
}

} // namespace tindrel
