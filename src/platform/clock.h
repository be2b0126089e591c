#pragma once
#include <chrono>
#include <ctime>

namespace tindrel {

using Instant = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Millis = std::chrono::milliseconds;

// Monotonic time drives timers and deadlines; wall time seeds the shuffle; local time names exports.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() = 0;
    virtual WallTime wall_now() = 0;
    virtual std::tm local_now() = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    WallTime wall_now() override { return std::chrono::system_clock::now(); }
    std::tm local_now() override;
};

} // namespace tindrel
