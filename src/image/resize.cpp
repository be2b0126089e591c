#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TINDREL_RESIZE_SSE2 1
#endif

#include "image/codecs.h"
#include "platform/numeric.h"

namespace tindrel {

namespace {

// Filter weights are fixed point with 14 fractional bits; the pass between the two directions keeps
// 7 fractional bits of each value, so a full-scale 255 (32640) still fits a signed 16-bit lane and a
// weighted sum of such lanes fits 32 bits.
constexpr int kWeightBits = 14;
constexpr int kMidBits = 7;

// For each output index along one axis: the first input index it reads and its weights, padded with
// zero weights to an even count (the vector code takes taps in pairs). Indices outside the image are
// folded onto its edge pixels (edge clamp), so every tap reads inside the image or a zero-weight pad.
struct Taps {
    std::vector<std::uint32_t> start;
    std::vector<std::int16_t> weights; // count per output, back to back
    std::uint32_t count = 0;           // even
};

Taps make_taps(std::uint32_t in, std::uint32_t out) {
    Taps taps;
    const double scale = static_cast<double>(out) / in;
    // A triangle one input pixel wide on each side when enlarging, widened by the ratio when reducing.
    const double radius = scale < 1.0 ? 1.0 / scale : 1.0;
    const double squeeze = scale < 1.0 ? scale : 1.0;
    std::vector<double> w;
    std::vector<std::vector<double>> all(out);
    std::vector<std::uint32_t> first(out);
    std::uint32_t widest = 1;
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) / scale; // in input coordinates, pixel j covering [j, j + 1)
        // Loose bounds: the pixels at both ends get no weight, so float rounding here changes nothing.
        const long lo = saturate_cast<long>(std::floor(static_cast<float>(centre - radius)));
        const long hi = saturate_cast<long>(std::ceil(static_cast<float>(centre + radius)));
        const long last = static_cast<long>(in) - 1;
        const long a = std::clamp(lo, 0L, last), b = std::clamp(hi, 0L, last);
        w.assign(static_cast<std::size_t>(b - a + 1), 0.0);
        double sum = 0.0;
        for (long j = lo; j <= hi; ++j) {
            const double x = std::abs((j + 0.5 - centre) * squeeze);
            if (x >= 1.0) continue;
            const double weight = 1.0 - x;
            w[static_cast<std::size_t>(std::clamp(j, a, b) - a)] += weight;
            sum += weight;
        }
        if (sum <= 0.0) { // cannot happen with a centre inside the image; kept as nearest pixel
            std::fill(w.begin(), w.end(), 0.0);
            w[static_cast<std::size_t>(std::clamp(saturate_cast<long>(static_cast<float>(centre)), a, b) - a)] = 1.0;
            sum = 1.0;
        }
        for (double& v : w) v /= sum;
        // Trim zero weights at both ends so the taps stay as few as the kernel needs.
        std::size_t s = 0, e = w.size();
        while (s + 1 < e && w[s] == 0.0) ++s;
        while (e - 1 > s && w[e - 1] == 0.0) --e;
        first[i] = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(s);
        all[i].assign(w.begin() + static_cast<std::ptrdiff_t>(s), w.begin() + static_cast<std::ptrdiff_t>(e));
        widest = std::max<std::uint32_t>(widest, static_cast<std::uint32_t>(all[i].size()));
    }
    taps.count = (widest + 1) & ~1u;
    taps.start = std::move(first);
    taps.weights.assign(static_cast<std::size_t>(out) * taps.count, 0);
    for (std::uint32_t i = 0; i < out; ++i) {
        // Rounded to fixed point, the largest weight taking the remainder so each set sums to exactly one.
        std::int16_t* dst = &taps.weights[static_cast<std::size_t>(i) * taps.count];
        int total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < all[i].size(); ++k) {
            dst[k] = round_saturate<std::int16_t>(static_cast<float>(all[i][k] * (1 << kWeightBits)));
            total += dst[k];
            if (all[i][k] > all[i][largest]) largest = k;
        }
        dst[largest] = static_cast<std::int16_t>(dst[largest] + ((1 << kWeightBits) - total));
        // The window may not run past the image: shift it back, moving the weights with it.
        const std::uint32_t room = in - taps.start[i];
        if (room < taps.count) {
            const std::uint32_t shift = taps.count - room;
            if (taps.start[i] >= shift) {
                std::memmove(dst + shift, dst, (taps.count - shift) * sizeof(std::int16_t));
                std::fill(dst, dst + shift, std::int16_t{0});
                taps.start[i] -= shift;
            }
        }
    }
    return taps;
}

