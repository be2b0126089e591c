#pragma once
#include <SDL.h>

namespace tindrel::testing {

// SDL's software renderer drawing into a surface in memory: a renderer without a window or a display.
// renderer is null when SDL could not make one (SDL_GetError says why).
struct SoftwareRenderer {
    SoftwareRenderer(int width, int height)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {}
    ~SoftwareRenderer() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    SDL_Surface* surface;
    SDL_Renderer* renderer;
};

} // namespace tindrel::testing
