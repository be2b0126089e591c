// Entry point: the window, the SDL + Dear ImGui main loop, and the platform services.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <deque>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "main/leak_check.h"
#include "platform/frame_pacing.h"
#include "platform/kept_frame_sdl.h"
#include "platform/pen.h"
#include "platform/pen_x11.h"
#include "platform/startup_stamp.h"
#include "platform/system.h"
#include "platform/texture_store_sdl.h"
#include "platform/wake.h"
#include "platform/window_fit.h"
#include "shell/app_state.h"
#include "shell/shell.h"

namespace tindrel {
#ifdef _WIN32
void install_pen_hook(const PenHandle& pen);
#endif

namespace {

// Draws the interface's lists, laid out in points, at the window's pixels. The toolkit's renderer scales
// only its clip rectangles by the frame buffer scale; the renderer's own scale takes the vertices too.
void render_interface(SDL_Renderer* renderer, ImDrawData* data) {
    SDL_RenderSetScale(renderer, data->FramebufferScale.x, data->FramebufferScale.y);
    ImGui_ImplSDLRenderer_RenderDrawData(data);
}

// Paints the kept frame again: while a dialog holds the loop, the window still answers the system.
void paint_kept(KeptFrame& kept, SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 12, 12, 12, 180);
    SDL_RenderClear(renderer);
    if (ImDrawData* data = kept.data()) render_interface(renderer, data);
    SDL_RenderPresent(renderer);
}

// Events that would act on the window a modal dialog holds are dropped; the rest (releases, motion,
// window changes, quit) wait for the loop, so no button stays held down afterwards.
bool meant_for_held_window(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_FINGERDOWN:
        return true;
    default:
        return false;
    }
}

Key key_of(SDL_Keycode code) {
    switch (code) {
    case SDLK_a: return Key::A;
    case SDLK_b: return Key::B;
    case SDLK_d: return Key::D;
    case SDLK_e: return Key::E;
    case SDLK_f: return Key::F;
    case SDLK_o: return Key::O;
    case SDLK_s: return Key::S;
    case SDLK_x: return Key::X;
    case SDLK_z: return Key::Z;
    case SDLK_1: return Key::Num1;
    case SDLK_2: return Key::Num2;
    case SDLK_3: return Key::Num3;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    default: return Key::Other;
    }
}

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

void fill_frame_state(FrameInput& input, const InputState& state) {
    input.held = state.held;
    input.held[static_cast<std::size_t>(Key::Other)] = false;
    input.ctrl = (state.mods & KMOD_CTRL) != 0;
    input.alt = (state.mods & KMOD_ALT) != 0;
    input.shift = (state.mods & KMOD_SHIFT) != 0;
}

InputKind kind_of(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION: return InputKind::Pointer;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return InputKind::Button;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return InputKind::Key;
    default: return InputKind::Other;
    }
}

// Returns false when the user or the system asks to close the window.
bool take_event(const SDL_Event& event, SDL_Window* window, FrameInput& input, InputState& state) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
    case SDL_MOUSEMOTION:
        state.pos = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        input.pointer_samples.push_back(state.pos);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        state.pos = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        input.pointer_samples.push_back(state.pos);
        int index = event.button.button == SDL_BUTTON_LEFT ? 0 : event.button.button == SDL_BUTTON_RIGHT ? 1
                    : event.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (index >= 0) state.down[index] = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    }
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == SDL_GetWindowID(window))
            return false;
        if (event.window.event == SDL_WINDOWEVENT_LEAVE && !state.any_down()) state.pos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // SDL updates its modifier state before it stamps the event, so a Ctrl key event carries itself.
        state.mods = event.key.keysym.mod;
        const Key key = key_of(event.key.keysym.sym);
        const bool down = event.type == SDL_KEYDOWN;
        state.held[static_cast<std::size_t>(key)] = down;
        input.keys.push_back(KeyEvent{key, down, event.key.repeat != 0, (state.mods & KMOD_CTRL) != 0,
                                      (state.mods & KMOD_SHIFT) != 0, (state.mods & KMOD_ALT) != 0});
        break;
    }
    case SDL_MOUSEWHEEL:
        input.wheel_x += event.wheel.preciseX;
        input.wheel_y += event.wheel.preciseY;
        break;
    default:
        break;
    }
    return true;
}

// A minimised or hidden window (what a window manager does on minimise: unmap it) draws nothing.
bool window_hidden(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return w <= 0 || h <= 0;
}

// Starts SDL's video. When nobody named a video driver (SDL_VIDEODRIVER), only drivers that show a window
// are tried: SDL would otherwise fall back to one that draws nowhere and the program would run on unseen.
bool start_video() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool restricted = !asked || !*asked;
    if (restricted) {
        std::vector<std::string> built_in;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) built_in.emplace_back(SDL_GetVideoDriver(i));
        SDL_SetHint(SDL_HINT_VIDEODRIVER, windowed_video_drivers(built_in).c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0) return true;
    if (restricted)
        std::fprintf(stderr, "Error: no display to show the window on (%s)\n", SDL_GetError());
    else
        std::fprintf(stderr, "Error: %s\n", SDL_GetError());
    return false;
}

