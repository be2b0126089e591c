#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tindrel {

// A rectangle on the desktop in the window system's coordinates: points where the system scales windows
// for the display (Windows declaring per-monitor awareness, Wayland), pixels where it doesn't (X11).
struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The inner size the window asks for, in points.
inline constexpr int WINDOW_POINTS_W = 1280;
inline constexpr int WINDOW_POINTS_H = 980;

// Room kept around the inner area for what the window manager adds: the title bar above, the frame's
// resize borders at the sides and below. Generous for a title bar at any scale the system draws it
// (it is measured in points like the area itself).
inline constexpr int TITLE_BAR_POINTS = 32;
inline constexpr int FRAME_BORDER_POINTS = 8;

struct WindowFit {
    ScreenRect inner;  // position and size of the window's inner area, in the usable area's coordinates
    int pixel_w = 0;   // the inner area in device pixels, at the display's scale
    int pixel_h = 0;
};

// Where the window opens on a display: the inner size in points, shrunk where the display's usable area
// (its bounds less task bars and docks) can't hold it with the title bar and the frame, and centred in
// what is left, so the title bar and the toolbar under it are on the screen. scale is the display's
// device pixels per point (1.5 at 150 %).
WindowFit fit_window(ScreenRect usable, float scale);

// The display's device pixels per point for a window points_w points and pixels_w pixels wide, the scale
// its text is rasterised at. display_dpi is the display's DPI where the system gives one (96 at 100 %),
// 0 where not. A window shrunk to fit a small screen has a width in points that the system rounded, so its
// own ratio misses the display's scale (1346 / 1077 pixels at 125 %): the display's scale is taken
// wherever the window agrees with it to the pixels of that rounding. Where the system maps points to
// pixels one to one (X11), the display's DPI says nothing about this window and the scale is 1. Where
// the DPI is no scale (a measured one, on a system that scales otherwise), the window's ratio is taken,
// to a whole percent as displays are scaled.
float interface_scale(int points_w, int pixels_w, float display_dpi);

// The video drivers SDL may pick when nobody named one: all it was built with but those that show no
// window (offscreen, dummy, evdev), in SDL's order, joined by commas as its driver hint takes them. A
// program that can't show its window must fail rather than run on unseen.
std::string windowed_video_drivers(const std::vector<std::string>& built_in);

} // namespace tindrel
