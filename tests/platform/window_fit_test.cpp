#include <gtest/gtest.h>

#include "platform/window_fit.h"

namespace tindrel {
namespace {

// The usable area as the system reports it: a display's pixels, less its task bar, in points.
ScreenRect usable_points(int x_px, int y_px, int w_px, int h_px, int taskbar_px, float scale) {
    auto points = [scale](int px) { return static_cast<int>(static_cast<float>(px) / scale); };
    return ScreenRect{points(x_px), points(y_px), points(w_px), points(h_px - taskbar_px)};
}

TEST(FitWindow, FitsTheUsableAreaOfTheDisplaysUsersHave) {
    struct Case {
        const char* name;
        ScreenRect usable;
        float scale;
        ScreenRect inner;
        int pixel_w, pixel_h;
    };
    const Case cases[] = {
        // A small laptop: too short for 980 points, so the height gives way and the title bar stays on screen.
        {"1366x768 at 100 %", usable_points(0, 0, 1366, 768, 40, 1.0f), 1.0f, {43, 32, 1280, 688}, 1280, 688},
        // The common laptop: 1280 x 688 points usable, too narrow and too short.
        {"1920x1080 at 150 %", usable_points(0, 0, 1920, 1080, 48, 1.5f), 1.5f, {8, 32, 1264, 648}, 1896, 972},
        // A 4K screen at 200 %: the full size fits, centred, drawn at twice the pixels.
        {"3840x2160 at 200 %", usable_points(0, 0, 3840, 2160, 96, 2.0f), 2.0f, {320, 38, 1280, 980}, 2560, 1960},
        // A second display to the right of a 1920-point one: placed within its own area.
        {"second display 1366x768 at 100 %", usable_points(1920, 0, 1366, 768, 40, 1.0f), 1.0f,
         {1963, 32, 1280, 688}, 1280, 688},
        // A second display above and left of the first one (negative desktop coordinates) at 125 %.
        {"second display 2560x1440 at 125 % above left", usable_points(-2560, -1440, 2560, 1440, 0, 1.25f),
         1.25f, {-2048 + 384, -1152 + 32 + (1112 - 980) / 2, 1280, 980}, 1600, 1225},
        // No task bar, no window manager (a bare X server the size of the window): it still fits.
        {"1280x980 bare", ScreenRect{0, 0, 1280, 980}, 1.0f, {8, 32, 1264, 940}, 1264, 940},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowFit fit = fit_window(c.usable, c.scale);
        EXPECT_EQ(fit.inner, c.inner);
        EXPECT_EQ(fit.pixel_w, c.pixel_w);
        EXPECT_EQ(fit.pixel_h, c.pixel_h);
        // Whatever the numbers, the title bar above the inner area and the frame around it are on the display.
        EXPECT_GE(fit.inner.y - TITLE_BAR_POINTS, c.usable.y);
        EXPECT_GE(fit.inner.x - FRAME_BORDER_POINTS, c.usable.x);
        EXPECT_LE(fit.inner.x + fit.inner.w + FRAME_BORDER_POINTS, c.usable.x + c.usable.w);
        EXPECT_LE(fit.inner.y + fit.inner.h + FRAME_BORDER_POINTS, c.usable.y + c.usable.h);
    }
}

TEST(FitWindow, ADisplayWithNoRoomStillGetsAWindow) {
    const WindowFit fit = fit_window(ScreenRect{0, 0, 0, 0}, 0.0f);
    EXPECT_GE(fit.inner.w, 1);
    EXPECT_GE(fit.inner.h, 1);
    EXPECT_EQ(fit.pixel_w, fit.inner.w) << "an unknown scale counts as 100 %";
}

TEST(WindowedVideoDrivers, LeavesOutTheDriversThatShowNoWindow) {
    EXPECT_EQ(windowed_video_drivers({"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"}), "x11,wayland,KMSDRM");
    EXPECT_EQ(windowed_video_drivers({"windows", "offscreen", "dummy"}), "windows");
    EXPECT_EQ(windowed_video_drivers({"offscreen", "dummy"}), "") << "nothing left: SDL then has no driver to try";
}

} // namespace
} // namespace tindrel
