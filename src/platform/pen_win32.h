#pragma once
// Windows pen pressure from the pointer messages, read through SDL's window-message hook.
#ifdef _WIN32
#include <cstdint>
#include <optional>

#include "platform/pen.h"

namespace tindrel {

// What the system's pen-info call answers for a pointer: nothing for a mouse or touch pointer, and nothing
// at all where the system lacks the call (it is looked up at run time, so the program loads there too
// and draws at the fixed size).
std::optional<PenInfoAnswer> system_pen_info(std::uint32_t pointer_id);
// Whether this system has the pen-info call.
bool system_has_pen_info();

using PenInfoQuery = std::optional<PenInfoAnswer> (*)(std::uint32_t pointer_id);

// Every window message SDL takes goes through pen_message_hook with this query before dispatch; the pen
// handle is kept alive by the caller while the hook is installed. Installing again replaces the hook.
void install_pen_hook(const PenHandle& pen);
void install_pen_hook(const PenHandle& pen, PenInfoQuery query);
void remove_pen_hook();

} // namespace tindrel
#endif
