#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tindrel {

// True when text is well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Decodes the one code point of well-formed UTF-8 that starts at byte i. False, with nothing consumed,
// when the bytes there are not a well-formed sequence (or i is past the end).
bool decode_utf8(std::string_view text, std::size_t i, char32_t& cp, std::size_t& length);

// Appends one code point as UTF-8 (the caller has checked it is a scalar value).
void append_utf8(std::string& out, std::uint32_t cp);

// The text with each maximal part of a sequence that is not well-formed UTF-8 replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes leading and trailing Unicode white space from UTF-8 text; it stops at bytes that are not text.
std::string trim_unicode_space(std::string_view text);

// The pattern with its first "{}" replaced by value; a pattern without one comes back unchanged.
std::string fill_placeholder(std::string_view pattern, std::string_view value);

// The number with exactly one decimal ("2.5", "-0.1", "12.0"), as the interface shows sizes and seconds.
std::string one_decimal(float v);

} // namespace tindrel
