#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tindrel {

struct PenState {
    bool has_pressure = false;
    float pressure = 0.0f;
};

// Shared between the platform's pen source and drawing. The lock is held only to copy two values.
struct SharedPenState {
    std::mutex mutex;
    PenState state;
};
using PenHandle = std::shared_ptr<SharedPenState>;

inline PenHandle make_pen_state() { return std::make_shared<SharedPenState>(); }

// What a pen-info query answered for a pointer: absent when the query failed (mouse, touch).
struct PenInfoAnswer {
    std::uint32_t pen_mask = 0;
    std::uint32_t pressure = 0; // 0..1024
};

constexpr std::uint32_t WM_POINTERUPDATE_ID = 0x0245;
constexpr std::uint32_t WM_POINTERDOWN_ID = 0x0246;
constexpr std::uint32_t WM_POINTERUP_ID = 0x0247;
constexpr std::uint32_t PEN_MASK_PRESSURE_BIT = 0x1;

// The logic of the window-message hook, apart from the Win32 call. query(pointer_id) returns the pen
// info or nothing. Always returns false: no message is swallowed.
template <class Query>
bool pen_message_hook(SharedPenState& pen, std::uint32_t message, std::uint64_t wparam, Query&& query) {
    if (message == WM_POINTERUPDATE_ID || message == WM_POINTERDOWN_ID) {
        std::uint32_t pointer_id = static_cast<std::uint32_t>(wparam & 0xFFFFu);
        std::optional<PenInfoAnswer> info = query(pointer_id);
        if (!info || (info->pen_mask & PEN_MASK_PRESSURE_BIT) == 0) return false;
        float p = static_cast<float>(info->pressure) / 1024.0f;
        std::lock_guard<std::mutex> lock(pen.mutex);
        pen.state.has_pressure = true;
        pen.state.pressure = p < 1.0f ? p : 1.0f;
    } else if (message == WM_POINTERUP_ID) {
        std::lock_guard<std::mutex> lock(pen.mutex);
        pen.state.has_pressure = false;
    }
    return false;
}

// Pressure from an X11 input valuator scaled to 0..1 (min/max as the device reports them).
inline float normalise_valuator_pressure(double value, double min, double max) {
    if (!(max > min)) return 0.0f;
    double p = (value - min) / (max - min);
    if (!(p > 0.0)) p = 0.0;
    if (p > 1.0) p = 1.0;
    return static_cast<float>(p);
}

} // namespace tindrel
