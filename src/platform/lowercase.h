#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tindrel {

// Full Unicode lower-case mapping of text with no language's tailoring (İ becomes i and a combining dot,
// a final Σ becomes ς); each part that is not well-formed UTF-8 becomes U+FFFD first. Empty when the
// system's case mapping fails.
std::optional<std::string> lower_case_text(std::string_view text);

#ifdef _WIN32
// The two ways Windows maps case: the ICU that Windows 10 ships, and the national-language functions that
// every version has. lower_case_text takes the first that is there.
enum class WindowsCaseMapper { system_icu, nls };
// Empty when that mapper is missing or fails.
std::optional<std::string> lower_case_text_with(WindowsCaseMapper mapper, std::string_view text);
#endif

} // namespace tindrel
