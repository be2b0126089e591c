/*
 * Turns the settings record into JSON text and back. One table, FIELDS, drives both directions:
 * its entries pair a key with a reader and a writer for one member, and its order is the order of
 * the written file and of the array form. Writing walks the table and picks an append_value
 * overload by member type. Reading checks the whole text for UTF-8, then moves a Reader cursor
 * over it, as an object matched by key or as an array matched by position. The first failure stops
 * the read, and its message is returned in place of the record.
 */
#include "settings/settings_json.h"

#include "platform/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/system.h"
#include "settings/enum_names.h"

namespace tindrel {

namespace {

// ---------------------------------------------------------------------------------------------------
// Writing

void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }
void append_value(std::string& out, float value) { out += format_settings_float(value); }
// Written as digits: 65 gives the text 65, while appending the byte itself would give the
// character A.
void append_value(std::string& out, std::uint8_t value) { out += std::to_string(static_cast<unsigned>(value)); }
void append_value(std::string& out, std::uint32_t value) { out += std::to_string(value); }
void append_value(std::string& out, std::uint64_t value) { out += std::to_string(value); }
void append_value(std::string& out, const std::string& value) { append_json_string(out, value); }

// Puts one item on a line, indented by four spaces; the closing bracket's two spaces line up with
// the keys settings_to_json writes.
void append_value(std::string& out, const std::vector<std::string>& list) {
    if (list.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += "\n    ";
        append_json_string(out, list[i]);
    }
    out += "\n  ]";
}

// Enums are stored by name, so renumbering the enumerators leaves existing files readable, while
// renaming one makes the reader reject files that hold the old name.
template <class E>
    requires std::is_enum_v<E>
void append_value(std::string& out, E value) { append_json_string(out, enum_name(value)); }

// ---------------------------------------------------------------------------------------------------
// Reading


bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The 64-bit float nearest to the decimal has been rounded already; this rounds it to the nearest 32-bit
// float, with infinities beyond the 32-bit range. Done by hand because converting an out-of-range double
// is undefined in C++.
float narrow_to_float(double d) {
    constexpr double overflow = 0x1.ffffffp127; // halfway between the largest float and 2^128
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();
    double magnitude = std::fabs(d);
    // The exact halfway value counts as infinity too, since a tie goes to the even neighbour;
    // hence >= and not >.
    if (magnitude >= overflow) return std::signbit(d) ? -inf : inf;
    // Catches values just above the largest float that still round down to it. The shortest text
    // for that float, 3.4028235e+38, is such a value as a double, so without this line the largest
    // float would reach the cast out of range.
    if (magnitude > static_cast<double>(largest)) return std::signbit(d) ? -largest : largest;
    return static_cast<float>(d);
}

// One number as it stands in the input. The text is a view into the Reader's input, so it must not
// outlive that; the flags let a caller refuse a number by its form, before any conversion.
struct NumberToken {
    std::string_view text;
    bool negative = false;
    bool fraction = false;
    bool exponent = false;
};

// Power of ten of the leading non-zero digit of a well-formed number; tells an overflowing number from
// one that underflows to zero.
long long leading_power_of_ten(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    long long int_digits = 0;
    long long index = 0;
    long long first_nonzero = -1;
    for (; i < t.size() && is_digit(t[i]); ++i, ++index, ++int_digits)
        if (first_nonzero < 0 && t[i] != '0') first_nonzero = index;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && is_digit(t[i]); ++i, ++index)
            if (first_nonzero < 0 && t[i] != '0') first_nonzero = index;
    long long exp = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
        // Stops taking digits once the exponent has reached 10^12, so a very long exponent can't
        // overflow the integer, yet stays far outside the range of a double.
        for (; i < t.size() && is_digit(t[i]); ++i)
            if (exp < 1'000'000'000'000LL) exp = exp * 10 + (t[i] - '0');
        if (neg) exp = -exp;
    }
    // All digits are zero, so there is no leading one; the very low result puts the number on the
    // underflow side.
    if (first_nonzero < 0) return std::numeric_limits<long long>::min() / 2;
    // For 0.00123 there is one integer digit and the first non-zero digit has index 3, giving 1 -
    // 1 - 3 = -3. For 1200e5 it is 4 - 1 - 0 + 5 = 8.
    return int_digits - 1 - first_nonzero + exp;
}

