// Case mapping through the system: the ICU that Windows 10 ships when it is there, else LCMapStringEx.
#ifdef _WIN32
#include <windows.h>

#include <cstdint>

#include "platform/lowercase.h"
#include "platform/text.h"

namespace tindrel {

namespace {

// u_strToLower; UErrorCode is an int-sized enum whose failures are above zero.
using IcuToLower = std::int32_t(__cdecl*)(char16_t* dest, std::int32_t capacity, const char16_t* src,
                                          std::int32_t length, const char* locale, int* error);
// What a measuring call without a buffer reports; lower_with_icu accepts it there and nowhere
// else.
constexpr int kIcuBufferOverflow = 15;

// The lookup runs once, on the first call, and its outcome is kept for the life of the program, a
// null for "not found" included. A library that has the function stays loaded, because the
// returned pointer leads into it; one without it is freed before the next name is tried.
IcuToLower system_icu_to_lower() {
    static const IcuToLower to_lower = [] {
        // Only the system folder: a DLL of that name beside the program must not be picked up instead.
        for (const wchar_t* name : {L"icu.dll", L"icuuc.dll"}) {
            if (HMODULE icu = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
                if (FARPROC f = GetProcAddress(icu, "u_strToLower")) {
                    return reinterpret_cast<IcuToLower>(reinterpret_cast<void (*)()>(f));
                }
                FreeLibrary(icu);
            }
        }
        return IcuToLower{};
    }();
    return to_lower;
}

// Text goes through utf8_lossy before the system converts it, and the length is measured by a
// first call. An empty text returns early because MultiByteToWideChar fails on a length of zero,
// which would look like an error.
std::optional<std::wstring> widen(std::string_view text) {
    const std::string valid = utf8_lossy(text);
    if (valid.empty()) return std::wstring();
    if (valid.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;
    const int n = MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), wide.data(), n);
    return wide;
}

// The way back from widen, with the same measuring call and the same early return for empty text.
std::optional<std::string> narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> lower_with_icu(const std::wstring& wide) {
    IcuToLower to_lower = system_icu_to_lower();
    if (!to_lower) return std::nullopt;
    // wchar_t is 16 bits on Windows, so the same units can be handed to ICU without a copy.
    const auto* src = reinterpret_cast<const char16_t*>(wide.data());
    const auto length = static_cast<std::int32_t>(wide.size());
    int error = 0;
    const std::int32_t needed = to_lower(nullptr, 0, src, length, "", &error);
    if (error > 0 && error != kIcuBufferOverflow) return std::nullopt;
    std::wstring lower(static_cast<std::size_t>(needed), L'\0');
    error = 0;
    to_lower(reinterpret_cast<char16_t*>(lower.data()), needed, src, length, "", &error);
    // ICU warnings are negative. A result that fills the buffer exactly leaves no room for a
    // terminator and gives such a warning, so only values above zero count as failures.
    if (error > 0) return std::nullopt;
    return narrow(lower);
}

// A failed query gives 0, which has no class bits, so the character counts as neither cased nor
// ignorable.
WORD char_type(DWORD kind, wchar_t c) {
    WORD type = 0;
    return GetStringTypeW(kind, &c, 1, &type) ? type : 0;
}

bool is_cased(wchar_t c) { return (char_type(CT_CTYPE1, c) & (C1_UPPER | C1_LOWER)) != 0; }

// Marks, format characters and the in-word punctuation that a letter's case context looks through.
bool is_case_ignorable(wchar_t c) {
    // The listed units are ignorable whatever the system's tables say of them; the rest are
    // decided by their type bits.
    switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x005E: case 0x0060: case 0x00A8: case 0x00AD: case 0x00AF:
    case 0x00B4: case 0x00B7: case 0x00B8: case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0x200B:
    case 0x200C: case 0x200D: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
        return true;
    default:
        return (char_type(CT_CTYPE3, c) & (C3_NONSPACING | C3_DIACRITIC)) != 0;
    }
}

// A capital sigma that ends a word (a cased letter before it, none after, marks skipped) is ς.
bool is_final_sigma(const std::wstring& text, std::size_t at) {
    // The nearest unit before the sigma that isn't ignorable decides. In ΣΑΣ the first sigma has
    // nothing before it and is not final; the last has Α before it and nothing after, so it is.
    std::size_t i = at;
    bool cased_before = false;
    while (i > 0) {
        wchar_t c = text[--i];
        if (is_case_ignorable(c)) continue;
        cased_before = is_cased(c);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t j = at + 1; j < text.size(); ++j) {
        if (is_case_ignorable(text[j])) continue;
        return !is_cased(text[j]);
    }
    // Only ignorable units, or none at all, follow up to the end of the text.
    return true;
}

std::optional<std::string> lower_with_nls(const std::wstring& wide) {
    // The national-language tables map case one unit to one unit: İ's full mapping (i and a combining dot)
    // and the final sigma are added here.
    std::wstring source;
    source.reserve(wide.size());
    for (wchar_t c : wide) {
        // One unit becomes two here, so source can be longer than wide, and all lengths and
        // indexes below are those of source.
        if (c == 0x0130) source += L"i\x0307";
        else source += c;
    }
    // LCMapStringEx refuses a length of zero, so empty text is answered before the call.
    if (source.empty()) return std::string();
    const int length = static_cast<int>(source.size());
    const DWORD flags = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, source.data(), length, nullptr, 0, nullptr, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring lower(static_cast<std::size_t>(n), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, flags, source.data(), length, lower.data(), n, nullptr, nullptr, 0) != n)
        return std::nullopt;
    // Positions in the two strings match only while their lengths do; otherwise the sigmas stay as
    // the system mapped them. The word context is read from source, which still holds the
    // capitals.
    if (lower.size() == source.size()) {
        for (std::size_t i = 0; i < source.size(); ++i)
            if (source[i] == 0x03A3 && is_final_sigma(source, i)) lower[i] = 0x03C2;
    }
    return narrow(lower);
}

} // namespace

// Both mappers start from the same widened text, so they differ only in the mapping itself.
std::optional<std::string> lower_case_text_with(WindowsCaseMapper mapper, std::string_view text) {
    std::optional<std::wstring> wide = widen(text);
    if (!wide) return std::nullopt;
    return mapper == WindowsCaseMapper::system_icu ? lower_with_icu(*wide) : lower_with_nls(*wide);
}

std::optional<std::string> lower_case_text(std::string_view text) {
    if (system_icu_to_lower()) {
        // An empty string is still a result and is returned here; only a failed mapping falls
        // through to the national-language functions.
        if (auto lower = lower_case_text_with(WindowsCaseMapper::system_icu, text)) return lower;
    }
    return lower_case_text_with(WindowsCaseMapper::nls, text);
}

} // namespace tindrel
#endif
