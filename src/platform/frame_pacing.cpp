#include "platform/frame_pacing.h"

#include <chrono>

namespace tindrel {

std::optional<Instant> FramePacer::next_wake(bool hidden) const {
    if (hidden || !redraw_) return deadline_;
    if (!deadline_) return redraw_;
    return std::min(*deadline_, *redraw_);
}

bool FramePacer::idle(bool hidden) {
    if (owed_ > 0) return false;
    const std::optional<Instant> wake = next_wake(hidden);
    return !wake || clock_.now() < *wake;
}

std::optional<Millis> FramePacer::sleep_limit(bool hidden) {
    const std::optional<Instant> wake = next_wake(hidden);
    if (!wake) return std::nullopt;
    const auto left = std::chrono::ceil<Millis>(*wake - clock_.now());
    return std::max(left, Millis(0));
}

FramePacer::Turn FramePacer::begin_turn(bool hidden) {
    if (idle(hidden)) return Turn::Sleep;
    deadline_.reset();
    redraw_.reset();
    if (hidden) {
        // Input while hidden (a background result's wake) is taken up by one update; the frames it owed
        // are not drawn: showing the window again brings events that draw it.
        owed_ = 0;
        return Turn::Update;
    }
    owed_ = std::max(owed_ - 1, 0);
    return Turn::Draw;
}

} // namespace tindrel
