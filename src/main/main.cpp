// Entry point: the window, the SDL + Dear ImGui main loop, and the platform services.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "main/kept_frame.h"
#include "main/leak_check.h"
#include "main/loop.h"
#include "platform/frame_pacing.h"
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
    // The drivers that show a window, or the one asked for, found no display; SDL says why.
    std::fprintf(stderr, "Error: no display to show the window on (%s)\n", SDL_GetError());
    return false;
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
    set_interface_scale(window_interface_scale(window, renderer));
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
        KeptFrame last_frame;
        LoopEvents events(window, renderer, textures, last_frame);
        // While a dialog program runs, the window goes on answering the system and repaints what it last
        // showed; closing the window gives up on the dialog and then asks the program to end.
        dialogs.while_waiting = [&events] { return events.while_dialog(); };
        // The display size of the last drawn frame: a minimised window reports none, and its updates
        // lay the panels out as they were.
        ImVec2 shown_size(0.0f, 0.0f);
        while (running) {
            FrameInput input;
            SDL_Event event;
            if (!events.has_pending() && pacer.idle(window_hidden(window))) {
                // Idle: sleep until input arrives or the earliest wake falls due.
                const std::optional<Millis> limit = pacer.sleep_limit(window_hidden(window));
                const bool got = limit ? SDL_WaitEventTimeout(&event, static_cast<int>(limit->count())) != 0
                                       : SDL_WaitEvent(&event) != 0;
                if (got) events.queue(event);
            }
            const auto frame_start = std::chrono::steady_clock::now();
            if (events.gather()) pacer.owe_frame();
            const bool close_asked = events.take_frame(input, pacer);
            if (close_asked && request_close(*app)) break;
            const bool hidden = window_hidden(window);
            const FramePacer::Turn turn = pacer.begin_turn(hidden);
            if (turn == FramePacer::Turn::Sleep) continue;
            // From here on a new post needs a new wake: this frame drains what came before it.
            ui_wake_taken();

            events.before_update(*app);
            x11_pen.poll(*pen);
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
            io.MousePos = events.state().pos;
            for (int b = 0; b < 3; ++b) io.MouseDown[b] = events.state().down[b];
            io.KeyCtrl = input.ctrl;
            io.KeyShift = input.shift;
            io.KeyAlt = input.alt;
            ImGui::NewFrame();
            app->update(input);
            if (events.frame_spoilt()) {
                // The device went while a dialog held this frame: its lists draw textures that are gone.
                ImGui::EndFrame();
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
