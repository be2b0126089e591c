#include "image/neuquant.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tindrel {

namespace {

constexpr int kNetSize = NeuQuant::kColours;
constexpr int kPrimes[4] = {499, 491, 487, 503};
constexpr int kCycles = 100;
constexpr int kNetBiasShift = 4;
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kInitRad = kNetSize >> 3;
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kInitRadius = kInitRad * kRadiusBias;
constexpr int kRadiusDec = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);

} // namespace

NeuQuant::NeuQuant(const std::uint8_t* rgb, std::size_t pixel_count, int sample_factor) {
    for (int i = 0; i < kNetSize; ++i) {
        int v = (i << (kNetBiasShift + 8)) / kNetSize;
        net_r_[i] = net_g_[i] = net_b_[i] = v;
        freq_[i] = kIntBias / kNetSize;
        bias_[i] = 0;
    }
    if (pixel_count > 0) learn(rgb, pixel_count, std::max(sample_factor, 1));
    build_index();
}

// The learning spends nearly all its time here, once per pixel over all 256 neurons; the loop is written
// so the compiler can run it on vectors. Only GCC takes a per-function optimisation level; clang (the fuzz
// build) warns on it and optimises the whole file anyway.
#if defined(__GNUC__) && !defined(__clang__)
#define TINDREL_VECTOR_LOOP __attribute__((optimize("O3")))
#else
#define TINDREL_VECTOR_LOOP
#endif
TINDREL_VECTOR_LOOP int NeuQuant::contest(int r, int g, int b) {
    // Finds the closest neuron and the closest one after the bias that keeps rarely winning neurons in
    // play; moves every neuron's frequency and bias a little. Keys hold the distance times 256 plus the
    // index, so the smallest key is the first neuron at the smallest distance.
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    std::int32_t best_biased = std::numeric_limits<std::int32_t>::max();
    for (int i = 0; i < kNetSize; ++i) {
        std::int32_t dist = std::abs(net_r_[i] - r) + std::abs(net_g_[i] - g) + std::abs(net_b_[i] - b);
        std::int32_t biased = dist - (bias_[i] >> (kIntBiasShift - kNetBiasShift));
        best = std::min(best, dist * 256 + i);
        best_biased = std::min(best_biased, biased * 256 + i);
        std::int32_t beta_freq = freq_[i] >> kBetaShift;
        freq_[i] -= beta_freq;
        bias_[i] += beta_freq << kGammaShift;
    }
    const int best_pos = best & 255;
    freq_[best_pos] += kBeta;
    bias_[best_pos] -= kBetaGamma;
    return best_biased & 255;
}

void NeuQuant::alter_single(int alpha, int i, int r, int g, int b) {
    net_r_[i] -= (alpha * (net_r_[i] - r)) / kInitAlpha;
    net_g_[i] -= (alpha * (net_g_[i] - g)) / kInitAlpha;
    net_b_[i] -= (alpha * (net_b_[i] - b)) / kInitAlpha;
}

void NeuQuant::alter_neighbours(int rad, int i, int r, int g, int b) {
    const int lo = std::max(i - rad, -1);
    const int hi = std::min(i + rad, kNetSize);
    int j = i + 1;
    int k = i - 1;
    int m = 1;
    auto move = [&](int n, int a) {
        net_r_[n] -= (a * (net_r_[n] - r)) / kAlphaRadBias;
        net_g_[n] -= (a * (net_g_[n] - g)) / kAlphaRadBias;
        net_b_[n] -= (a * (net_b_[n] - b)) / kAlphaRadBias;
    };
    while (j < hi || k > lo) {
        const int a = radpower_[m++];
        if (j < hi) move(j++, a);
        if (k > lo) move(k--, a);
    }
}

