#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "settings/app_settings.h"

namespace tindrel {

// The complete settings file text: one key per line in field order, two-space indent, LF line ends and
// no line feed after the closing brace. Cannot fail.
std::string settings_to_json(const AppSettings& settings);

// Strict reader of the settings file: the object form (any key order, every field exactly once, unknown
// keys skipped) or the positional form (an array of exactly the 35 values in field order). Any fault in
// the text rejects it whole. The error text is for diagnosis only: the program falls back to defaults.
Result<AppSettings> settings_from_json(std::string_view text);

// How a 32-bit float is written: the shortest digits that read back to the same float, as d.ddd, or in
// exponent form outside 1e-6 .. 1e12; null when not finite.
std::string format_settings_float(float value);

// Appends text as a JSON string with the file's escape set (quote, backslash, control characters only).
void append_json_string(std::string& out, std::string_view text);

} // namespace tindrel
