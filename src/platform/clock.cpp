/*
 * Breaks the current system time into local calendar fields, to whole seconds.
 */
#include "platform/clock.h"

namespace tindrel {

std::tm SystemClock::local_now() {
    std::time_t t = std::time(nullptr);
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

} // namespace tindrel
