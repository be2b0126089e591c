// Windows answers of the environment: registry theme, UI language, environment variables.
#ifdef _WIN32
#include <windows.h>

#include <thread>

#include "platform/system.h"

namespace tindrel {

// Strict conversion: an unpaired surrogate makes the measuring call return 0, so invalid text
// comes back empty, just as empty text does. Callers that must tell them apart check first, as
// var() does.
static std::string narrow(const wchar_t* text, int length) {
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> SystemEnvironment::var(const std::string& name) {
    // Widens byte by byte, which is right for ASCII names only.
    std::wstring wname(name.begin(), name.end());
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    // The first call counted the terminator, this one doesn't: "abc" gives 4, then 3, and the
    // resize drops the extra character.
    n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    value.resize(n);
    // An empty value also converts to 0 bytes, so only a non-empty one is tested for invalid
    // UTF-16.
    if (n > 0 && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(n), nullptr, 0,
                                     nullptr, nullptr) == 0)
        return std::nullopt;
    return narrow(value.data(), static_cast<int>(n));
}

std::optional<std::uint16_t> SystemEnvironment::user_default_ui_language() { return GetUserDefaultUILanguage(); }

std::optional<std::uint32_t> SystemEnvironment::apps_use_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                  L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value or one that isn't a DWORD gives no answer.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::optional<Environment::FontFace> SystemEnvironment::fallback_japanese_font() { return std::nullopt; }

void release_free_memory() {}

// May be 0 when the count can't be determined.
unsigned SystemInfoImpl::processor_count() { return std::thread::hardware_concurrency(); }

} // namespace tindrel
#endif
