/*
 * Paints the window icon into a buffer of RGBA pixels, four bytes each, stored row by row. The
 * shapes go on back to front: background, ring, upright bar, shadow, green card, light stripe.
 * Each overwrites what lies beneath without blending, so another order gives another picture.
 */
#include <cmath>

#include "shell/shell.h"

namespace tindrel {

namespace {
struct Rgba {
    std::uint8_t r, g, b, a;
};
constexpr Rgba BACKGROUND{248, 243, 232, 255};
constexpr Rgba INK{28, 28, 28, 255};
constexpr Rgba SHADOW{210, 204, 192, 255};
constexpr Rgba GREEN{34, 150, 91, 255};

// There is no bounds check: x and y must lie in 0 to ICON_SIZE - 1. Pixel (1, 2) starts at byte (2
// * 256 + 1) * 4 = 2052.
void put(std::vector<std::uint8_t>& px, int x, int y, Rgba c) {
    std::size_t i = (static_cast<std::size_t>(y) * ICON_SIZE + static_cast<std::size_t>(x)) * 4;
    px[i] = c.r;
    px[i + 1] = c.g;
    px[i + 2] = c.b;
    px[i + 3] = c.a;
}

// Both corners are inclusive, so x from 138 to 157 fills 20 columns.
void fill_rect(std::vector<std::uint8_t>& px, int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) put(px, x, y, c);
}
} // namespace

std::vector<std::uint8_t> paint_window_icon() {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(ICON_SIZE) * ICON_SIZE * 4);
    const int n = static_cast<int>(ICON_SIZE);
    fill_rect(px, 0, 0, n - 1, n - 1, BACKGROUND);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = static_cast<float>(x - 128);
            float dy = static_cast<float>(y - 128);
            float d = std::sqrt(dx * dx + dy * dy);
            if (d >= 64.0f && d <= 110.08f) put(px, x, y, INK);
        }
    }
    fill_rect(px, 138, 122, 157, 192, INK);
    // The card's rectangle moved 5 right and 6 down; the card drawn next leaves just its right and
    // lower edges showing.
    fill_rect(px, 158, 46, 203, 167, SHADOW);
    fill_rect(px, 153, 40, 198, 161, GREEN);
    // The light stripe is a 7 x 7 square pen dragged down the card.
    for (int i = 0; i <= 106; ++i) {
        int cy = 48 + i;
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = 176 - 3; x <= 176 + 3; ++x)
                if (x >= 0 && y >= 0 && x < n && y < n) put(px, x, y, BACKGROUND);
    }
    return px;
}

} // namespace tindrel
