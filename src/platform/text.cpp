/*
 * Checks, decodes, encodes, repairs and trims UTF-8, and fills small text patterns, keeping no
 * state between calls. decode_utf8 is the strict decoder that validation and trimming step
 * through, one code point at a time. utf8_lossy applies the same byte ranges in its own loop,
 * because it must also know how far a broken sequence got before it failed.
 */
#include "platform/text.h"

#include <cstdio>

namespace tindrel {

namespace {

// The White_Space property of Unicode.
bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

} // namespace

// cp and length are written only on success, so a caller must not rely on them after false.
bool decode_utf8(std::string_view s, std::size_t i, char32_t& cp, std::size_t& length) {
    if (i >= s.size()) return false;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        cp = c;
        length = 1;
        return true;
    }
    std::size_t need = 0;
    // Only the second byte ever has a narrower range, carried by lo and hi; later bytes take 80 to
    // BF in full.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        value = c & 0x0F;
        if (c == 0xE0) lo = 0xA0; // no overlong forms
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        value = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F; // nothing past U+10FFFF
    } else {
        return false;
    }
    // i + need is the index of the last byte, so a sequence cut off by the end fails before it is
    // read.
    if (i + need >= s.size()) return false;
    for (std::size_t k = 1; k <= need; ++k) {
        unsigned char d = byte(i + k);
        unsigned char min = k == 1 ? lo : 0x80;
        unsigned char max = k == 1 ? hi : 0xBF;
        if (d < min || d > max) return false;
        // Each byte adds six bits: E3 80 80 starts as 3, becomes 0xC0, then 0x3000.
        value = (value << 6) | (d & 0x3F);
    }
    cp = value;
    length = need + 1;
    return true;
}

// Empty text is valid. A successful decode is at least one byte long, so the loop always advances.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!decode_utf8(text, i, cp, length)) return false;
        i += length;
    }
    return true;
}

// The lead byte takes the top bits and each later byte six more: 0xE9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Each maximal prefix of a valid sequence that breaks off becomes one replacement character.
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c == 0xE0) need = 2, lo = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) need = 2;
        else if (c == 0xED) need = 2, hi = 0x9F;
        else if (c == 0xF0) need = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) need = 3;
        else if (c == 0xF4) need = 3, hi = 0x8F;
        // A continuation byte without a lead, or a byte that can't start a sequence (C0, C1, F5 to
        // FF), is replaced by itself.
        if (need == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            auto b = static_cast<unsigned char>(in[j]);
            unsigned char blo = k == 0 ? lo : 0x80, bhi = k == 0 ? hi : 0xBF;
            if (b < blo || b > bhi) {
                ok = false;
                break;
            }
        }
        if (ok) out.append(in, i, j - i);
        else out += kReplacement;
        // After a break j is at the offending byte, not past it, so that byte is examined afresh:
        // E3 81 41 gives one replacement, then "A".
        i = j;
    }
    return out;
}

// The result is not searched again, so a "{}" inside value stays as it is.
std::string fill_placeholder(std::string_view pattern, std::string_view value) {
    std::string text(pattern);
    std::size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::string one_decimal(float v) {
    // The largest float has 39 digits before the point, so sign, point, decimal and terminator
    // still fit.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.1f", static_cast<double>(v));
    return buffer;
}

std::string trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!decode_utf8(text, begin, cp, length) || !is_unicode_space(cp)) break;
        begin += length;
    }
    std::size_t end = text.size();
    // Stopping at begin means text of nothing but spaces gives an empty string.
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp = 0;
        std::size_t length = 0;
        // The code point must finish exactly at end: in 20 80 the step back reaches the space, but
        // its length of 1 leaves the stray 80 uncovered, so nothing is cut.
        if (!decode_utf8(text, start, cp, length) || start + length != end || !is_unicode_space(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace tindrel
