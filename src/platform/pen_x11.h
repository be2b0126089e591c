#pragma once
#include <SDL.h>

#include <memory>

#include "platform/pen.h"

namespace tindrel {

#ifdef _WIN32
// Windows has no X server to ask: its pen pressure comes through the window message hook instead.
class X11PenSource {
public:
    bool attach(SDL_Window*) { return false; }
    void poll(SharedPenState&) {}
};
#else
// Reads a pen's pressure valuator through XInput2 on a connection of its own, so the events SDL gets
// on its connection are unchanged. Pressure is present only while a pen device reports it.
class X11PenSource {
public:
    X11PenSource();
    ~X11PenSource();
    X11PenSource(const X11PenSource&) = delete;
    X11PenSource& operator=(const X11PenSource&) = delete;

    // False when the window is not an X11 window or XInput2 is missing; then there is no pressure.
    bool attach(SDL_Window* window);
    // Drains pending pen events into the shared state; never blocks.
    void poll(SharedPenState& pen);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
#endif

} // namespace tindrel
