/*
 * Asks Windows about process ids, using a query handle that lives only for the call.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/process.h"

namespace tindrel {

unsigned long long current_process_id() { return static_cast<unsigned long long>(GetCurrentProcessId()); }

bool process_is_running(unsigned long long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has exited can still be opened while other handles to it exist, so the exit
    // code decides.
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

} // namespace tindrel
