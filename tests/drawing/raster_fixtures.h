#pragma once
// Layers for the fill tests and benchmarks, and a plain pixel-by-pixel flood fill to hold the fast one
// against.
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "drawing/frame.h"
#include "drawing/raster.h"

namespace tindrel::testing {

// The fill exactly as first written: a stack of single pixels, then the edge pass over a whole copy of
// the layer.
inline void reference_flood_fill(BitmapLayer& layer, std::uint32_t seed_x, std::uint32_t seed_y) {
    const std::uint32_t w = layer.width;
    const std::uint32_t h = layer.height;
    if (seed_x >= w || seed_y >= h || layer.at(seed_x, seed_y) > 23) return;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{seed_x, seed_y}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x >= w || y >= h || layer.at(x, y) > 23) continue;
        layer.at(x, y) = 255;
        if (x > 0) stack.emplace_back(x - 1, y);
        if (x + 1 < w) stack.emplace_back(x + 1, y);
        if (y > 0) stack.emplace_back(x, y - 1);
        if (y + 1 < h) stack.emplace_back(x, y + 1);
    }
    const BitmapLayer copy = layer;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t v = copy.at(x, y);
            if (v < 13 || v > 254) continue;
            bool near_full = false;
            for (std::uint32_t ny = y == 0 ? 0 : y - 1; ny <= y + 1 && ny < h; ++ny)
                for (std::uint32_t nx = x == 0 ? 0 : x - 1; nx <= x + 1 && nx < w; ++nx)
                    near_full = near_full || copy.at(nx, ny) == 255;
            if (near_full) layer.at(x, y) = 255;
        }
    }
}

inline BitmapLayer empty_layer() { return BitmapLayer::zeros(CANVAS_WIDTH, CANVAS_HEIGHT); }

// An anti-aliased ring drawn with the pen around the middle of the canvas.
inline BitmapLayer ring_layer() {
    BitmapLayer layer = empty_layer();
    std::vector<StrokePoint> ring;
    for (int i = 0; i <= 64; ++i) {
        float a = static_cast<float>(i) / 64.0f * 6.2831853f;
        ring.push_back({0.5f + 0.3f * std::cos(a), 0.5f + 0.22f * std::sin(a), 6.0f / 1080.0f, false});
    }
    stamp_stroke(layer, ring);
    return layer;
}

// A perfect maze: corridors two pixels wide between one-pixel walls, every corridor reachable from
// every other by exactly one winding path. Walls hold mostly full ink and some partial values.
inline BitmapLayer maze_layer(std::uint32_t seed = 7, std::uint32_t width = CANVAS_WIDTH,
                              std::uint32_t height = CANVAS_HEIGHT) {
    BitmapLayer layer = BitmapLayer::zeros(width, height);
    std::mt19937 rng(seed);
    const std::uint8_t walls[] = {255, 255, 255, 255, 254, 128, 24, 13};
    for (auto& p : layer.pixels) p = walls[rng() % 8];
    const std::uint32_t cols = (width - 1) / 3;
    const std::uint32_t rows = (height - 1) / 3;
    auto clear = [&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t j = 0; j < h; ++j)
            for (std::uint32_t i = 0; i < w; ++i) layer.at(x + i, y + j) = 0;
    };
    std::vector<bool> seen(static_cast<std::size_t>(cols) * rows, false);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, 0}};
    seen[0] = true;
    clear(1, 1, 2, 2);
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        std::pair<int, int> options[4];
        int count = 0;
        const int dx[] = {-1, 1, 0, 0};
        const int dy[] = {0, 0, -1, 1};
        for (int k = 0; k < 4; ++k) {
            const std::int64_t nx = static_cast<std::int64_t>(cx) + dx[k];
            const std::int64_t ny = static_cast<std::int64_t>(cy) + dy[k];
            if (nx < 0 || ny < 0 || nx >= std::int64_t{cols} || ny >= std::int64_t{rows}) continue;
            if (seen[static_cast<std::size_t>(ny) * cols + nx]) continue;
            options[count++] = {dx[k], dy[k]};
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        auto [mx, my] = options[rng() % count];
        std::uint32_t nx = cx + mx;
        std::uint32_t ny = cy + my;
        seen[static_cast<std::size_t>(ny) * cols + nx] = true;
        clear(1 + 3 * nx, 1 + 3 * ny, 2, 2);
        // Knock out the wall between the two cells.
        if (mx != 0) clear(3 * std::max(cx, nx), 1 + 3 * cy, 1, 2);
        else clear(1 + 3 * cx, 3 * std::max(cy, ny), 2, 1);
        stack.emplace_back(nx, ny);
    }
    return layer;
}

// A one-pixel diagonal of full ink from the top-left corner: 4-connected fills can't cross it.
inline BitmapLayer diagonal_layer() {
    BitmapLayer layer = empty_layer();
    for (std::uint32_t i = 0; i < CANVAS_WIDTH; ++i) layer.at(i, i) = 255;
    return layer;
}

// Noise drawn from the values around the fill and edge thresholds.
inline BitmapLayer noise_layer(std::uint32_t seed, std::uint32_t width = CANVAS_WIDTH,
                               std::uint32_t height = CANVAS_HEIGHT) {
    BitmapLayer layer = BitmapLayer::zeros(width, height);
    std::mt19937 rng(seed);
    const std::uint8_t values[] = {0, 0, 0, 0, 0, 0, 12, 13, 23, 24, 128, 254, 255, 255};
    for (auto& p : layer.pixels) p = values[rng() % 14];
    return layer;
}

} // namespace tindrel::testing
