#include "main/loop.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/frame_pacing.h"
#include "platform/texture_store_sdl.h"
#include "platform/window_fit.h"
#include "shell/app_state.h"

namespace tindrel {

static_assert(std::is_same_v<ImTextureID, TextureId>, "the toolkit's texture id is a plain pointer here");

void render_interface(SDL_Renderer* renderer, ImDrawData* data) {
    SDL_RenderSetScale(renderer, data->FramebufferScale.x, data->FramebufferScale.y);
    ImGui_ImplSDLRenderer_RenderDrawData(data);
}

float window_interface_scale(SDL_Window* window, SDL_Renderer* renderer) {
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(window, &points_w, &points_h);
    if (SDL_GetRendererOutputSize(renderer, &pixels_w, &pixels_h) != 0) return 1.0f;
    // The horizontal DPI: on systems that give every display one scale it is the scale's, where the
    // diagonal one is measured from the screen's size.
    float dpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &dpi, nullptr) != 0) dpi = 0.0f;
    return interface_scale(points_w, pixels_w, dpi);
}

void set_interface_scale(float scale) {
    // The toolkit's global font scale is points per pixel: the fonts are made at its inverse and drawn
    // back at the size asked for.
    ImGui::GetIO().FontGlobalScale = 1.0f / (scale > 0.0f ? scale : 1.0f);
}

bool window_hidden(SDL_Window* window) {
    if (!window) return false;
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return w <= 0 || h <= 0;
}

namespace {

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

bool closes_window(const SDL_Event& event, SDL_Window* window) {
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE && window &&
           event.window.windowID == SDL_GetWindowID(window);
}

// Returns false when the user or the system asks to close the window.
bool take_event(const SDL_Event& event, SDL_Window* window, FrameInput& input, InputState& state) {
    if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplSDL2_ProcessEvent(&event);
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
        if (closes_window(event, window)) return false;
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

} // namespace

LoopEvents::LoopEvents(SDL_Window* window, SDL_Renderer* renderer, SdlTextureStore& textures, KeptFrame& kept)
    : window_(window), renderer_(renderer), textures_(textures), kept_(kept) {
    state_.mods = static_cast<Uint16>(SDL_GetModState());
}

void LoopEvents::lose_textures() {
    kept_.forget();
    textures_.device_lost();
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
    device_lost_ = true;
}

bool LoopEvents::gather() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) pending_.push_back(event);
    if (std::erase_if(pending_, [](const SDL_Event& e) { return e.type == SDL_RENDER_DEVICE_RESET; }) == 0)
        return false;
    lose_textures();
    return true;
}

bool LoopEvents::take_frame(FrameInput& input, FramePacer& pacer) {
    FrameCut cut;
    bool close_asked = false;
    while (!pending_.empty()) {
        const SDL_Event next = pending_.front();
        const InputKind kind = kind_of(next);
        if (!cut.fits(kind)) break;
        close_asked = !take_event(next, window_, input, state_) || close_asked;
        pending_.pop_front();
        pacer.input_taken();
        // A close goes on taking the frame's events: the window's close and the quit that SDL sends
        // after it come together and are one request.
        if (cut.take(kind)) break;
    }
    fill_frame_state(input, state_);
    return close_asked;
}

void LoopEvents::before_update(AppState& app) {
    if (device_lost_) {
        app.textures_lost();
        device_lost_ = false;
    }
    dialog_painted_ = false;
}

bool LoopEvents::frame_spoilt() { return std::exchange(spoilt_, false); }

bool LoopEvents::while_dialog() {
    bool keep = true;
    bool paint = !dialog_painted_;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (meant_for_held_window(event)) continue;
        if (event.type == SDL_QUIT) keep = false;
        if (event.type == SDL_RENDER_DEVICE_RESET) {
            lose_textures();
            spoilt_ = true;
            paint = true;
            continue;
        }
        // Only render targets are lost, which the program has none of; the window is drawn again.
        if (event.type == SDL_RENDER_TARGETS_RESET) paint = true;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) keep = false;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_RESTORED)
                paint = true;
        }
        pending_.push_back(event);
    }
    if (paint) {
        paint_kept(kept_, renderer_);
        dialog_painted_ = true;
    }
    return keep;
}

} // namespace tindrel
