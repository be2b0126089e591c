/*
 * Turns free text into file-name pieces of ASCII letters, digits, "-" and "_": the text is walked
 * one character at a time, a name left without a usable character is replaced, and a frame's
 * position goes in front.
 */
#include "export/names.h"

#include <cstdio>

#include "platform/text.h"

namespace tindrel {

namespace {

bool keeps(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::string sanitize_name_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += keeps(c) ? static_cast<char>(c) : '_';
            ++i;
        } else {
            // A byte that starts no well-formed sequence is one character of its own.
            char32_t cp = 0;
            std::size_t length = 1;
            // The reset keeps the loop moving by exactly one byte after a failed decode, whatever
            // the call left in length.
            if (!decode_utf8(text, i, cp, length)) length = 1;
            out += '_';
            i += length;
        }
    }
    return out;
}

std::string sanitize_export_name(std::string_view text) {
    std::string mapped = sanitize_name_chars(text);
    if (mapped.find_first_not_of('_') == std::string::npos) return "frames";
    return mapped;
}

std::string jpg_sequence_file_name(std::uint64_t position, std::string_view frame_name) {
    char number[32];
    // Three digits are a minimum: 7 gives "007", while 1234 keeps its four digits.
    std::snprintf(number, sizeof number, "%03llu", static_cast<unsigned long long>(position));
    return std::string(number) + "_" + sanitize_export_name(frame_name) + ".jpg";
}

} // namespace tindrel
