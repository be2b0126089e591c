#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tindrel {

// Maps every character (code point, not byte) to itself when it is an ASCII letter, an ASCII digit, "-"
// or "_", and to "_" otherwise. A byte that doesn't start a valid UTF-8 sequence counts as one character.
std::string sanitize_name_chars(std::string_view text);

// sanitize_name_chars, or "frames" when that leaves nothing but underscores (an empty text included).
// Leading and trailing underscores of a usable name stay.
std::string sanitize_export_name(std::string_view text);

// "{:03}_{}.jpg": the frame's position counted from 1, then its sanitised name.
std::string jpg_sequence_file_name(std::uint64_t position, std::string_view frame_name);

} // namespace tindrel
