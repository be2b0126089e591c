// Folder listings on Windows: FindFirstFileExW on the long form of the path, never the MinGW runtime's
// std::filesystem iteration, which cuts a path of 260 characters or more and lists what the cut names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/folders.h"
#include "platform/path_limits.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

// The full path as the system resolves it (the working folder, "." and "..", forward slashes), with the
// \\?\ prefix that lifts the length limit, or nothing when the system can't resolve it.
std::optional<std::wstring> long_form(const fs::path& folder) {
    const std::wstring& given = folder.native();
    if (given.empty()) return std::nullopt;
    std::wstring full;
    if (given.starts_with(L"\\\\?\\")) {
        full = given;
    } else {
        DWORD need = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
        if (need == 0) return std::nullopt;
        full.resize(need);
        DWORD got = GetFullPathNameW(given.c_str(), need, full.data(), nullptr);
        if (got == 0 || got >= need) return std::nullopt;
        full.resize(got);
        if (full.starts_with(L"\\\\.\\")) {
            // A device path is left as it is.
        } else if (full.starts_with(L"\\\\")) {
            full = L"\\\\?\\UNC\\" + full.substr(2);
        } else {
            full = L"\\\\?\\" + full;
        }
    }
    while (!full.empty() && full.back() == L'\\') full.pop_back();
    return full;
}

} // namespace

Status visit_folder(const fs::path& folder, const std::function<bool(const fs::path& entry)>& visit) {
    // The rest of the program reaches the folder's files by their plain paths, which the system refuses
    // past its limit unless long paths are enabled: then the folder is refused here, before anything in it
    // is touched, rather than listed and failed on file by file.
    if (std::optional<std::string> refused = path_refusal(folder)) return Error{*refused};
    const std::optional<std::wstring> full = long_form(folder);
    if (!full) return {};
    const std::wstring pattern = *full + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Not there, not a folder, or (a drive's root) nothing in it.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY ||
            code == ERROR_INVALID_NAME)
            return {};
        return Error{std::system_category().message(static_cast<int>(code))};
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        if (!visit(folder / fs::path(std::wstring(name)))) break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return {};
}

} // namespace tindrel
