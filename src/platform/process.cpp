/*
 * Probes processes on POSIX systems through kill with signal 0, which delivers nothing.
 */
#ifndef _WIN32
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tindrel {

unsigned long long current_process_id() { return static_cast<unsigned long long>(::getpid()); }

bool process_is_running(unsigned long long pid) {
    // kill treats zero and negative ids as process groups, so neither may reach it.
    if (pid == 0 || pid > static_cast<unsigned long long>(INT32_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace tindrel
#endif