// One output row's vertical pass: rows[k] weighted by w[k], summed across the whole row of n bytes,
// into mid-precision values.
void vertical_pass(const std::uint8_t* const* rows, const std::int16_t* w, std::uint32_t count, std::size_t n,
                   std::int16_t* mid) {
    std::size_t i = 0;
#ifdef TINDREL_RESIZE_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - kMidBits - 1));
    for (; i + 16 <= n; i += 16) {
        __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
        for (std::uint32_t k = 0; k < count; k += 2) {
            const __m128i pair = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[k + 1])) << 16) |
                                                                 static_cast<std::uint16_t>(w[k])));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
            // Bytes interleaved row a, row b: each 16-bit lane pair meets its pair of weights.
            const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), pair));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), pair));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), pair));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), pair));
        }
        const int shift = kWeightBits - kMidBits;
        acc0 = _mm_srai_epi32(_mm_add_epi32(acc0, round), shift);
        acc1 = _mm_srai_epi32(_mm_add_epi32(acc1, round), shift);
        acc2 = _mm_srai_epi32(_mm_add_epi32(acc2, round), shift);
        acc3 = _mm_srai_epi32(_mm_add_epi32(acc3, round), shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i), _mm_packs_epi32(acc0, acc1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i + 8), _mm_packs_epi32(acc2, acc3));
    }
#endif
    for (; i < n; ++i) {
        std::int32_t acc = 0;
        for (std::uint32_t k = 0; k < count; ++k) acc += w[k] * rows[k][i];
        mid[i] = static_cast<std::int16_t>((acc + (1 << (kWeightBits - kMidBits - 1))) >> (kWeightBits - kMidBits));
    }
}

#ifndef TINDREL_RESIZE_SSE2
std::uint8_t to_byte(std::int32_t acc) {
    const std::int32_t v = (acc + (1 << (kWeightBits + kMidBits - 1))) >> (kWeightBits + kMidBits);
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}
#endif

// One output row's horizontal pass from the mid-precision row (padded by one pixel and a few lanes,
// zero weights reading the pad). InC channels in, OutC out: 3 -> 4 adds an opaque alpha.
// Successive pixels of the row are step bytes apart in out (a column of the destination when the image
// is turned a quarter, a step back when mirrored).
template <int InC, int OutC>
void horizontal_pass(const std::int16_t* mid, const Taps& taps, std::uint32_t out_w, std::uint8_t* out,
                     std::ptrdiff_t step) {
    for (std::uint32_t x = 0; x < out_w; ++x) {
        const std::int16_t* w = &taps.weights[static_cast<std::size_t>(x) * taps.count];
        const std::int16_t* p = mid + static_cast<std::size_t>(taps.start[x]) * InC;
        std::uint8_t* o = out + static_cast<std::ptrdiff_t>(x) * step;
#ifdef TINDREL_RESIZE_SSE2
        // Four lanes per pixel (for three channels the fourth is the next pixel's first, unused).
        __m128i acc = _mm_setzero_si128();
        for (std::uint32_t k = 0; k < taps.count; k += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * InC));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + (k + 1) * InC));
            const __m128i pair = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[k + 1])) << 16) |
                                                                 static_cast<std::uint16_t>(w[k])));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
        }
        acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kWeightBits + kMidBits - 1))),
                             kWeightBits + kMidBits);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, acc), acc);
        const std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        o[0] = static_cast<std::uint8_t>(v);
        o[1] = static_cast<std::uint8_t>(v >> 8);
        o[2] = static_cast<std::uint8_t>(v >> 16);
        if constexpr (OutC == 4) o[3] = InC == 4 ? static_cast<std::uint8_t>(v >> 24) : 255;
#else
        std::int32_t acc[4] = {0, 0, 0, 0};
        for (std::uint32_t k = 0; k < taps.count; ++k)
            for (int c = 0; c < InC; ++c) acc[c] += w[k] * p[k * InC + c];
        for (int c = 0; c < 3; ++c) o[c] = to_byte(acc[c]);
        if constexpr (OutC == 4) o[3] = InC == 4 ? to_byte(acc[3]) : 255;
#endif
    }
}

// Where the scaled pixel (x, y) of an out_w x out_h image lands in the upright destination:
// origin + x * step_x + y * step_y bytes.
struct Placement {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t step_x = 0;
    std::ptrdiff_t step_y = 0;
};