// The display's device pixels per point, as SDL reports it for the window (1 where it maps them 1:1).
float pixels_per_point(SDL_Window* window, SDL_Renderer* renderer) {
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(window, &points_w, &points_h);
    if (SDL_GetRendererOutputSize(renderer, &pixels_w, &pixels_h) != 0 || points_w <= 0 || pixels_w <= 0) return 1.0f;
    return static_cast<float>(pixels_w) / static_cast<float>(points_w);
}

// The window on the primary display, fitted into its usable area (the desktop less task bars).
SDL_Window* open_window() {
    constexpr int display = 0;
    SDL_Rect usable{0, 0, WINDOW_POINTS_W + 2 * FRAME_BORDER_POINTS, WINDOW_POINTS_H + TITLE_BAR_POINTS + FRAME_BORDER_POINTS};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) (void)SDL_GetDisplayBounds(display, &usable);
    // The size is in points here: the pixels follow from the scale once the window exists.
    const WindowFit fit = fit_window(ScreenRect{usable.x, usable.y, usable.w, usable.h}, 1.0f);
    return SDL_CreateWindow("Tindrel", fit.inner.x, fit.inner.y, fit.inner.w, fit.inner.h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

int run() {
    PenHandle pen = make_pen_state();
    std::vector<std::uint8_t> icon = paint_window_icon();

#ifdef _WIN32
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
    // With the input method's own windows hidden, SDL empties the save dialog's file name field.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Sizes in points, drawn at the display's pixels: without these the system stretches the window as a
    // bitmap at 125 % and up. The manifest declares the same awareness before any window exists.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
    install_pen_hook(pen);
#endif
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (!start_video()) return 1;
    SDL_Window* window = open_window();
    if (!window) {
        std::fprintf(stderr, "Error: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), ICON_SIZE, ICON_SIZE, 32, ICON_SIZE * 4,
                                                                  SDL_PIXELFORMAT_ABGR8888)) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        std::fprintf(stderr, "Error: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    blend_untextured_draws(renderer);
    // The renderer has loaded the graphics driver by now.
    keep_libraries_for_leak_check();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The interface is laid out in points; text is rasterised at the display's pixels for a point.
    io.FontGlobalScale = 1.0f / pixels_per_point(window, renderer);
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);

    int status = 0;
    {
    SystemClock clock;
    SdlTextureStore textures(renderer);
    SystemDialogs dialogs;
    FramePacer pacer(clock);
    SystemEnvironment environment;
    SystemInfoImpl system;
    Services services{&clock, &textures, &dialogs, &pacer, &environment, &system};

    X11PenSource x11_pen;
    x11_pen.attach(window);
    // The start-up benchmark asks for the wall-clock time of the first presented frame.
    bool report_first_frame = environment.var("TINDREL_REPORT_FIRST_FRAME").has_value();
    bool start_up_settled = false;
    // The frame-time probe (bench/frame_times.sh) asks for the time each drawn frame holds this thread.
    const bool report_frame_times = environment.var("TINDREL_FRAME_TIMES").has_value();

    // Background threads wake the idle loop with an event of our own; it carries nothing, the frame it
    // brings drains the channels.
    static Uint32 wake_event = SDL_RegisterEvents(1);
    if (wake_event != static_cast<Uint32>(-1)) {
        set_ui_wake_hook([] {
            SDL_Event event{};
            event.type = wake_event;
            SDL_PushEvent(&event);
        });
    }

    {
        std::unique_ptr<AppState> app = AppState::create(services, pen);
        bool running = true;
        InputState state;
        state.mods = static_cast<Uint16>(SDL_GetModState());
        std::deque<SDL_Event> pending;
        KeptFrame last_frame;
        // A lost graphics device takes every texture with it, and drawing one of them reads freed memory.
        // The renderer's are gone at once; the program makes its own again before its next update, and a
        // frame that was being built meanwhile (under a dialog) is not drawn.
        bool device_lost = false;
        bool frame_spoilt = false;
        auto lose_textures = [&] {
            last_frame.forget();
            textures.device_lost();
            ImGui_ImplSDLRenderer_DestroyFontsTexture();
            device_lost = true;
        };
        // While a dialog program runs, the window goes on answering the system and repaints what it last
        // showed; closing the window gives up on the dialog and then asks the program to end.
        bool dialog_painted = false;
        dialogs.while_waiting = [&]() {
            bool keep = true;
            bool paint = !dialog_painted;
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (meant_for_held_window(event)) continue;
                if (event.type == SDL_QUIT) keep = false;
                if (event.type == SDL_RENDER_DEVICE_RESET) {
                    lose_textures();
                    frame_spoilt = true;
                    paint = true;
                    continue;
                }
                // Only render targets are lost, which the program has none of; the window is drawn again.
                if (event.type == SDL_RENDER_TARGETS_RESET) paint = true;
                if (event.type == SDL_WINDOWEVENT) {
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) keep = false;
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        event.window.event == SDL_WINDOWEVENT_RESTORED)
                        paint = true;
                }
                pending.push_back(event);
            }
            if (paint) {
                paint_kept(last_frame, renderer);
                dialog_painted = true;
            }
            return keep;
        };
        // The display size of the last drawn frame: a minimised window reports none, and its updates
        // lay the panels out as they were.
        ImVec2 shown_size(0.0f, 0.0f);
        while (running) {
            FrameInput input;
            SDL_Event event;
            if (pending.empty() && pacer.idle(window_hidden(window))) {
                // Idle: sleep until input arrives or the earliest wake falls due.
                const std::optional<Millis> limit = pacer.sleep_limit(window_hidden(window));
                const bool got = limit ? SDL_WaitEventTimeout(&event, static_cast<int>(limit->count())) != 0
                                       : SDL_WaitEvent(&event) != 0;
                if (got) pending.push_back(event);
            }
            const auto frame_start = std::chrono::steady_clock::now();
            while (SDL_PollEvent(&event)) pending.push_back(event);
            // Whichever frame the event would fall in, the textures are gone now.
            if (std::erase_if(pending, [](const SDL_Event& e) { return e.type == SDL_RENDER_DEVICE_RESET; }) > 0) {
                lose_textures();
                pacer.owe_frame();
            }
            FrameCut cut;
            bool close_asked = false;
            while (!pending.empty()) {
                const SDL_Event next = pending.front();
                const InputKind kind = kind_of(next);
                if (!cut.fits(kind)) break;
                close_asked = !take_event(next, window, input, state) || close_asked;
                pending.pop_front();
                pacer.input_taken();
                // A close goes on taking the frame's events: the window's close and the quit that SDL sends
                // after it come together and are one request.
                if (cut.take(kind)) break;
            }
            if (close_asked && request_close(*app)) break;
            const bool hidden = window_hidden(window);
            const FramePacer::Turn turn = pacer.begin_turn(hidden);
            if (turn == FramePacer::Turn::Sleep) continue;
            // From here on a new post needs a new wake: this frame drains what came before it.
            ui_wake_taken();

            if (device_lost) {
                app->textures_lost();
                device_lost = false;
            }
            x11_pen.poll(*pen);
            fill_frame_state(input, state);
            if (grow_interface_fonts()) {
                // The renderer makes the texture anew in its NewFrame. The kept frame's lists point at the
                // old one, which is gone now.
                ImGui_ImplSDLRenderer_DestroyFontsTexture();
                last_frame.forget();
            }
            ImGui_ImplSDLRenderer_NewFrame();
            // The renderer holds the font texture now; its pixels here are only needed to build it again.
            if (io.Fonts->TexPixelsAlpha8 || io.Fonts->TexPixelsRGBA32) io.Fonts->ClearTexData();
            ImGui_ImplSDL2_NewFrame();
            if (hidden && shown_size.x > 0.0f && shown_size.y > 0.0f) io.DisplaySize = shown_size;
            io.MousePos = state.pos;
            for (int b = 0; b < 3; ++b) io.MouseDown[b] = state.down[b];
            io.KeyCtrl = input.ctrl;
            io.KeyShift = input.shift;
            io.KeyAlt = input.alt;
            ImGui::NewFrame();
            dialog_painted = false;
            app->update(input);
            if (frame_spoilt) {
                // The device went while a dialog held this frame: its lists draw textures that are gone.
                ImGui::EndFrame();
                frame_spoilt = false;
                pacer.owe_frame();
                running = !close_due(*app);
                continue;
            }
            if (turn == FramePacer::Turn::Update) {
                // Hidden: the update ran for its deadlines; there is nothing to draw. The last drawn frame's
                // lists stay, to be painted under a dialog, and so do the textures they draw.
                ImGui::EndFrame();
                textures.collect_released(last_frame.textures());
                running = !close_due(*app);
                continue;
            }
            ImGui::Render();
            shown_size = io.DisplaySize;
            if (interface_fonts_pending()) pacer.owe_frame();
            SDL_SetRenderDrawColor(renderer, 12, 12, 12, 180);
            SDL_RenderClear(renderer);
            render_interface(renderer, ImGui::GetDrawData());
            SDL_RenderPresent(renderer);
            if (report_first_frame) {
                report_first_frame = false;
                print_first_frame_stamp();
            }
            if (!start_up_settled && pacer.frames_owed() == 0) {
                start_up_settled = true;
                release_free_memory();
            }
            last_frame.keep(ImGui::GetDrawData());
            textures.collect_released(last_frame.textures());
            if (report_frame_times)
                std::fprintf(stderr, "frame-us %lld\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                        std::chrono::steady_clock::now() - frame_start)
                                                        .count()));
            running = !close_due(*app);
        }
        dialogs.while_waiting = nullptr;
    }
    textures.collect_released({});
    }
    set_ui_wake_hook(nullptr);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // No SDL_Quit: closing the display makes the GL driver wait for a worker of its own that runs at the
    // lowest priority, which on a busy machine (one that has just written an export, say) kept the
    // process alive most of a second after its window had gone, while a new start would already meet
    // it. The settings are written and the window is gone; the end of the process lets go of the rest.
    return status;
}

} // namespace
} // namespace tindrel

int main(int, char**) { return tindrel::run(); }
