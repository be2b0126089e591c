#pragma once
#include <SDL.h>
#include <imgui.h>

#include <array>
#include <cfloat>
#include <deque>

#include "main/kept_frame.h"
#include "shell/frame_input.h"

namespace tindrel {

class AppState;
class FramePacer;
class SdlTextureStore;

// Draws the interface's lists, laid out in points, at the window's pixels. The toolkit's renderer scales
// only its clip rectangles by the frame buffer scale; the renderer's own scale takes the vertices too.
void render_interface(SDL_Renderer* renderer, ImDrawData* data);

// The scale the interface's text is rasterised at: the display's device pixels per point for this window
// (1 where SDL maps points to pixels one to one).
float window_interface_scale(SDL_Window* window, SDL_Renderer* renderer);
// Lays the interface out in points with its text rasterised at that scale.
void set_interface_scale(float scale);

// A minimised or hidden window (what a window manager does on minimise: unmap it) draws nothing.
bool window_hidden(SDL_Window* window);

// The pointer, the modifiers and the held keys as the events taken so far describe them. SDL's own
// state already holds events not yet handed to a frame (and, on some X servers, a global pointer that
// freezes while the window has captured the mouse), so a frame never reads it.
struct InputState {
    ImVec2 pos{-FLT_MAX, -FLT_MAX};
    bool down[3] = {false, false, false};
    Uint16 mods = 0;
    std::array<bool, static_cast<std::size_t>(Key::Count)> held{};
    bool any_down() const { return down[0] || down[1] || down[2]; }
};

// The events between SDL and the frames: queued as they come, cut into frames, and what they do to the
// renderer's textures. A lost graphics device takes every texture with it, and drawing one of them reads
// freed memory: the renderer's are gone at once, the application makes its own again before its next
// update, and a frame that was being built meanwhile (under a dialog) is not drawn.
class LoopEvents {
public:
    // window may be null (tests): no close of a window then, and the window is never hidden.
    LoopEvents(SDL_Window* window, SDL_Renderer* renderer, SdlTextureStore& textures, KeptFrame& kept);

    bool has_pending() const { return !pending_.empty(); }
    // Queues an event the caller took from SDL (the one an idle wait brought).
    void queue(const SDL_Event& event) { pending_.push_back(event); }
    // Moves what SDL holds into the queue. True when the graphics device was lost: the textures are gone
    // now, whichever frame the reset would fall in, and a frame is owed.
    bool gather();
    // Takes one frame's events from the queue into input (as many as one frame may hold, FrameCut) and
    // returns true when the user or the system asked to close the window.
    bool take_frame(FrameInput& input, FramePacer& pacer);
    // Just before the application's update: it makes its textures again when the device was lost.
    void before_update(AppState& app);
    // After the update of a frame a dialog held: true when the device was lost meanwhile, so that frame's
    // lists draw textures that are gone and it must not be drawn.
    bool frame_spoilt();
    // While a dialog program runs: answers the system and repaints what the window last showed; false
    // once the window is asked to close (the dialog is given up on, the close waits in the queue).
    bool while_dialog();

    const InputState& state() const { return state_; }

private:
    void lose_textures();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SdlTextureStore& textures_;
    KeptFrame& kept_;
    std::deque<SDL_Event> pending_;
    InputState state_;
    bool device_lost_ = false;
    bool spoilt_ = false;
    bool dialog_painted_ = false;
};

} // namespace tindrel
