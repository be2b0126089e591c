// Windows pen pressure: every window message passes through SDL's message hook before dispatch.
#ifdef _WIN32
#include <windows.h>

#include <SDL.h>

#include "platform/pen.h"

namespace tindrel {

static void SDLCALL pen_hook_trampoline(void* userdata, void*, unsigned int message, Uint64 wparam, Sint64) {
    auto* pen = static_cast<SharedPenState*>(userdata);
    pen_message_hook(*pen, message, wparam, [](std::uint32_t pointer_id) -> std::optional<PenInfoAnswer> {
        POINTER_PEN_INFO info{};
        if (!GetPointerPenInfo(pointer_id, &info)) return std::nullopt;
        return PenInfoAnswer{static_cast<std::uint32_t>(info.penMask), static_cast<std::uint32_t>(info.pressure)};
    });
}

void install_pen_hook(const PenHandle& pen) {
    // The handle is kept alive by main for the life of the window.
    SDL_SetWindowsMessageHook(pen_hook_trampoline, pen.get());
}

} // namespace tindrel
#endif
