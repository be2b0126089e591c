#pragma once
#include <chrono>
#include <cstdio>

namespace tindrel {

// The line the start-up benchmark waits for: the wall-clock time of the first presented frame.
inline void print_first_frame_stamp() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::printf("first-frame-ns %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()));
    std::fflush(stdout);
}

} // namespace tindrel