void NeuQuant::learn(const std::uint8_t* rgb, std::size_t pixel_count, int sample_factor) {
    const std::size_t length = pixel_count * 3;
    // Too small a picture to skip pixels in.
    if (length < std::size_t{3} * kPrimes[3]) sample_factor = 1;
    const int alpha_dec = 30 + (sample_factor - 1) / 3;
    const std::size_t sample_pixels = length / (std::size_t{3} * static_cast<std::size_t>(sample_factor));
    std::size_t delta = sample_pixels / kCycles;
    if (delta == 0) delta = 1;
    int alpha = kInitAlpha;
    int radius = kInitRadius;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    auto set_radpower = [&] {
        for (int i = 0; i < rad; ++i) radpower_[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
    };
    set_radpower();

    // Stepping by a prime that doesn't divide the length visits the pixels in a scattered order.
    std::size_t step = std::size_t{3} * kPrimes[3];
    for (int p : kPrimes) {
        if (length % static_cast<std::size_t>(p) != 0) {
            step = std::size_t{3} * static_cast<std::size_t>(p);
            break;
        }
    }
    std::size_t pos = 0;
    for (std::size_t n = 1; n <= sample_pixels; ++n) {
        const int r = rgb[pos] << kNetBiasShift;
        const int g = rgb[pos + 1] << kNetBiasShift;
        const int b = rgb[pos + 2] << kNetBiasShift;
        const int winner = contest(r, g, b);
        alter_single(alpha, winner, r, g, b);
        if (rad) alter_neighbours(rad, winner, r, g, b);
        // Modulo rather than one subtraction: in a picture smaller than the step, one wrap isn't enough.
        pos = (pos + step) % length;
        if (n % delta == 0) {
            alpha -= alpha / alpha_dec;
            radius -= radius / kRadiusDec;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
            set_radpower();
        }
    }
}

void NeuQuant::build_index() {
    struct Entry {
        int r, g, b;
    };
    std::array<Entry, kNetSize> entries{};
    auto unbias = [](int v) { return std::clamp((v + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255); };
    for (int i = 0; i < kNetSize; ++i) entries[i] = Entry{unbias(net_r_[i]), unbias(net_g_[i]), unbias(net_b_[i])};
    // Stable by green, so equal greens keep the network's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.g < b.g; });
    palette_.resize(kNetSize);
    for (int i = 0; i < kNetSize; ++i)
        palette_[i] = {static_cast<std::uint8_t>(entries[i].r), static_cast<std::uint8_t>(entries[i].g),
                       static_cast<std::uint8_t>(entries[i].b)};
    // The search for green g starts at the first entry whose green is at least g.
    int i = 0;
    for (int g = 0; g < 256; ++g) {
        while (i < kNetSize - 1 && palette_[i][1] < g) ++i;
        green_start_[g] = i;
    }
}

std::uint8_t NeuQuant::map(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    // Walks outwards from the entries of the same green; the green difference alone bounds the distance,
    // so each direction stops at the first entry that can't beat the best so far.
    int best_dist = std::numeric_limits<int>::max();
    int best = 0;
    int up = green_start_[g];
    int down = up - 1;
    while (up < kNetSize || down >= 0) {
        if (up < kNetSize) {
            const auto& p = palette_[up];
            int dist = p[1] - g;
            if (dist < 0) dist = -dist;
            if (dist >= best_dist) {
                up = kNetSize;
            } else {
                dist += std::abs(p[0] - r) + std::abs(p[2] - b);
                if (dist < best_dist) {
                    best_dist = dist;
                    best = up;
                }
                ++up;
            }
        }
        if (down >= 0) {
            const auto& p = palette_[down];
            int dist = g - p[1];
            if (dist < 0) dist = -dist;
            if (dist >= best_dist) {
                down = -1;
            } else {
                dist += std::abs(p[0] - r) + std::abs(p[2] - b);
                if (dist < best_dist) {
                    best_dist = dist;
                    best = down;
                }
                --down;
            }
        }
    }
    return static_cast<std::uint8_t>(best);
}

} // namespace tindrel
