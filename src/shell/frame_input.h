#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <imgui.h>

namespace tindrel {

// Keys the program reacts to; everything else is Other.
enum class Key : std::uint8_t {
    A, B, D, E, F, O, S, X, Z, Num1, Num2, Num3, Enter, Delete, Left, Right, Space, Escape, Other, Count
};

// One key event with the modifiers held when it happened. A fast Ctrl+Z can bring the Ctrl release in the
// same batch as the Z, so the state after the batch says nothing about the Z.
struct KeyEvent {
    Key key = Key::Other;
    bool down = true;
    bool repeat = false;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Input of one displayed frame that the toolkit doesn't give: key events in order with their
// auto-repeat flag and modifiers, the modifier and key state after them, every pointer position taken
// since the last frame, and raw (unsmoothed) wheel deltas.
struct FrameInput {
    std::vector<KeyEvent> keys;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    std::array<bool, static_cast<std::size_t>(Key::Count)> held{};
    // Pointer positions in the order they arrived since the last frame (motion and button events); the
    // last one is where the toolkit's pointer stands. Empty when the pointer didn't move: readers then
    // take the toolkit's position.
    std::vector<ImVec2> pointer_samples;
    float wheel_x = 0.0f;
    float wheel_y = 0.0f;

    bool is_held(Key k) const { return held[static_cast<std::size_t>(k)]; }
    bool pressed(Key k) const {
        for (const KeyEvent& e : keys)
            if (e.key == k && e.down) return true;
        return false;
    }
    // A key-down of k (auto-repeat included) for which the test on the event's own modifiers holds.
    template <class Modifiers>
    bool pressed_with(Key k, Modifiers&& test) const {
        for (const KeyEvent& e : keys)
            if (e.key == k && e.down && test(e)) return true;
        return false;
    }
    bool released(Key k) const {
        for (const KeyEvent& e : keys)
            if (e.key == k && !e.down) return true;
        return false;
    }
};

} // namespace tindrel
