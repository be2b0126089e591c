/*
 * Paints the window icon and checks its pixels as 8-bit RGBA in a 256 by 256 buffer. One test
 * samples single points on either side of the edges between ring, bar, card, shadow and stripe,
 * and the other scans a whole block around the stripe.
 */
#include <gtest/gtest.h>

#include "shell/shell.h"

namespace tindrel {
namespace {

struct IconCase {
    int x, y;
    std::uint8_t r, g, b;
    const char* what;
};

TEST(WindowIcon, PaintsRingBarCardsAndStripe) {
    std::vector<std::uint8_t> icon = paint_window_icon();
    // Asserted rather than expected, because the lookups below would read past the end of a
    // shorter buffer.
    ASSERT_EQ(icon.size(), 256u * 256u * 4u);
    const IconCase cases[] = {
        {128, 128, 248, 243, 232, "centre is background"},
        {128, 65, 248, 243, 232, "distance 63 is background"},
        {128, 64, 28, 28, 28, "distance 64 is ring"},
        {128, 18, 28, 28, 28, "distance 110 is ring"},
        {64, 128, 28, 28, 28, "distance 64 to the left is ring"},
        {192, 128, 34, 150, 91, "distance 64 to the right lies under the green card"},
        {128, 17, 248, 243, 232, "distance 111 is background"},
        {145, 180, 28, 28, 28, "bar"},
        {155, 130, 34, 150, 91, "green card over the bar"},
        {200, 100, 210, 204, 192, "shadow right of the card"},
        {160, 165, 210, 204, 192, "shadow under the card"},
        {176, 100, 248, 243, 232, "stripe"},
        {173, 45, 248, 243, 232, "stripe corner"},
        {172, 100, 34, 150, 91, "left of the stripe"},
    };
    for (const IconCase& c : cases) {
        // Rows come first, four bytes per pixel: {128, 64} gives (64 * 256 + 128) * 4 = 66048.
        std::size_t i = (static_cast<std::size_t>(c.y) * 256 + c.x) * 4;
        EXPECT_EQ(icon[i], c.r) << c.what;
        EXPECT_EQ(icon[i + 1], c.g) << c.what;
        EXPECT_EQ(icon[i + 2], c.b) << c.what;
        EXPECT_EQ(icon[i + 3], 255) << c.what;
    }
}

TEST(WindowIcon, StripeCoversExactlyItsRectangle) {
    std::vector<std::uint8_t> icon = paint_window_icon();
    auto is_background = [&](int x, int y) {
        std::size_t i = (static_cast<std::size_t>(y) * 256 + x) * 4;
        return icon[i] == 248 && icon[i + 1] == 243 && icon[i + 2] == 232;
    };
    // The scan reaches a few pixels past the 7 by 113 stripe on each side, so a stripe that is too
    // big fails as well as one too small.
    for (int y = 40; y <= 161; ++y)
        for (int x = 153; x <= 198; ++x)
            EXPECT_EQ(is_background(x, y), x >= 173 && x <= 179 && y >= 45 && y <= 157) << x << "," << y;
}

} // namespace
} // namespace tindrel
