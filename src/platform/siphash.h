#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tindrel {

// SipHash with c compression rounds per 8-byte block and d finalisation rounds, 64-bit output.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t size);

// SipHash-1-3: what the reference cache names its files with (both keys 0 there).
inline std::uint64_t siphash_1_3(const void* data, std::size_t size, std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
    return siphash(1, 3, k0, k1, data, size);
}
inline std::uint64_t siphash_1_3(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
    return siphash(1, 3, k0, k1, bytes.data(), bytes.size());
}

} // namespace tindrel
