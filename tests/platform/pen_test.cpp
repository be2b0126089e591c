/*
 * Checks how pointer messages change the shared pen state, and how raw valuator readings become a
 * pressure from 0 to 1. The hook takes the message, the packed pointer id and a query; a fake
 * query supplies the pen's answer, so no device is needed. The hook returns false in each case
 * here, whether or not it changed the state.
 */
#include <gtest/gtest.h>

#include "platform/pen.h"

namespace tindrel {
namespace {

// Tests read the recorded id and call count after the hook returns, so the hook must call this
// very object, not a copy. Without an answer set, the query reports failure.
struct FakePen {
    std::optional<PenInfoAnswer> answer;
    std::uint32_t asked_pointer = 0;
    int calls = 0;
    std::optional<PenInfoAnswer> operator()(std::uint32_t id) {
        asked_pointer = id;
        ++calls;
        return answer;
    }
};

TEST(PenHook, ScalesReportedPressure) {
    struct Case {
        std::uint32_t reported;
        float expected;
    };
    // Pressure is the reported value over 1024: 256 gives 0.25, while 2048 would give 2 and is
    // held at 1.
    for (Case c : {Case{512, 0.5f}, Case{1024, 1.0f}, Case{2048, 1.0f}, Case{0, 0.0f}, Case{256, 0.25f}}) {
        SharedPenState pen;
        FakePen query;
        query.answer = PenInfoAnswer{PEN_MASK_PRESSURE_BIT, c.reported};
        EXPECT_FALSE(pen_message_hook(pen, WM_POINTERDOWN_ID, 0x00070003, query));
        EXPECT_EQ(query.asked_pointer, 3u) << "pointer id is the low 16 bits";
        EXPECT_TRUE(pen.state.has_pressure);
        EXPECT_FLOAT_EQ(pen.state.pressure, c.expected) << c.reported;
    }
}

TEST(PenHook, IgnoresNonPensAndAnswersWithoutPressure) {
    SharedPenState pen;
    // Starts from a non-default state, so both an overwrite and a clear would show.
    pen.state = {true, 0.3f};
    FakePen mouse; // query fails
    EXPECT_FALSE(pen_message_hook(pen, WM_POINTERUPDATE_ID, 1, mouse));
    FakePen no_pressure;
    no_pressure.answer = PenInfoAnswer{0x2, 900};
    EXPECT_FALSE(pen_message_hook(pen, WM_POINTERUPDATE_ID, 1, no_pressure));
    EXPECT_TRUE(pen.state.has_pressure);
    EXPECT_FLOAT_EQ(pen.state.pressure, 0.3f);
}

TEST(PenHook, PointerUpClearsPresenceButKeepsValue) {
    SharedPenState pen;
    pen.state = {true, 0.6f};
    FakePen query;
    EXPECT_FALSE(pen_message_hook(pen, WM_POINTERUP_ID, 1, query));
    EXPECT_FALSE(pen.state.has_pressure);
    EXPECT_FLOAT_EQ(pen.state.pressure, 0.6f);
    EXPECT_EQ(query.calls, 0);
    EXPECT_FALSE(pen_message_hook(pen, 0x0200, 1, query)) << "other messages pass untouched";
    EXPECT_EQ(query.calls, 0);
}

TEST(PenValuator, NormalisesIntoUnitRange) {
    EXPECT_FLOAT_EQ(normalise_valuator_pressure(0, 0, 65535), 0.0f);
    EXPECT_FLOAT_EQ(normalise_valuator_pressure(65535, 0, 65535), 1.0f);
    EXPECT_NEAR(normalise_valuator_pressure(32767.5, 0, 65535), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(normalise_valuator_pressure(-5, 0, 100), 0.0f);
    EXPECT_FLOAT_EQ(normalise_valuator_pressure(500, 0, 100), 1.0f);
    // Equal ends leave a span of zero, which cannot be divided by.
    EXPECT_FLOAT_EQ(normalise_valuator_pressure(5, 10, 10), 0.0f) << "degenerate range";
}

} // namespace
} // namespace tindrel
