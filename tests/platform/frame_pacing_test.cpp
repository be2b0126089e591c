// The main loop's decisions without a window: when it sleeps, runs the update or draws, and where one
// frame's input ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frame_pacing.h"
#include "support/fakes.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using Turn = FramePacer::Turn;

// A pacer whose start-up frames are drawn: from here on it only does what it is asked.
struct SettledPacer {
    FakeClock clock;
    FramePacer pacer{clock};
    SettledPacer() {
        while (pacer.begin_turn(false) != Turn::Sleep) {}
    }
};

TEST(FramePacer, StartsWithTwoDrawnFramesThenSleepsUntilInput) {
    FakeClock clock;
    FramePacer pacer(clock);
    EXPECT_FALSE(pacer.idle(false));
    EXPECT_EQ(pacer.begin_turn(false), Turn::Draw);
    EXPECT_EQ(pacer.begin_turn(false), Turn::Draw);
    EXPECT_TRUE(pacer.idle(false));
    EXPECT_EQ(pacer.begin_turn(false), Turn::Sleep);
    EXPECT_EQ(pacer.sleep_limit(false), std::nullopt) << "nothing asked: sleep until input";
    EXPECT_EQ(pacer.frames_owed(), 0);

    pacer.input_taken();
    EXPECT_EQ(pacer.begin_turn(false), Turn::Draw);
    EXPECT_EQ(pacer.begin_turn(false), Turn::Draw) << "one more for the layout to settle";
    EXPECT_EQ(pacer.begin_turn(false), Turn::Sleep);
}

// A deadline wakes the loop whether the window is shown or not; a redraw only while it is shown.
TEST(FramePacer, DeadlinesRunTheUpdateWhileHiddenAndRedrawsWait) {
    struct Case {
        const char* name;
        bool deadline;
        bool hidden;
        std::optional<Millis> limit;
        Turn due;
    };
    const Case cases[] = {
        {"deadline, shown", true, false, 500ms, Turn::Draw},
        {"deadline, hidden", true, true, 500ms, Turn::Update},
        {"redraw, shown", false, false, 500ms, Turn::Draw},
        {"redraw, hidden", false, true, std::nullopt, Turn::Sleep},
    };
    for (const Case& c : cases) {
        SettledPacer s;
        if (c.deadline)
            s.pacer.request_after(500ms);
        else
            s.pacer.request_redraw_after(500ms);
        EXPECT_EQ(s.pacer.sleep_limit(c.hidden), c.limit) << c.name;
        s.clock.advance(499ms);
        EXPECT_EQ(s.pacer.begin_turn(c.hidden), Turn::Sleep) << c.name << ": not yet due";
        s.clock.advance(1ms);
        EXPECT_EQ(s.pacer.begin_turn(c.hidden), c.due) << c.name;
        if (c.due != Turn::Sleep) {
            EXPECT_EQ(s.pacer.begin_turn(c.hidden), Turn::Sleep) << c.name << ": a turn takes its wake";
            EXPECT_EQ(s.pacer.sleep_limit(false), std::nullopt) << c.name;
        }
    }
}

TEST(FramePacer, SleepsUntilTheEarliestWakeRoundedUp) {
    SettledPacer s;
    s.pacer.request_after(900ms);
    s.pacer.request_redraw_after(50ms);
    s.pacer.request_after(300ms);
    s.pacer.request_redraw_after(80ms);
    EXPECT_EQ(s.pacer.sleep_limit(false), 50ms);
    EXPECT_EQ(s.pacer.sleep_limit(true), 300ms);
    s.clock.mono += 10500us;
    EXPECT_EQ(s.pacer.sleep_limit(false), 40ms) << "39.5 ms left: never wake early";
    s.clock.advance(1000ms);
    EXPECT_EQ(s.pacer.sleep_limit(true), 0ms) << "overdue: no sleep at all";
}

TEST(FramePacer, InputWhileHiddenRunsOneUpdateAndDrawsNothing) {
    SettledPacer s;
    s.pacer.input_taken();
    EXPECT_EQ(s.pacer.begin_turn(true), Turn::Update);
    EXPECT_EQ(s.pacer.begin_turn(true), Turn::Sleep);
    EXPECT_EQ(s.pacer.begin_turn(false), Turn::Sleep) << "shown again, it waits for the events that showing brings";
}

TEST(FramePacer, AFrameOwedForTheFontsIsDrawnOnce) {
    SettledPacer s;
    s.pacer.owe_frame();
    s.pacer.owe_frame();
    EXPECT_EQ(s.pacer.begin_turn(false), Turn::Draw);
    EXPECT_EQ(s.pacer.begin_turn(false), Turn::Sleep);
}

// Events as letters: p pointer motion, b button change, k key press or release, o anything else; the
// frames they make are separated by '|'.
std::string cut_into_frames(const std::string& events) {
    std::string frames;
    FrameCut cut;
    for (char c : events) {
        const InputKind kind = c == 'p' ? InputKind::Pointer
                               : c == 'b' ? InputKind::Button
                               : c == 'k' ? InputKind::Key
                                          : InputKind::Other;
        if (!cut.fits(kind)) {
            frames += '|';
            cut = FrameCut();
        }
        frames += c;
        if (cut.take(kind)) {
            frames += '|';
            cut = FrameCut();
        }
    }
    return frames;
}

TEST(FrameCut, EveryKeyAndButtonChangeEndsItsFrame) {
    const std::pair<const char*, const char*> cases[] = {
        {"kkkk", "k|k|k|k|"},        // a quick burst: each press and release reaches the update alone
        {"ppkpk", "ppk|pk|"},        // motion before a key stays with it
        {"okok", "ok|ok|"},          // so does a text input or a wake
        {"ppbpp", "pp|b|pp"},        // a press lands where it was made
        {"bb", "b|b|"},              // a click within one batch is still a press and a release
        {"obk", "ob|k|"},            // a button after other events joins them
        {"kb", "k|b|"},
        {"pbkpp", "p|b|k|pp"},
        {"oooo", "oooo"},
    };
    for (const auto& [events, frames] : cases) EXPECT_EQ(cut_into_frames(events), frames) << events;
}

} // namespace
} // namespace tindrel
