/*
 * Fixes the exact text the settings are written as, what the reader accepts and refuses, and when
 * two records count as equal. The reader and writer tests start from one literal defaults text,
 * which helpers edit one key at a time. Other helpers take the writer's output apart and rebuild
 * it as a bare array, the positional form, which also lets the equality test swap single fields.
 * The literal, everything_changed and the fixed counts have to follow a change to the record's
 * fields.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "settings/enum_names.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"

namespace tindrel {
namespace {

// This is a literal and not the writer's output, so a wrong key, order or default in the writer
// shows up as a difference. The helpers rely on its layout: one member per line, two spaces of
// indent and no line break after the closing brace.
const char* const DEFAULTS_TEXT = R"({
  "language": "English",
  "theme_mode": "Auto",
  "lightweight_mode": false,
  "help_seen": false,
  "current_tool": "Pen",
  "active_ink_color": "Black",
  "red_layer_enabled": false,
  "blue_layer_enabled": false,
  "brush_size": 2.5,
  "eraser_size": 18.0,
  "canvas_reference_overlay_enabled": false,
  "canvas_reference_overlay_alpha": 0.22,
  "onion_skin_enabled": false,
  "stroke_smoothing_enabled": true,
  "pen_pressure_enabled": true,
  "playback_fps": 12.0,
  "pose_duration_secs": 30,
  "interval_duration_secs": 3,
  "reference_folder": "",
  "recent_reference_folders": [],
  "reference_cache_max_dim": 1024,
  "reference_order_mode": "Random",
  "reference_limit": 10,
  "reference_unlimited": false,
  "favorite_reference_paths": [],
  "excluded_reference_paths": [],
  "reference_flip_x": false,
  "reference_rotation_quadrants": 0,
  "export_jpg_scale_percent": 100,
  "export_gif_scale_percent": 50,
  "export_format": "JpgSequence",
  "export_gif_fps": 12,
  "export_sheet_mode": "AutoWide",
  "export_sheet_width_px": 1600,
  "export_sheet_resize_basis": "Width"
})";

// A text with n line breaks gives n + 1 lines. The part after the last break is a line even when
// it is empty, so the line count also shows whether the text ends in a newline.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The defaults text with one key's value line replaced by raw JSON.
std::string with_value(const std::string& key, const std::string& raw) {
    std::string text = DEFAULTS_TEXT;
    // With its quotes and colon the key is matched whole and cannot be found inside a longer one.
    std::string needle = "\"" + key + "\": ";
    std::size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << key;
    std::size_t from = at + needle.size();
    std::size_t to = text.find('\n', from);
    // The separator belongs to the line and not to the value, so it is put back after raw, except
    // for the last member, which has none. Because raw is inserted unchecked, it can also carry
    // further members, such as an extra key after the real value.
    bool comma = text[to - 1] == ',';
    text.replace(from, to - from, raw + (comma ? "," : ""));
    return text;
}

std::string without_key(const std::string& key) {
    std::string text = DEFAULTS_TEXT;
    // The indent is part of the match, so the whole line can be erased from its first character.
    // The key must be present in the defaults text.
    std::size_t at = text.find("  \"" + key + "\"");
    std::size_t end = text.find('\n', at);
    bool last = text[end - 1] != ',';
    text.erase(at, end - at + 1);
    // When the last member goes, the one before it becomes last and must lose its comma, or the
    // text would be refused for that instead of the missing key. The line break is at at - 1 and
    // the comma at at - 2, both in front of the erased part and so not moved.
    if (last) text.erase(at - 2, 1); // the comma of the line before
    return text;
}

// The 35 values of a record as the writer writes them, in field order (lists joined onto one line).
std::vector<std::string> field_values(const AppSettings& settings) {
    std::vector<std::string> values;
    std::vector<std::string> lines = split_lines(settings_to_json(settings));
    // The first and last lines are the braces of the object and hold no value.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        // The first quote, colon and space end the key, and the value starts three characters
        // later. The same characters inside a text value come later in the line and do no harm.
        std::string value = lines[i].substr(lines[i].find("\": ") + 3);
        // A filled list has only its opening bracket on the key's line. The inner loop moves i on
        // to the closing line, so the outer loop continues with the next member; an empty list is
        // complete as it stands.
        if (value == "[") {
            while (lines[++i].rfind("  ]", 0) != 0) value += lines[i];
            // The closing line is not appended, so its indent and comma stay out and only the
            // bracket is added.
            value += "]";
        }
        if (value.back() == ',') value.pop_back();
        values.push_back(value);
    }
    return values;
}

// Joins the values with commas into one JSON array. With no values it gives an empty pair of
// brackets.
std::string as_array(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ",\n" : "") + values[i];
    return out + "]";
}

// Comparing the bits tells 0.0 from -0.0, which the equality operator treats as the same.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(SettingsWriter, DefaultsFileIsExact) {
    std::string text = settings_to_json(AppSettings{});
    EXPECT_EQ(text, DEFAULTS_TEXT);
    std::vector<std::string> lines = split_lines(text);
    // 35 members and two braces make 37 lines, so brush_size, the ninth member, is at index 9 and
    // the last member at index 35.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[9], "  \"brush_size\": 2.5,");
    EXPECT_EQ(lines[35], "  \"export_sheet_resize_basis\": \"Width\"");
    EXPECT_EQ(text.back(), '}');
    // Line ends are a bare line feed in the text itself, with no carriage return on any platform.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(SettingsWriter, ListsAndTextsLayout) {
    AppSettings s;
    s.reference_folder = "C:\\Refs\\ポーズ";
    s.recent_reference_folders = {"/a", "/b"};
    std::string text = settings_to_json(s);
    // The backslash is doubled, while characters outside ASCII are written as they are and not as
    // escapes.
    EXPECT_NE(text.find("  \"reference_folder\": \"C:\\\\Refs\\\\ポーズ\",\n"), std::string::npos) << text;
    // A filled list puts each item on its own line with four spaces of indent, and its closing
    // bracket lines up with the key.
    EXPECT_NE(text.find("  \"recent_reference_folders\": [\n    \"/a\",\n    \"/b\"\n  ],\n"), std::string::npos)
        << text;
    auto back = settings_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->reference_folder, "C:\\Refs\\ポーズ");
    EXPECT_EQ(back->recent_reference_folders, s.recent_reference_folders);
}

TEST(SettingsWriter, FloatForms) {
    const float largest = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* written;
    };
    // The digits are the fewest that identify the float, so 0.22f is not spelt out with its full
    // binary expansion. Decimal exponents from -6 to 12 give the plain form, with .0 added to
    // whole numbers. Outside that range the exponent form is used, with a plus sign when it is
    // positive and no .0, as in 1e+13. Infinities and NaN have no JSON number and become null.
    const Case cases[] = {
        {2.5f, "2.5"},
        {18.0f, "18.0"},
        {0.22f, "0.22"},
        {12.0f, "12.0"},
        {0.05f, "0.05"},
        {64.0f, "64.0"},
        {1024.5f, "1024.5"},
        {0.000001f, "0.000001"},
        {1e13f, "1e+13"},
        {1.5e-7f, "1.5e-7"},
        {largest, "3.4028235e+38"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {inf, "null"},
        {-inf, "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {1.0f, "1.0"},
        {-2.5f, "-2.5"},
        {0.9f, "0.9"},
        {0.1f, "0.1"},
        {100.0f, "100.0"},
        {16777216.0f, "16777216.0"},
        {123456.79f, "123456.79"},
        {1e12f, "1000000000000.0"}, // g = 12, the last plain form
        {1.2345678e12f, "1234567800000.0"},
        {0.0000015f, "0.0000015"}, // g = -6
        {1e-7f, "1e-7"},           // g = -7
        {-1.5e-7f, "-1.5e-7"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {3.0e20f, "3e+20"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_settings_float(c.value), c.written) << c.written;
}

// Every finite float written by the writer reads back to the same bits.
TEST(SettingsWriter, FloatsReadBackExactly) {
    // A fixed seed gives the same sequence in every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    AppSettings s;
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns reach both signs, very small and very large numbers alike, which
        // evenly spread values would hardly do.
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // Infinities and NaN are written as null, which the reader refuses for a float, so they
        // cannot make the round trip.
        if (!std::isfinite(f)) continue;
        s.eraser_size = f;
        // Many of these values are far outside the eraser's range, yet they come back unchanged:
        // neither the writer nor the reader clamps.
        auto back = settings_from_json(settings_to_json(s));
        ASSERT_TRUE(back) << format_settings_float(f);
        ASSERT_EQ(bits(back->eraser_size), bits(f)) << format_settings_float(f);
    }
}

// Quote, backslash and the five controls with a short escape use that form. Other characters below
// 0x20 become a four-digit escape in lower-case hex. The slash, 0x7f and text outside ASCII are
// written as they are.
TEST(SettingsWriter, EscapeSet) {
    struct Case {
        std::string text;
        const char* written;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
        {"/", R"("/")"},
        {"\x7f", "\"\x7f\""},
        {"C:\\Refs\\ポーズ", R"("C:\\Refs\\ポーズ")"},
        {"😀 é", "\"😀 é\""},
    };
    for (const Case& c : cases) {
        std::string out;
        // The surrounding quotes are added by the call, which appends to what out already holds.
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.written);
        // And every one of them reads back to the same bytes.
        AppSettings s;
        s.reference_folder = c.text;
        auto back = settings_from_json(settings_to_json(s));
        ASSERT_TRUE(back) << c.written;
        EXPECT_EQ(back->reference_folder, c.text);
    }
}

TEST(SettingsReader, AcceptsDefaults) {
    auto s = settings_from_json(DEFAULTS_TEXT);
    ASSERT_TRUE(s);
    // The literal text and the record's own default values must agree, so a default changed in
    // only one of them fails here.
    EXPECT_TRUE(settings_equal(*s, AppSettings{}));
}

TEST(SettingsReader, Rejections) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::string d = DEFAULTS_TEXT;
    std::string trailing_comma = d;
    // The last line break stands just before the closing brace, so the comma lands after the last
    // value.
    trailing_comma.insert(trailing_comma.rfind('\n'), ",");
    std::string repeated = d;
    // Offset 2 is just behind the opening brace and its line break. This puts a second brush_size
    // in front of the real one, which is refused although both are valid numbers.
    repeated.insert(2, "  \"brush_size\": 3.0,\n");
    // The entries made with with_value differ from the valid text in one place, so nothing else
    // explains the refusal. Integers take no sign, fraction or exponent, so -0, 30.0 and 3e1 fail.
    // 1e400 fails because it overflows even a double. Unknown keys are skipped, but their values
    // must still be well-formed JSON.
    const Case cases[] = {
        {"empty text", ""},
        {"only whitespace", " \n\t"},
        {"byte order mark", "\xEF\xBB\xBF" + d},
        {"trailing comma", trailing_comma},
        {"text after the closing brace", d + "x"},
        {"second value", d + " {}"},
        {"truncated", d.substr(0, d.size() / 2)},
        {"missing key", without_key("export_gif_fps")},
        {"missing last key", without_key("export_sheet_resize_basis")},
        {"key given twice", repeated},
        {"key in another case", std::string(d).replace(d.find("brush_size"), 1, "B")},
        {"brush_size null", with_value("brush_size", "null")},
        {"brush_size as string", with_value("brush_size", "\"2.5\"")},
        {"brush_size beyond 64-bit range", with_value("brush_size", "1e400")},
        {"brush_size NaN literal", with_value("brush_size", "NaN")},
        {"float with plus sign", with_value("brush_size", "+2.5")},
        {"float without leading digit", with_value("brush_size", ".5")},
        {"float without fraction digits", with_value("brush_size", "2.")},
        {"float with leading zero", with_value("brush_size", "02.5")},
        {"exponent without digits", with_value("brush_size", "2e")},
        {"pose_duration_secs -1", with_value("pose_duration_secs", "-1")},
        {"pose_duration_secs -0", with_value("pose_duration_secs", "-0")},
        {"pose_duration_secs 30.0", with_value("pose_duration_secs", "30.0")},
        {"export_gif_fps 3e1", with_value("export_gif_fps", "3e1")},
        {"reference_rotation_quadrants 256", with_value("reference_rotation_quadrants", "256")},
        {"u32 above range", with_value("pose_duration_secs", "4294967296")},
        {"u64 above range", with_value("reference_limit", "18446744073709551616")},
        {"integer as string", with_value("pose_duration_secs", "\"30\"")},
        {"integer null", with_value("pose_duration_secs", "null")},
        {"theme_mode in lower case", with_value("theme_mode", "\"dark\"")},
        {"theme_mode as number", with_value("theme_mode", "1")},
        {"theme_mode null", with_value("theme_mode", "null")},
        {"theme_mode unknown name", with_value("theme_mode", "\"Sepia\"")},
        {"enum object with value 0", with_value("theme_mode", "{\"Dark\": 0}")},
        {"enum object empty", with_value("theme_mode", "{}")},
        {"enum object two members", with_value("theme_mode", "{\"Dark\": null, \"Light\": null}")},
        {"enum object unknown variant", with_value("theme_mode", "{\"dark\": null}")},
        {"bool as number", with_value("help_seen", "1")},
        {"bool as string", with_value("help_seen", "\"true\"")},
        {"bool in upper case", with_value("help_seen", "True")},
        {"bool null", with_value("help_seen", "null")},
        {"text null", with_value("reference_folder", "null")},
        {"text as number", with_value("reference_folder", "1")},
        {"raw tab in text", with_value("reference_folder", "\"a\tb\"")},
        {"raw NUL in text", with_value("reference_folder", std::string("\"a\0b\"", 5))},
        {"unknown escape", with_value("reference_folder", R"("a\xb")")},
        {"short unicode escape", with_value("reference_folder", R"("\u12")")},
        {"lone high surrogate", with_value("reference_folder", R"("\ud800")")},
        {"high surrogate then letter", with_value("reference_folder", R"("\ud800x")")},
        {"two high surrogates", with_value("reference_folder", R"("\ud800\ud800")")},
        {"lone low surrogate", with_value("reference_folder", R"("\udc00")")},
        {"not UTF-8 in text", with_value("reference_folder", "\"\xC3\x28\"")},
        {"unterminated text", with_value("reference_folder", "\"abc")},
        {"list null", with_value("recent_reference_folders", "null")},
        {"list with null element", with_value("recent_reference_folders", "[\"a\", null]")},
        {"list with number element", with_value("recent_reference_folders", "[1]")},
        {"list with trailing comma", with_value("recent_reference_folders", "[\"a\",]")},
        {"list with double comma", with_value("recent_reference_folders", "[\"a\",,\"b\"]")},
        {"list as string", with_value("recent_reference_folders", "\"a\"")},
        {"unknown key with bad value", with_value("help_seen", "false,\n  \"extra\": [1,]")},
        {"unknown key with bare word", with_value("help_seen", "false,\n  \"extra\": nope")},
        {"unknown key without value", with_value("help_seen", "false,\n  \"extra\":")},
        {"unknown key unclosed", with_value("help_seen", "false,\n  \"extra\": {\"a\": [}")},
        {"key without quotes", with_value("help_seen", "false,\n  extra: 1")},
        {"single quotes", with_value("reference_folder", "'x'")},
        {"missing colon", with_value("help_seen", "false,\n  \"extra\" 1")},
        {"top-level string", "\"settings\""},
        {"top-level null", "null"},
        {"comment", "// settings\n" + d},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(settings_from_json(c.text)) << c.what;
    }
}

TEST(SettingsReader, Acceptances) {
    struct Case {
        const char* what;
        std::string text;
        std::function<bool(const AppSettings&)> check;
    };
    // Captured by value in the checks that need it, since the table stores them as function
    // objects.
    const float inf = std::numeric_limits<float>::infinity();
    std::string reordered = DEFAULTS_TEXT;
    {
        // Move the first member to the end.
        std::size_t first_end = reordered.find('\n', 2);
        std::string first = reordered.substr(2, first_end - 2); // "  \"language\": \"English\","
        // The count covers the line and its line break, so the second member moves up to offset 2.
        reordered.erase(2, first_end - 1);
        // The moved member becomes the last one and gives up its comma. The former last member
        // gets one from the text inserted before it.
        first.pop_back();
        reordered.insert(reordered.rfind('\n'), ",\n" + first);
    }
    // The text starts with the value for help_seen and goes on with unknown members. These may
    // repeat a key, and a string in them may hold a lone surrogate, both of which are refused for
    // the record's own keys.
    const std::string extras =
        "false,\n  \"extra\": {\"a\": [1, 2.5e-3, {\"b\": null}, []], \"c\": {}},\n  \"extra\": [true, \"x\\ud800\"],"
        "\n  \"deep\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[{}]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]";
    // The reader does not apply load ranges, so -2.5 and 1e39 are accepted, the latter as
    // infinity. At the top of the float range, a value below the halfway point rounds down to the
    // largest float, and the halfway point itself rounds up to infinity. -1e-400 becomes zero and
    // keeps its sign. Integers are accepted up to the full width of their type, for example 255
    // for the rotation.
    const Case cases[] = {
        {"keys in another order", reordered, [](const AppSettings& s) { return s.language == Language::English; }},
        {"extra keys, nested and repeated", with_value("help_seen", extras),
         [](const AppSettings& s) { return !s.help_seen; }},
        {"enum as one-member object", with_value("theme_mode", "{ \"Dark\" : null }"),
         [](const AppSettings& s) { return s.theme_mode == ThemeMode::Dark; }},
        {"integer for a float", with_value("eraser_size", "18"),
         [](const AppSettings& s) { return s.eraser_size == 18.0f; }},
        {"float with exponent", with_value("brush_size", "25E-1"),
         [](const AppSettings& s) { return s.brush_size == 2.5f; }},
        {"negative float", with_value("brush_size", "-2.5"),
         [](const AppSettings& s) { return s.brush_size == -2.5f; }},
        {"float beyond 32-bit range", with_value("brush_size", "1e39"),
         [inf](const AppSettings& s) { return s.brush_size == inf; }},
        {"negative float beyond 32-bit range", with_value("brush_size", "-1e39"),
         [inf](const AppSettings& s) { return s.brush_size == -inf; }},
        {"float just above the largest rounds down", with_value("brush_size", "3.40282356e38"),
         [](const AppSettings& s) { return s.brush_size == std::numeric_limits<float>::max(); }},
        {"float halfway above the largest rounds up", with_value("brush_size", "3.4028235677973366e38"),
         [inf](const AppSettings& s) { return s.brush_size == inf; }},
        {"float underflowing a double", with_value("brush_size", "-1e-400"),
         [](const AppSettings& s) { return s.brush_size == 0.0f && std::signbit(s.brush_size); }},
        {"float rounded through a double", with_value("canvas_reference_overlay_alpha", "0.22"),
         [](const AppSettings& s) { return s.canvas_reference_overlay_alpha == 0.22f; }},
        {"u8 max", with_value("reference_rotation_quadrants", "255"),
         [](const AppSettings& s) { return s.reference_rotation_quadrants == 255; }},
        {"u32 max", with_value("pose_duration_secs", "4294967295"),
         [](const AppSettings& s) { return s.pose_duration_secs == 4294967295u; }},
        {"u64 max", with_value("reference_limit", "18446744073709551615"),
         [](const AppSettings& s) { return s.reference_limit == 18446744073709551615ull; }},
        {"zero", with_value("pose_duration_secs", "0"), [](const AppSettings& s) { return s.pose_duration_secs == 0; }},
        {"escapes resolved", with_value("reference_folder", R"("\/\u00e9\ud83d\ude00\"\\\b\f\n\r\t\u0041")"),
         [](const AppSettings& s) { return s.reference_folder == "/é😀\"\\\b\f\n\r\tA"; }},
        {"escaped NUL", with_value("reference_folder", R"("a\u0000b")"),
         [](const AppSettings& s) { return s.reference_folder == std::string("a\0b", 3); }},
        {"key spelt with escapes", with_value("help_seen", "true,\n  \"x\": 0").replace(2, 12, "\"lang\\u0075age\""),
         [](const AppSettings& s) { return s.help_seen && s.language == Language::English; }},
        {"list with elements", with_value("excluded_reference_paths", "[ \"a\" , \"a\",\"b\" ]"),
         [](const AppSettings& s) {
             return s.excluded_reference_paths == std::vector<std::string>{"a", "a", "b"};
         }},
        {"compact, CRLF and tabs", "\r\n\t" + std::string(DEFAULTS_TEXT) + "\r\n\t ",
         [](const AppSettings& s) { return settings_equal(s, AppSettings{}); }},
    };
    for (const Case& c : cases) {
        auto s = settings_from_json(c.text);
        // Stops the test here, because the next line uses the value and there is none after a
        // refusal. The case's name and the reader's error appear only on failure.
        ASSERT_TRUE(s) << c.what << ": " << s.error();
        EXPECT_TRUE(c.check(*s)) << c.what;
    }
}

TEST(SettingsReader, DeepNestingInUnknownKeyIsSkipped) {
    // 200000 open brackets would exhaust the call stack of a reader that calls itself once per
    // level, so the skipping must not depend on recursion.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    auto s = settings_from_json(with_value("help_seen", "true,\n  \"deep\": " + deep));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->help_seen);
    // The same depth without closing brackets runs to the end of the text, which must end in a
    // refusal and not in a crash.
    std::string unbalanced(200000, '[');
    EXPECT_FALSE(settings_from_json(with_value("help_seen", "true,\n  \"deep\": " + unbalanced)));
}

// The record may also be given as an array of its values in field order, without keys. The values
// come from the writer, so this form follows the order of the members in the file.
TEST(SettingsReader, PositionalForm) {
    std::vector<std::string> values = field_values(AppSettings{});
    ASSERT_EQ(values.size(), 35u);
    auto s = settings_from_json(as_array(values));
    ASSERT_TRUE(s);
    EXPECT_TRUE(settings_equal(*s, AppSettings{}));

    // The array must have exactly 35 values. One fewer is not filled up with a default, and one
    // more is not ignored.
    std::vector<std::string> fewer(values.begin(), values.end() - 1);
    EXPECT_FALSE(settings_from_json(as_array(fewer)));
    std::vector<std::string> more = values;
    more.push_back("\"Width\"");
    EXPECT_FALSE(settings_from_json(as_array(more)));
    EXPECT_FALSE(settings_from_json("[]"));
    std::string trailing = as_array(values);
    // Inserted just before the closing bracket, so the array has the right values and only the
    // trailing comma is wrong.
    trailing.insert(trailing.size() - 1, ",");
    EXPECT_FALSE(settings_from_json(trailing));

    // Each position takes its own field's form.
    std::vector<std::string> swapped = values;
    std::swap(swapped[0], swapped[1]); // "Auto" as the language, "English" as the theme
    EXPECT_FALSE(settings_from_json(as_array(swapped)));
}

// A record with every field away from its default.
AppSettings everything_changed() {
    // A field added to the record must also be set here to something other than its default.
    // Otherwise the round trip and the field-by-field equality test report it as unchanged.
    AppSettings s;
    s.language = Language::Japanese;
    s.theme_mode = ThemeMode::Light;
    s.lightweight_mode = true;
    s.help_seen = true;
    s.current_tool = Tool::LassoFill;
    s.active_ink_color = InkColor::Blue;
    s.red_layer_enabled = true;
    s.blue_layer_enabled = true;
    s.brush_size = 7.3f;
    s.eraser_size = 33.33f;
    s.canvas_reference_overlay_enabled = true;
    s.canvas_reference_overlay_alpha = 0.6180339f;
    s.onion_skin_enabled = true;
    s.stroke_smoothing_enabled = false;
    s.pen_pressure_enabled = false;
    s.playback_fps = 23.976f;
    // The largest 32-bit value here and the largest 64-bit one in reference_limit show that no
    // narrower or floating type is used on the way.
    s.pose_duration_secs = 4294967295u;
    s.interval_duration_secs = 0;
    // Backslashes, quotes, a tab and text outside ASCII take the round trip through the escapes as
    // well.
    s.reference_folder = "C:\\Refs\\ポーズ \"q\" \t/";
    s.recent_reference_folders = {"/home/u/ref", "D:\\x", "/home/u/ref"};
    s.reference_cache_max_dim = 777;
    s.reference_order_mode = ReferenceOrderMode::Sequential;
    s.reference_limit = 18446744073709551615ull;
    s.reference_unlimited = true;
    s.favorite_reference_paths = {"😀.png"};
    s.excluded_reference_paths = {"", "c:\\a\\b.jpg"};
    s.reference_flip_x = true;
    s.reference_rotation_quadrants = 3;
    s.export_jpg_scale_percent = 5;
    s.export_gif_scale_percent = 10;
    s.export_format = ExportFormat::JpgSpriteSheet;
    s.export_gif_fps = 24;
    s.export_sheet_mode = ExportSheetMode::FixedWidth;
    s.export_sheet_width_px = 2000;
    s.export_sheet_resize_basis = ExportSheetResizeBasis::Height;
    return s;
}

TEST(SettingsRecord, RoundTripWithEveryFieldChanged) {
    AppSettings s = everything_changed();
    std::string text = settings_to_json(s);
    auto back = settings_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(settings_equal(*back, s));
    // Writing the record that was read gives the same text, so repeated loads and saves do not let
    // the file drift.
    EXPECT_EQ(settings_to_json(*back), text);
    // Nothing in it is still at the default, so the line of every field differs from the defaults file.
    std::vector<std::string> mine = split_lines(text);
    std::vector<std::string> defaults = split_lines(DEFAULTS_TEXT);
    for (std::size_t i = 1; i < defaults.size() - 1; ++i) {
        // The key is cut out with its indent and quotes, so the search below matches whole keys at
        // the start of a line.
        std::string key = defaults[i].substr(0, defaults[i].find(':'));
        bool found_different = false;
        // The line is searched for by key and not by index, because the filled lists take several
        // lines and shift those after them. A key that is missing altogether leaves the flag false
        // and fails too.
        for (const std::string& line : mine)
            if (line.rfind(key + ":", 0) == 0) found_different = line != defaults[i];
        EXPECT_TRUE(found_different) << key;
    }
}

TEST(SettingsRecord, EqualityFieldByField) {
    // Records that differ in any one field are unequal: each field is taken, through the positional form,
    // from a record where every field differs.
    const std::vector<std::string> base = field_values(AppSettings{});
    // Both lists are in field order, so the same index means the same setting. Lists were joined
    // onto one line, which keeps one entry per field.
    const std::vector<std::string> other = field_values(everything_changed());
    for (std::size_t field = 0; field < base.size(); ++field) {
        std::vector<std::string> one = base;
        // At index 8, for example, the brush becomes 7.3 instead of 2.5 while the other 34 values
        // stay at their defaults. If equality left that field out, the two records would pass as
        // equal.
        one[field] = other[field];
        auto changed = settings_from_json(as_array(one));
        ASSERT_TRUE(changed) << field;
        EXPECT_FALSE(settings_equal(*changed, AppSettings{})) << field << " " << one[field];
        // Checked in both directions, since equality must not depend on which record comes first.
        EXPECT_FALSE(settings_equal(AppSettings{}, *changed)) << field << " " << one[field];
        // Without a real difference in the value the two checks above would say nothing about this
        // field.
        EXPECT_NE(one[field], base[field]) << "field " << field << " is not changed by everything_changed";
    }
    EXPECT_TRUE(settings_equal(AppSettings{}, AppSettings{}));
    EXPECT_TRUE(settings_equal(everything_changed(), everything_changed()));
}

// Floats compare by value and not by bits: the two zeros are equal and an infinity equals itself.
// NaN differs even from itself, so a record holding one is unequal to its own copy.
TEST(SettingsRecord, FloatEquality) {
    AppSettings a;
    AppSettings b;
    a.brush_size = 0.0f;
    b.brush_size = -0.0f;
    EXPECT_TRUE(settings_equal(a, b));
    a.brush_size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(settings_equal(a, a));
    b.brush_size = a.brush_size;
    EXPECT_FALSE(settings_equal(a, b));
    a.brush_size = b.brush_size = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(settings_equal(a, b));
}

// Lists are equal only with the same items in the same order and number. The same folders in
// another order, or with one repeated, count as a change.
TEST(SettingsRecord, ListEqualityKeepsOrderAndRepeats) {
    AppSettings a;
    AppSettings b;
    a.recent_reference_folders = {"x", "y"};
    b.recent_reference_folders = {"y", "x"};
    EXPECT_FALSE(settings_equal(a, b));
    b.recent_reference_folders = {"x", "y", "y"};
    EXPECT_FALSE(settings_equal(a, b));
    b.recent_reference_folders = {"x", "y"};
    EXPECT_TRUE(settings_equal(a, b));
}

// Names are matched in their exact spelling, so a lower-case one finds nothing. A number without a
// name gives an empty text and not an error.
TEST(EnumNames, RoundTrip) {
    EXPECT_EQ(enum_name(Tool::LassoFill), "LassoFill");
    EXPECT_EQ(enum_from_name<ExportFormat>("JpgSpriteSheet"), ExportFormat::JpgSpriteSheet);
    EXPECT_FALSE(enum_from_name<ThemeMode>("dark"));
    EXPECT_EQ(enum_name(static_cast<InkColor>(9)), "");
}

} // namespace
} // namespace tindrel
