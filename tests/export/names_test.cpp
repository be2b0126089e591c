#include <gtest/gtest.h>

#include "export/names.h"

namespace tindrel {
namespace {

TEST(ExportNames, SanitiserMapsEveryCharacterAndFallsBackToFrames) {
    struct Case {
        const char* in;
        const char* chars;
        const char* name;
    };
    const Case cases[] = {
        {"Tindrel_260314_0915", "Tindrel_260314_0915", "Tindrel_260314_0915"},
        {"_a b_", "_a_b_", "_a_b_"},
        {"日本_1", "___1", "___1"},
        {"日本語", "___", "frames"},
        {"___", "___", "frames"},
        {"", "", "frames"},
        {"a-b.c/d\\e:f", "a-b_c_d_e_f", "a-b_c_d_e_f"},
        {"../../etc", "______etc", "______etc"},
        {"é😀x", "__x", "__x"},          // one underscore per character, whatever its byte length
        {"\xff\xfe" "a", "__a", "__a"},    // bytes that are no character count one each
        {"\xe6\x97" "b", "__b", "__b"},    // a cut-off sequence: each of its bytes on its own
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitize_name_chars(c.in), c.chars) << c.in;
        EXPECT_EQ(sanitize_export_name(c.in), c.name) << c.in;
    }
}

TEST(ExportNames, SequenceFileNamesArePaddedPositionsAndSanitisedFrameNames) {
    EXPECT_EQ(jpg_sequence_file_name(1, "1"), "001_1.jpg");
    EXPECT_EQ(jpg_sequence_file_name(2, "2"), "002_2.jpg");
    EXPECT_EQ(jpg_sequence_file_name(42, "7"), "042_7.jpg");
    EXPECT_EQ(jpg_sequence_file_name(1000, "1000"), "1000_1000.jpg");
    EXPECT_EQ(jpg_sequence_file_name(3, ""), "003_frames.jpg");
    EXPECT_EQ(jpg_sequence_file_name(3, "../x"), "003____x.jpg");
}

} // namespace
} // namespace tindrel