Placement placement(int orientation, std::uint32_t out_w, std::uint32_t out_h, int channels) {
    const std::ptrdiff_t c = channels;
    const std::ptrdiff_t w = out_w, h = out_h;
    // The upright image's row: as wide as the scaled image is high when it is turned a quarter.
    const std::ptrdiff_t row = (orientation_swaps_sides(orientation) ? h : w) * c;
    switch (orientation) {
    case 2: return {(w - 1) * c, -c, row};
    case 3: return {(w - 1) * c + (h - 1) * row, -c, -row};
    case 4: return {(h - 1) * row, c, -row};
    case 5: return {0, row, c};
    case 6: return {(h - 1) * c, row, -c};
    case 7: return {(h - 1) * c + (w - 1) * row, -row, -c};
    case 8: return {(w - 1) * row, -row, c};
    default: return {0, c, row};
    }
}

template <int InC, int OutC>
void resize_rows(const std::uint8_t* src, std::uint32_t in_w, std::uint32_t in_h, std::uint8_t* dst,
                 std::uint32_t out_w, std::uint32_t out_h, int orientation) {
    const Placement place = placement(orientation, out_w, out_h, OutC);
    const Taps across = make_taps(in_w, out_w);
    const Taps down = make_taps(in_h, out_h);
    const std::size_t in_row = static_cast<std::size_t>(in_w) * InC;
    // One spare pixel plus lanes for the 4-lane loads past the last pixel and the odd tap's pad.
    std::vector<std::int16_t> mid(in_row + static_cast<std::size_t>(across.count + 2) * 4, 0);
    std::vector<const std::uint8_t*> rows(down.count);
    for (std::uint32_t y = 0; y < out_h; ++y) {
        const std::int16_t* w = &down.weights[static_cast<std::size_t>(y) * down.count];
        for (std::uint32_t k = 0; k < down.count; ++k) {
            const std::uint32_t r = std::min(down.start[y] + k, in_h - 1);
            rows[k] = src + static_cast<std::size_t>(r) * in_row;
        }
        vertical_pass(rows.data(), w, down.count, in_row, mid.data());
        horizontal_pass<InC, OutC>(mid.data(), across, out_w,
                                   dst + place.origin + static_cast<std::ptrdiff_t>(y) * place.step_y, place.step_x);
    }
}

} // namespace

Status check_image_bounds(std::uint32_t width, std::uint32_t height) {
    if (width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<std::uint64_t>(width) * height > kMaxImagePixels)
        return Error{"Image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is too large (at most 100 megapixels and 16384 pixels on a side)"};
    return {};
}

ImageSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim) {
    std::uint32_t m = std::max(width, height);
    if (m <= max_dim) return {width, height};
    float s = static_cast<float>(max_dim) / static_cast<float>(m);
    std::uint32_t w = saturate_cast<std::uint32_t>(std::round(static_cast<float>(width) * s));
    std::uint32_t h = saturate_cast<std::uint32_t>(std::round(static_cast<float>(height) * s));
    return {w == 0 ? 1u : w, h == 0 ? 1u : h};
}

void resize_pixels(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, int channels,
                   std::uint8_t* dst, std::uint32_t out_width, std::uint32_t out_height, int out_channels,
                   int orientation) {
    if (width == 0 || height == 0 || out_width == 0 || out_height == 0) return;
    if (orientation < 1 || orientation > 8) orientation = kUprightOrientation;
    // Scaled as stored, then each pixel written where it stands upright: turning costs no pass of its own.
    const ImageSize scaled = upright_size(ImageSize{out_width, out_height}, orientation);
    if (channels == 4) resize_rows<4, 4>(src, width, height, dst, scaled.width, scaled.height, orientation);
    else if (out_channels == 4) resize_rows<3, 4>(src, width, height, dst, scaled.width, scaled.height, orientation);
    else resize_rows<3, 3>(src, width, height, dst, scaled.width, scaled.height, orientation);
}

RgbaImage resize_rgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    RgbaImage out{width, height, {}};
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return out;
    if (width == image.width && height == image.height) {
        out.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(out.pixels.size()));
        return out;
    }
    resize_pixels(image.pixels.data(), image.width, image.height, 4, out.pixels.data(), width, height, 4);
    return out;
}

void rgba_to_rgb(const RgbaImage& image, std::vector<std::uint8_t>& out) {
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    if (out.size() < count * 3) out.resize(count * 3);
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = out.data();
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

std::vector<std::uint8_t> rgba_to_rgb(const RgbaImage& image) {
    std::vector<std::uint8_t> rgb;
    rgba_to_rgb(image, rgb);
    return rgb;
}

} // namespace tindrel