// A cursor over text it does not own, so the text must outlive it. The reading methods return
// false after recording an error and may leave the cursor mid-value and the target half filled, so
// callers must stop at the first false. The probes peek, consume and at_end record nothing.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::string error;

    // Returns false in every case, so that callers can fail and return in one statement. The first
    // message wins, which keeps the most specific cause when outer callers also fail. The position
    // is the cursor's, which may already be past the offending byte.
    bool fail(const std::string& what) {
        if (error.empty()) error = what + " at byte " + std::to_string(i_);
        return false;
    }

    void skip_ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Does not skip white space, unlike consume; callers that allow a gap skip it first.
    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    // Leading white space stays skipped even when the character does not match, which is harmless
    // between tokens, so callers can try one character after another.
    bool consume(char c) {
        skip_ws();
        if (!peek(c)) return false;
        ++i_;
        return true;
    }
    bool at_end() {
        skip_ws();
        return i_ == s_.size();
    }

    // Reads a JSON string at the cursor. With strict set, an escaped lone surrogate is an error; without,
    // it becomes U+FFFD (used for keys and skipped values, which only need to be well-formed JSON).
    bool string(std::string* out, bool strict) {
        skip_ws();
        if (!peek('"')) return fail("expected a string");
        ++i_;
        // A null out checks the string without storing it, as skip_value and member_key need.
        if (out) out->clear();
        for (;;) {
            if (i_ >= s_.size()) return fail("unterminated string");
            // Without the unsigned type, bytes from 0x80 up could be negative and be refused as
            // control characters. They are copied unchanged, relying on the UTF-8 check
            // settings_from_json makes beforehand.
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("control character in string");
            if (c != '\\') {
                if (out) *out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return fail("unterminated escape");
            char e = s_[i_++];
            char plain = 0;
            switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    bool paired = i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u';
                    if (paired) {
                        std::size_t save = i_;
                        i_ += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) {
                            paired = false;
                            i_ = save; // the second escape stands on its own
                        }
                    }
                    if (paired) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        if (strict) return fail("lone surrogate");
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    if (strict) return fail("lone surrogate");
                    cp = 0xFFFD;
                }
                if (out) append_utf8(*out, cp);
                continue;
            }
            default: return fail("unknown escape");
            }
            if (out) *out += plain;
        }
    }

    bool number(NumberToken& t) {
        skip_ws();
        std::size_t start = i_;
        t = NumberToken{};
        if (peek('-')) {
            t.negative = true;
            ++i_;
        }
        if (i_ >= s_.size() || !is_digit(s_[i_])) return fail("expected a number");
        // A leading zero stands alone, as JSON demands: 012 ends after the 0, and the leftover 12
        // makes the caller fail where it expects a comma or a closing bracket.
        if (s_[i_] == '0')
            ++i_;
        else
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        if (peek('.')) {
            ++i_;
            if (i_ >= s_.size() || !is_digit(s_[i_])) return fail("digits expected after the point");
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
            t.fraction = true;
        }
        if (peek('e') || peek('E')) {
            ++i_;
            if (peek('+') || peek('-')) ++i_;
            if (i_ >= s_.size() || !is_digit(s_[i_])) return fail("digits expected in the exponent");
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
            t.exponent = true;
        }
        // Only the form has been checked so far; range and conversion are left to the value
        // overloads.
        t.text = s_.substr(start, i_ - start);
        return true;
    }

    // Compares just the length of the word, so nullx passes here and fails at the caller's next
    // token.
    bool literal(std::string_view word) {
        skip_ws();
        if (s_.substr(i_, word.size()) != word) return fail("expected " + std::string(word));
        i_ += word.size();
        return true;
    }

    // Skips one well-formed JSON value of any kind and depth. Iterative, so deep nesting costs heap, not
    // stack.
    bool skip_value() {
        // Holds the opening brackets not yet closed, innermost last. For [1,{"a":[]}] it grows to
        // [ and {, the empty inner array is never pushed, and the two closing brackets empty it
        // again, which ends the value.
        std::vector<char> open;
        for (;;) {
            // A value is expected here.
            skip_ws();
            if (i_ >= s_.size()) return fail("expected a value");
            char c = s_[i_];
            if (c == '{' || c == '[') {
                ++i_;
                char close = c == '{' ? '}' : ']';
                // An empty container is a complete value and drops through to the closing loop
                // below; otherwise its first element is read by the next pass, after its key if it
                // is an object.
                if (!consume(close)) {
                    open.push_back(c);
                    if (c == '{' && !member_key()) return false;
                    continue;
                }
            } else if (c == '"') {
                if (!string(nullptr, false)) return false;
            } else if (c == '-' || is_digit(c)) {
                NumberToken t;
                if (!number(t)) return false;
            } else if (c == 't') {
                if (!literal("true")) return false;
            } else if (c == 'f') {
                if (!literal("false")) return false;
            } else if (c == 'n') {
                if (!literal("null")) return false;
            } else {
                return fail("expected a value");
            }
            // A value has ended: close containers until one continues with a comma.
            for (;;) {
                if (open.empty()) return true;
                char close = open.back() == '{' ? '}' : ']';
                if (consume(',')) {
                    // After a comma another member or element must follow, so a trailing comma
                    // fails in objects and arrays alike.
                    if (open.back() == '{' && !member_key()) return false;
                    break;
                }
                if (consume(close)) {
                    open.pop_back();
                    continue;
                }
                return fail("expected a comma or a closing bracket");
            }
        }
    }

    // ---- field values ----

    bool value(bool& v) {
        skip_ws();
        if (s_.substr(i_, 4) == "true") {
            i_ += 4;
            v = true;
            return true;
        }
        if (s_.substr(i_, 5) == "false") {
            i_ += 5;
            v = false;
            return true;
        }
        return fail("expected true or false");
    }

    // Converts by way of a double. A number such as 1e39 fits the double and is accepted as an
    // infinite float; only one beyond the double's own range is an error.
    bool value(float& v) {
        NumberToken t;
        if (!number(t)) return false;
        double d = 0.0;
        auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars reports too large and too small with the same code, so the leading
            // digit's power decides: 1e400 gives 400 and fails, 1e-400 gives -400 and becomes
            // zero.
            if (leading_power_of_ten(t.text) > 0) return fail("number beyond the 64-bit range");
            d = t.negative ? -0.0 : 0.0; // too small for a double: it rounds to zero
        } else if (r.ec != std::errc{} || r.ptr != t.text.data() + t.text.size()) {
            return fail("bad number");
        }
        v = narrow_to_float(d);
        return true;
    }

    // The limit is the largest value of the target type, which makes the narrowing cast in
    // unsigned_value lossless: 255 is accepted here and 256 is an error, not a wrapped 0.
    bool value(std::uint8_t& v) { return unsigned_value(v, 255u); }
    bool value(std::uint32_t& v) { return unsigned_value(v, 4294967295u); }
    bool value(std::uint64_t& v) { return unsigned_value(v, std::numeric_limits<std::uint64_t>::max()); }

    bool value(std::string& v) { return string(&v, true); }

    // Replaces the list's former content. A failure part of the way through leaves the items read
    // so far in it.
    bool value(std::vector<std::string>& v) {
        v.clear();
        if (!consume('[')) return fail("expected an array of strings");
        if (consume(']')) return true;
        for (;;) {
            std::string item;
            if (!string(&item, true)) return false;
            v.push_back(std::move(item));
            if (consume(',')) continue;
            if (consume(']')) return true;
            return fail("expected a comma or ]");
        }
    }

    template <class E>
        requires std::is_enum_v<E>
    bool value(E& v) {
        skip_ws();
        std::string name;
        if (peek('"')) {
            if (!string(&name, true)) return false;
        } else if (peek('{')) {
            // The one-member object form {"Variant": null}.
            ++i_;
            // In this form the name is an object key, so it is read as leniently as other keys; a
            // replaced surrogate can still only pass if the resulting name is known.
            if (!string(&name, false)) return false;
            if (!consume(':')) return fail("expected a colon");
            if (!literal("null")) return false;
            if (!consume('}')) return fail("expected }");
        } else {
            return fail("expected a variant name");
        }
        std::optional<E> found = enum_from_name<E>(name);
        // An unknown name fails the whole read; no default is put in its place.
        if (!found) return fail("unknown variant " + name);
        v = *found;
        return true;
    }

