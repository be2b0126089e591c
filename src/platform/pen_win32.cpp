// Windows pen pressure: every window message passes through SDL's message hook before dispatch.
#ifdef _WIN32
#include "platform/pen_win32.h"

#include <windows.h>

#include <SDL.h>

namespace tindrel {

namespace {

using GetPointerPenInfoFn = BOOL(WINAPI*)(UINT32, POINTER_PEN_INFO*);

// Looked up once: Windows 8 and later have it; older systems and Wine don't, and a static import of it
// would keep the program from loading there.
GetPointerPenInfoFn pen_info_function() {
    static const GetPointerPenInfoFn function = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        if (!user32) user32 = LoadLibraryW(L"user32.dll");
        return user32 ? reinterpret_cast<GetPointerPenInfoFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetPointerPenInfo")))
                      : nullptr;
    }();
    return function;
}

struct HookTarget {
    SharedPenState* pen = nullptr;
    PenInfoQuery query = nullptr;
};
// SDL keeps one message hook for the process, so there is one target.
HookTarget hook_target;

void SDLCALL pen_hook_trampoline(void* userdata, void*, unsigned int message, Uint64 wparam, Sint64) {
    const auto* target = static_cast<const HookTarget*>(userdata);
    pen_message_hook(*target->pen, message, wparam, target->query);
}

} // namespace

std::optional<PenInfoAnswer> system_pen_info(std::uint32_t pointer_id) {
    GetPointerPenInfoFn function = pen_info_function();
    if (!function) return std::nullopt;
    POINTER_PEN_INFO info{};
    if (!function(pointer_id, &info)) return std::nullopt;
    return PenInfoAnswer{static_cast<std::uint32_t>(info.penMask), static_cast<std::uint32_t>(info.pressure)};
}

bool system_has_pen_info() { return pen_info_function() != nullptr; }

void install_pen_hook(const PenHandle& pen) { install_pen_hook(pen, system_pen_info); }

void install_pen_hook(const PenHandle& pen, PenInfoQuery query) {
    hook_target = HookTarget{pen.get(), query};
    SDL_SetWindowsMessageHook(pen_hook_trampoline, &hook_target);
}

void remove_pen_hook() {
    SDL_SetWindowsMessageHook(nullptr, nullptr);
    hook_target = HookTarget{};
}

} // namespace tindrel
#endif
