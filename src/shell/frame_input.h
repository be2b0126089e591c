#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tindrel {

// Keys the program reacts to; everything else is Other.
enum class Key : std::uint8_t {
    A, B, D, E, F, O, S, X, Z, Num1, Num2, Num3, Enter, Delete, Left, Right, Space, Escape, Other, Count
};

struct KeyEvent {
    Key key = Key::Other;
    bool down = true;
    bool repeat = false;
};

// Input of one displayed frame that the toolkit doesn't give: key events in order with their
// auto-repeat flag, the modifier state, and raw (unsmoothed) wheel and pointer deltas.
struct FrameInput {
    std::vector<KeyEvent> keys;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    std::array<bool, static_cast<std::size_t>(Key::Count)> held{};
    float wheel_x = 0.0f;
    float wheel_y = 0.0f;

    bool is_held(Key k) const { return held[static_cast<std::size_t>(k)]; }
    bool pressed(Key k) const {
        for (const KeyEvent& e : keys)
            if (e.key == k && e.down) return true;
        return false;
    }
    // First press only: auto-repeat events don't count.
    bool first_pressed(Key k) const {
        for (const KeyEvent& e : keys)
            if (e.key == k && e.down && !e.repeat) return true;
        return false;
    }
    bool released(Key k) const {
        for (const KeyEvent& e : keys)
            if (e.key == k && !e.down) return true;
        return false;
    }
};

} // namespace tindrel
