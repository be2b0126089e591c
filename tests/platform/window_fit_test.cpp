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
         1.25f, {-1664, -1054, 1280, 980}, 1600, 1225},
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

// The scale text is rasterised at, from the window's width in points and in pixels and the display's DPI.
TEST(InterfaceScale, IsTheDisplaysWhateverTheWindowsSize) {
    struct Case {
        const char* name;
        int points_w, pixels_w;
        float display_dpi;
        float scale;
    };
    const Case cases[] = {
        // Shrunk to fit: the system rounds the width in points, so the window's own ratio is 1.2498.
        {"1366x768 at 125 %", 1077, 1346, 120.0f, 1.25f},
        {"1920x1080 at 125 %, the full width", 1280, 1600, 120.0f, 1.25f},
        {"1366x768 at 150 %", 894, 1341, 144.0f, 1.5f},
        {"1366x768 at 150 %, rounded the other way", 895, 1341, 144.0f, 1.5f},
        {"1366x768 at 120 %", 1124, 1346, 115.0f, 115.0f / 96.0f},
        {"1366x768 at 100 %", 1280, 1280, 96.0f, 1.0f},
        // X11 maps points to pixels one to one whatever Xft.dpi says: the text is at the window's pixels.
        {"X11 with a DPI of 144", 1280, 1280, 144.0f, 1.0f},
        // A DPI measured from the screen's size, on a system that scales by two: the window's ratio.
        {"a measured DPI of 134 at 200 %", 1280, 2560, 134.0f, 2.0f},
        // No DPI from the system: the window's ratio, to a whole percent.
        {"no DPI, shrunk at 125 %", 1077, 1346, 0.0f, 1.25f},
        {"no DPI, 175 %", 1001, 1752, 0.0f, 1.75f},
        // A window not there yet: drawn at its pixels.
        {"no window size", 0, 0, 120.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(interface_scale(c.points_w, c.pixels_w, c.display_dpi), c.scale);
    }
}

TEST(WindowedVideoDrivers, LeavesOutTheDriversThatShowNoWindow) {
    EXPECT_EQ(windowed_video_drivers({"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"}), "x11,wayland,KMSDRM");
    EXPECT_EQ(windowed_video_drivers({"windows", "offscreen", "dummy"}), "windows");
    EXPECT_EQ(windowed_video_drivers({"offscreen", "dummy"}), "") << "nothing left: SDL then has no driver to try";
}

} // namespace
} // namespace tindrel
