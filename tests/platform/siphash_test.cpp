#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/siphash.h"

namespace tindrel {
namespace {

// Expected values come from a separate reference implementation written from the algorithm's
// description, itself checked against the published SipHash-2-4 values below.
std::string key_0_to_15_message(std::size_t n) {
    std::string m;
    for (std::size_t i = 0; i < n; ++i) m.push_back(static_cast<char>(i));
    return m;
}

constexpr std::uint64_t kK0 = 0x0706050403020100ull; // key bytes 00..0f, little-endian halves
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ull;

TEST(SipHash, TwoFourMatchesThePublishedValues) {
    std::string empty;
    EXPECT_EQ(siphash(2, 4, kK0, kK1, empty.data(), 0), 0x726fdb47dd0e0e31ull);
    std::string fifteen = key_0_to_15_message(15);
    EXPECT_EQ(siphash(2, 4, kK0, kK1, fifteen.data(), fifteen.size()), 0xa129ca6149be45e5ull);
}

TEST(SipHash, OneThreeWithKeyAcrossBlockBoundaries) {
    // Lengths around the 8-byte block, where the tail and length byte are packed.
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    const Case cases[] = {{0, 0xabac0158050fc4dcull},  {1, 0xc9f49bf37d57ca93ull},  {7, 0xd3927d989bb11140ull},
                          {8, 0x369095118d299a8eull},  {9, 0x25a48eb36c063de4ull},  {15, 0xd320d86d2a519956ull},
                          {16, 0xcc4fdd1a7d908b66ull}, {63, 0x9d199062b7bbb3a8ull}};
    for (const Case& c : cases) {
        std::string m = key_0_to_15_message(c.length);
        EXPECT_EQ(siphash_1_3(m, kK0, kK1), c.expected) << "length " << c.length;
    }
}

TEST(SipHash, OneThreeWithZeroKeys) {
    EXPECT_EQ(siphash_1_3(""), 0xd1fba762150c532cull);
    EXPECT_EQ(siphash_1_3("a"), 0x407448d2b89b1813ull);
    EXPECT_EQ(siphash_1_3("abcdefgh"), 0x3f7b849c0b8e35eaull);
    EXPECT_EQ(siphash_1_3("hello, world!"), 0x5592ee19cc36fcd2ull);
}

} // namespace
} // namespace tindrel
