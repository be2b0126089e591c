// The leak check of the AddressSanitizer build, at the program's end. Every run of the checked program
// used to end with status 1, so that a leak of our own would drown among the system's: the caches that
// fontconfig and D-Bus keep for the life of the process, named here (for a run from the desktop as much
// as for the tests), and two blocks of the graphics driver, which the driver still held when it was
// unloaded at the display's close and the check could no longer see as held.
#include "main/leak_check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINDREL_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TINDREL_LEAK_CHECK 1
#endif

#if defined(TINDREL_LEAK_CHECK) && !defined(_WIN32)
#include <dlfcn.h>
#include <cstddef>
#include <link.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

namespace tindrel {

void keep_libraries_for_leak_check() {
    // The GL library unloads the driver as the display closes, before the check runs at exit, and the
    // blocks the driver's own data still pointed to looked lost. Another hold on every library loaded
    // now keeps each, and what it holds, where it is.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD); // the hold is kept for good
            return 0;
        },
        nullptr);
}

} // namespace tindrel
#else
namespace tindrel {
void keep_libraries_for_leak_check() {}
} // namespace tindrel
#endif