private:
    // Expects the cursor just after the u and takes exactly four hex digits in either case. The
    // length is checked first, so the loop needs no bounds check.
    bool hex4(std::uint32_t& cp) {
        if (i_ + 4 > s_.size()) return fail("short \\u escape");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            std::uint32_t d;
            if (h >= '0' && h <= '9')
                d = static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                d = static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                d = static_cast<std::uint32_t>(h - 'A' + 10);
            else
                return fail("bad hex digit");
            cp = cp * 16 + d;
        }
        return true;
    }

    bool member_key() {
        if (!string(nullptr, false)) return false;
        if (!consume(':')) return fail("expected a colon");
        return true;
    }

    // Goes by the written form, so -0, 1.0 and 1e2 are refused although their values are whole.
    // The target is set only on success.
    template <class U>
    bool unsigned_value(U& v, std::uint64_t max) {
        NumberToken t;
        if (!number(t)) return false;
        if (t.negative || t.fraction || t.exponent) return fail("expected an unsigned integer");
        std::uint64_t acc = 0;
        for (char c : t.text) {
            auto d = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying, so acc can't overflow even at the 64-bit limit. With max
            // 255, the last digit of 256 compares 25 with (255 - 6) / 10 = 24 and fails, while
            // that of 255 compares 25 with 25 and passes.
            if (acc > (max - d) / 10) return fail("integer too large");
            acc = acc * 10 + d;
        }
        v = static_cast<U>(acc);
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// The fields, in file order.

struct Field {
    // The key in the file, taken from the member's own name by TINDREL_FIELD. Renaming a member
    // therefore changes the format: files with the old key then fail for a missing key.
    std::string_view name;
    bool (*read)(Reader&, AppSettings&);
    void (*write)(std::string&, const AppSettings&);
};

// The member's type selects the Reader::value overload, so a field of a new type needs one there
// and a matching append_value.
template <auto Member>
bool read_field(Reader& r, AppSettings& s) {
    return r.value(s.*Member);
}

template <auto Member>
void write_field(std::string& out, const AppSettings& s) {
    append_value(out, s.*Member);
}

// clang-format off
#define TINDREL_FIELD(name) Field{#name, &read_field<&AppSettings::name>, &write_field<&AppSettings::name>},
// clang-format on

constexpr std::array<Field, SETTINGS_FIELD_COUNT> FIELDS{TINDREL_SETTINGS_FIELDS(TINDREL_FIELD)};

#undef TINDREL_FIELD

// Compares exactly, including case. The result -1 marks a key this program does not know, which
// read_object skips.
int field_index(std::string_view key) {
    for (std::size_t i = 0; i < FIELDS.size(); ++i)
        if (FIELDS[i].name == key) return static_cast<int>(i);
    return -1;
}

// Expects the cursor at the opening brace. Keys may come in any order and unknown ones are
// ignored, but every key in the table must appear exactly once.
bool read_object(Reader& r, AppSettings& s) {
    r.consume('{');
    std::array<bool, FIELDS.size()> seen{};
    if (!r.consume('}')) {
        for (;;) {
            std::string key;
            if (!r.string(&key, false)) return false;
            if (!r.consume(':')) return r.fail("expected a colon");
            int index = field_index(key);
            if (index < 0) {
                if (!r.skip_value()) return false;
            } else {
                auto i = static_cast<std::size_t>(index);
                // Checked before the value is read, so a repeated known key never overwrites the
                // first value; unknown keys may repeat.
                if (seen[i]) return r.fail("key given twice: " + key);
                seen[i] = true;
                if (!FIELDS[i].read(r, s)) return false;
            }
            if (r.consume(',')) continue;
            if (r.consume('}')) break;
            return r.fail("expected a comma or }");
        }
    }
    // No defaults are filled in: a single absent field rejects the text, and the first one in
    // table order is named.
    for (std::size_t i = 0; i < FIELDS.size(); ++i)
        if (!seen[i]) return r.fail("missing key " + std::string(FIELDS[i].name));
    return true;
}

// Reads an array of bare values in table order, with exactly as many as the table has entries.
// Moving or inserting a table entry changes what each later position means.
bool read_positional(Reader& r, AppSettings& s) {
    r.consume('[');
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (i > 0 && !r.consume(',')) return r.fail("expected 35 values");
        if (!FIELDS[i].read(r, s)) return false;
    }
    if (!r.consume(']')) return r.fail("expected 35 values");
    return true;
}

} // namespace

