/*
 * Covers UTF-8 checking, decoding and encoding, then two helpers that build display text. Decoding
 * works one code point at a time: the caller passes a byte offset, gets back the code point and
 * its length, and adds that length to reach the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace tindrel {
namespace {

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"日本語 ✓ 𠀋", true},
        {"\xC2\x80", true},           // smallest two-byte form
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE6\x97", false},          // cut short
        {"abc\x80", false},           // a lone continuation byte
        {"\xFF", false},
        {std::string("a\0b", 3), true}, // NUL is a character like any other here
    };
    // The message gives the size because several of these byte strings are not printable text.
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << "bytes of size " << c.bytes.size();
}

TEST(Utf8Decode, StepsThroughCodePointsAndRoundTrips) {
    // One character of each encoded length, from one byte to four.
    const std::string text = "a×日𠀋";
    std::string rebuilt;
    std::size_t i = 0;
    // One slot per code point of the sample, so a longer sample needs a larger array.
    std::size_t lengths[4] = {};
    int n = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        // Must be an ASSERT: after a failed decode the length stays 0, and the loop would never
        // advance.
        ASSERT_TRUE(decode_utf8(text, i, cp, length));
        append_utf8(rebuilt, cp);
        lengths[n++] = length;
        i += length;
    }
    EXPECT_EQ(rebuilt, text);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(lengths[0], 1u);
    EXPECT_EQ(lengths[1], 2u);
    EXPECT_EQ(lengths[2], 3u);
    EXPECT_EQ(lengths[3], 4u);
    char32_t cp = 0;
    // A value no decode would produce, so a write on failure would show.
    std::size_t length = 7;
    EXPECT_FALSE(decode_utf8(text, text.size(), cp, length)) << "past the end";
    // The lead byte E6 announces three bytes, but only two are there.
    EXPECT_FALSE(decode_utf8("\xE6\x97", 0, cp, length));
    EXPECT_EQ(length, 7u) << "nothing consumed on failure";
}

TEST(TextFilling, PlaceholderAndOneDecimal) {
    EXPECT_EQ(fill_placeholder("Added frame {}.", "3"), "Added frame 3.");
    EXPECT_EQ(fill_placeholder("フレーム {} を追加しました。", "12"), "フレーム 12 を追加しました。");
    EXPECT_EQ(fill_placeholder("{} of {}", "1"), "1 of {}") << "only the first is filled";
    EXPECT_EQ(fill_placeholder("no placeholder", "1"), "no placeholder");
    EXPECT_EQ(fill_placeholder("{}", "{}"), "{}") << "the value is not searched again";

    EXPECT_EQ(one_decimal(2.5f), "2.5");
    EXPECT_EQ(one_decimal(12.0f), "12.0");
    EXPECT_EQ(one_decimal(0.04f), "0.0");
    EXPECT_EQ(one_decimal(11.25f), "11.2") << "the float nearest 11.25 is exactly it; printf rounds to even";
    // Rounds to the nearest tenth, where truncating would give -0.0.
    EXPECT_EQ(one_decimal(-0.06f), "-0.1");
}

} // namespace
} // namespace tindrel
