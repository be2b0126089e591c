// The Win32 pen glue: pointer messages taken by SDL's event pump reach the pen state through the hook.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <SDL.h>

#include "platform/pen_win32.h"

namespace tindrel {
namespace {

// The stand-in for the system's pen-info call: pointer 7 is a pen pressing at 768 of 1024, pointer 8 a pen
// that reports no pressure, anything else a mouse or a finger.
std::vector<std::uint32_t> asked;
std::optional<PenInfoAnswer> stand_in(std::uint32_t pointer_id) {
    asked.push_back(pointer_id);
    if (pointer_id == 7) return PenInfoAnswer{PEN_MASK_PRESSURE_BIT, 768};
    if (pointer_id == 8) return PenInfoAnswer{0, 0};
    return std::nullopt;
}

class PenHookWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        asked.clear();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        remove_pen_hook();
        SDL_Quit();
    }
    // Posts a pointer message to this thread and lets SDL's pump take it, as the program's loop does.
    static void post(UINT message, std::uint32_t pointer_id) {
        // The pointer id is the low word of wParam; the high word carries flags.
        const WPARAM wparam = (static_cast<WPARAM>(0x0004) << 16) | pointer_id;
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), message, wparam, 0));
        SDL_PumpEvents();
    }
    static PenState state_of(SharedPenState& pen) {
        std::lock_guard<std::mutex> lock(pen.mutex);
        return pen.state;
    }
    PenHandle pen = make_pen_state();
};

TEST_F(PenHookWin32, PointerMessagesThroughTheInstalledHookSetAndClearThePressure) {
    install_pen_hook(pen, stand_in);
    struct Step {
        UINT message;
        std::uint32_t pointer;
        bool has_pressure;
        float pressure;
    };
    const Step steps[] = {
        {WM_POINTERDOWN, 7, true, 0.75f},
        {WM_POINTERUPDATE, 3, true, 0.75f},  // a mouse in between changes nothing
        {WM_POINTERUPDATE, 8, true, 0.75f},  // nor does a pen without pressure
        {WM_POINTERUP, 7, false, 0.75f},     // lifting clears the presence, keeps the last value
        {WM_POINTERUPDATE, 7, true, 0.75f},  // hovering back in with pressure
        {WM_MOUSEMOVE, 7, true, 0.75f},      // other messages pass untouched
    };
    for (const Step& step : steps) {
        post(step.message, step.pointer);
        const PenState state = state_of(*pen);
        EXPECT_EQ(state.has_pressure, step.has_pressure) << std::hex << step.message;
        EXPECT_FLOAT_EQ(state.pressure, step.pressure) << std::hex << step.message;
    }
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{7, 3, 8, 7})) << "asked for down and update messages only";
}

TEST_F(PenHookWin32, TheSystemsQueryGivesNoPressureWhereThereIsNoPen) {
    // Wine has no pen-info call at all; Windows has it, and fails for a pointer id that names no pen. Either
    // way a pointer message must leave the pen without pressure, and nothing may end the program.
    std::printf("this system %s the pen-info call\n", system_has_pen_info() ? "has" : "lacks");
    EXPECT_FALSE(system_pen_info(7));
    install_pen_hook(pen);
    post(WM_POINTERDOWN, 7);
    post(WM_POINTERUPDATE, 7);
    EXPECT_FALSE(state_of(*pen).has_pressure);
}

TEST_F(PenHookWin32, ARemovedHookSeesNothing) {
    install_pen_hook(pen, stand_in);
    remove_pen_hook();
    post(WM_POINTERDOWN, 7);
    EXPECT_FALSE(state_of(*pen).has_pressure);
    EXPECT_TRUE(asked.empty());
}

} // namespace
} // namespace tindrel
#endif
