#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tindrel {

// Float to integer without undefined behaviour: NaN gives 0, everything else is clamped to T's range
// (so negatives give 0 for an unsigned T). The only way this program turns a float into an integer.
template <class T>
constexpr T saturate_cast(float v) {
    static_assert(std::is_integral_v<T>);
    if (std::isnan(v)) return 0;
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (v <= static_cast<float>(lo)) return lo;
    // static_cast<float>(hi) rounds up to the next power of two, which itself no longer fits.
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<T>(v);
}

// Rounded half away from zero, then saturated.
template <class T>
T round_saturate(float v) {
    return saturate_cast<T>(std::round(v));
}

} // namespace tindrel
