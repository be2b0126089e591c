/*
 * Works out the window's opening rectangle, the scale of its interface and the list of video
 * drivers to try. The functions are pure arithmetic and text: they call no window system and keep
 * no state.
 */
#include "platform/window_fit.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric.h"

namespace tindrel {

WindowFit fit_window(ScreenRect usable, float scale) {
    const int room_w = std::max(1, usable.w - 2 * FRAME_BORDER_POINTS);
    // At least 1, even on a tiny display. A usable area of 1366 x 728 at 0,0 leaves 1350 x 688, so
    // the window is 1280 x 688 at 43,32.
    const int room_h = std::max(1, usable.h - TITLE_BAR_POINTS - FRAME_BORDER_POINTS);
    WindowFit fit;
    fit.inner.w = std::min(WINDOW_POINTS_W, room_w);
    fit.inner.h = std::min(WINDOW_POINTS_H, room_h);
    fit.inner.x = usable.x + FRAME_BORDER_POINTS + (room_w - fit.inner.w) / 2;
    fit.inner.y = usable.y + TITLE_BAR_POINTS + (room_h - fit.inner.h) / 2;
    const float s = scale > 0.0f ? scale : 1.0f;
    fit.pixel_w = round_saturate<int>(static_cast<float>(fit.inner.w) * s);
    fit.pixel_h = round_saturate<int>(static_cast<float>(fit.inner.h) * s);
    return fit;
}

float interface_scale(int points_w, int pixels_w, float display_dpi) {
    if (points_w <= 0 || pixels_w <= 0 || pixels_w == points_w) return 1.0f;
    const float display = display_dpi / 96.0f;
    // Points become pixels and pixels points again, each rounded: at most a pixel off either way.
    constexpr float ROUNDING_PIXELS = 2.0f;
    // 1077 points at 120 DPI expect 1346.25 pixels; 1346 is close enough, so the result is exactly
    // 1.25.
    if (display > 0.0f && std::fabs(static_cast<float>(pixels_w) - static_cast<float>(points_w) * display) <= ROUNDING_PIXELS)
        return display;
    // With 1280 points, 1920 pixels and 109 DPI, the display's scale is far off and the ratio
    // gives 1.5.
    return std::round(static_cast<float>(pixels_w) * 100.0f / static_cast<float>(points_w)) / 100.0f;
}

std::string windowed_video_drivers(const std::vector<std::string>& built_in) {
    std::string list;
    for (const std::string& name : built_in) {
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

} // namespace tindrel
