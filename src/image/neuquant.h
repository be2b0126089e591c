#pragma once
// Colour quantisation by a self-organising network (the classic 256-neuron method, here with every pixel
// sampled): learns a palette from an image, then maps colours to their nearest palette entry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tindrel {

class NeuQuant {
public:
    static constexpr int kColours = 256;

    // rgb: pixel_count x 3 bytes. sample_factor 1 learns from every pixel; larger values skip pixels.
    NeuQuant(const std::uint8_t* rgb, std::size_t pixel_count, int sample_factor = 1);

    // The learned palette, 256 entries of R, G, B.
    const std::vector<std::array<std::uint8_t, 3>>& palette() const { return palette_; }
    // The palette index nearest to the colour.
    std::uint8_t map(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

private:
    void learn(const std::uint8_t* rgb, std::size_t pixel_count, int sample_factor);
    int contest(int r, int g, int b);
    void alter_single(int alpha, int i, int r, int g, int b);
    void alter_neighbours(int rad, int i, int r, int g, int b);
    void build_index();

    // Neuron colours with 4 fraction bits while learning; plain bytes after.
    alignas(32) std::array<std::int32_t, kColours> net_r_{};
    alignas(32) std::array<std::int32_t, kColours> net_g_{};
    alignas(32) std::array<std::int32_t, kColours> net_b_{};
    alignas(32) std::array<std::int32_t, kColours> bias_{};
    alignas(32) std::array<std::int32_t, kColours> freq_{};
    std::array<int, kColours> radpower_{};
    // Sorted by green; green_start_[g] is where the nearest-colour search begins.
    std::vector<std::array<std::uint8_t, 3>> palette_;
    std::array<int, 256> green_start_{};
};

} // namespace tindrel
