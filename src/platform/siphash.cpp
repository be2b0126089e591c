/*
 * Computes a keyed 64-bit hash of a byte range. The two keys seed four state words, 8-byte blocks
 * are absorbed in order, and a closing block with the tail and length goes in before the
 * finalisation rounds. The four words are then folded into one by xor.
 */
#include "platform/siphash.h"

namespace tindrel {

namespace {

// b must lie between 1 and 63: at 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void absorb(std::uint64_t m, int c_rounds) {
        v3 ^= m;
        for (int i = 0; i < c_rounds; ++i) round();
        v0 ^= m;
    }
};

// Little-endian regardless of the host, so cache names are the same on every machine.
std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

} // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t size) {
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
               k1 ^ 0x7465646279746573ull};
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t whole = size - size % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(bytes + i), c_rounds);

    // The last block holds the remaining bytes and the length's low byte at the top.
    std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
    // With size 11, whole is 8 and bytes 8 to 10 fill bits 0 to 23, below the length 11 in the top
    // byte.
    for (std::size_t i = 0; i < size % 8; ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
    s.absorb(last, c_rounds);

    s.v2 ^= 0xff;
    for (int i = 0; i < d_rounds; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace tindrel
