#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/lowercase.h"

namespace tindrel {
namespace {

// What ICU's root lower-casing gives; every mapper the program can use on a system must give the same,
// since exclusion entries written on one machine are compared on another.
struct Case {
    const char* text;
    const char* lower;
};
const Case kCases[] = {
    {"C:\\REFS\\A.JPG", "c:\\refs\\a.jpg"},
    {"/refs/ÄRGER.PNG", "/refs/ärger.png"},
    {"/refs/İSTANBUL.jpg", "/refs/i\xCC\x87stanbul.jpg"}, // i and a combining dot above
    {"/refs/ＡＢＣ.jpg", "/refs/ａｂｃ.jpg"},
    {"/refs/写真.JPG", "/refs/写真.jpg"},
    {"/refs/\xFF" "A.JPG", "/refs/\xEF\xBF\xBD" "a.jpg"}, // bytes that are not text become U+FFFD
    {"/refs/\xE2\x82" "B", "/refs/\xEF\xBF\xBD" "b"},      // a cut-short sequence is one U+FFFD
    {"ẞ ǅ Ǆ", "ß ǆ ǆ"},                                    // capital sharp s, title-case digraph
    {"ΟΔΟΣ ΚΑΙ Σ", "οδος και σ"},                            // a word's final sigma; a lone one is not
    {"ΟΔΟΣ.JPG", "οδοσ.jpg"},                                // '.' joins: the sigma is not final
    {"", ""},
};

std::vector<std::pair<std::string, std::function<std::optional<std::string>(std::string_view)>>> mappers() {
    std::vector<std::pair<std::string, std::function<std::optional<std::string>(std::string_view)>>> all{
        {"default", [](std::string_view t) { return lower_case_text(t); }}};
#ifdef _WIN32
    // The ICU of Windows 10 may be missing (older systems, Wine): then only the national-language tables.
    if (lower_case_text_with(WindowsCaseMapper::system_icu, "A"))
        all.push_back({"system ICU", [](std::string_view t) {
                           return lower_case_text_with(WindowsCaseMapper::system_icu, t);
                       }});
    all.push_back(
        {"NLS", [](std::string_view t) { return lower_case_text_with(WindowsCaseMapper::nls, t); }});
#endif
    return all;
}

TEST(LowerCase, EveryMapperGivesRootLowerCasing) {
    for (const auto& [name, lower] : mappers()) {
        for (const Case& c : kCases) {
            std::optional<std::string> got = lower(c.text);
            ASSERT_TRUE(got) << name << ": " << c.text;
            EXPECT_EQ(*got, c.lower) << name << ": " << c.text;
        }
    }
}

} // namespace
} // namespace tindrel