std::string format_settings_float(float value) {
    // A value that is not finite has no JSON number. The null written here is refused by the float
    // reader, so floats must be made finite before saving, as settings_for_save does.
    if (!std::isfinite(value)) return "null";
    // Zero is handled apart to keep its sign, which the comparison ignores and the reader
    // restores.
    if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";

    // to_chars without a precision gives the shortest digits that read back to the same float, nearest
    // to the exact value among those; only the layout around them is ours.
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(r.ptr - buffer));

    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits(1, sci[0]);
    // The exponent mark sits at index 1 when there is a single digit and no point, as in 5e-01.
    // For 1.25e+02 it is at 4, and the digits become 125.
    if (e > 1) digits += sci.substr(2, e - 2); // skip "d."
    // atoi takes the plus sign and the padding zero that to_chars writes, so +02 gives 2; it needs
    // the terminated copy.
    int g = std::atoi(std::string(sci.substr(e + 1)).c_str());
    int n = static_cast<int>(digits.size());

    // Here g is the power of ten of the first digit and n the count of digits. Powers from -6 to
    // 12 are written out in full, the others with an exponent.
    if (g >= 0 && g <= 12) {
        if (g >= n - 1) {
            out += digits;
            // For 1500 the digits are 15, with g = 3 and n = 2, so two zeros are added and the
            // result is 1500.0.
            out.append(static_cast<std::size_t>(g - n + 1), '0');
            out += ".0";
        } else {
            // The point falls inside the digits: 125 with g = 1 gives 12.5.
            out += digits.substr(0, static_cast<std::size_t>(g + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(g + 1));
        }
    } else if (g >= -6 && g <= -1) {
        out += "0.";
        // For 0.00015 the digits are 15 and g = -4, so three zeros follow the point.
        out.append(static_cast<std::size_t>(-g - 1), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        // The exponent always has a sign and no padding: 1e+13, 1.5e-7.
        out += 'e';
        out += g < 0 ? '-' : '+';
        out += std::to_string(g < 0 ? -g : g);
    }
    return out;
}

// Escapes only quotes, backslashes and bytes below 0x20. Everything else is copied byte for byte,
// so text that is not UTF-8 would produce a file that settings_from_json refuses.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        // Keeps bytes from 0x80 up positive; as negative values they would pass the test for
        // control characters and index HEX out of bounds.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0x0F];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Writes every field in table order, one key to a line and with no line break at the end. The same
// settings give the same text each time.
std::string settings_to_json(const AppSettings& settings) {
    std::string out;
    out.reserve(1200);
    out += '{';
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (i > 0) out += ',';
        out += "\n  ";
        append_json_string(out, FIELDS[i].name);
        out += ": ";
        FIELDS[i].write(out, settings);
    }
    out += "\n}";
    return out;
}

// Returns a complete record or an error, never a partly read one. The UTF-8 check must come first,
// because Reader::string copies bytes from 0x80 up without testing them.
Result<AppSettings> settings_from_json(std::string_view text) {
    Reader r(text);
    AppSettings s;
    bool ok = false;
    if (!is_valid_utf8(text)) {
        r.fail("not UTF-8");
    } else {
        r.skip_ws();
        if (r.peek('{'))
            ok = read_object(r, s);
        else if (r.peek('['))
            ok = read_positional(r, s);
        else
            r.fail("expected an object or an array");
        // White space after the value is accepted, so a final line break does no harm; anything
        // else turns a successful read into a failure.
        if (ok && !r.at_end()) ok = r.fail("text after the value");
    }
    if (!ok) return Error{r.error};
    return s;
}

} // namespace tindrel
