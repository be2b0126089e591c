#pragma once
// When the main loop sleeps, runs the update and draws, and where one frame's input ends. Kept apart
// from SDL so that tests can drive the loop's decisions with a fake clock and scripted events.
#include <algorithm>
#include <optional>

#include "platform/clock.h"
#include "platform/services.h"

namespace tindrel {

// Holds the wakes the update asks for and the frames owed to input. While the window is minimised or
// hidden nothing is drawn, but every deadline still runs the update at its time, so a pose ends (and
// rings) when it is due rather than when the window comes back; redraws wait until it is shown again.
class FramePacer final : public Repaint {
public:
    explicit FramePacer(Clock& clock) : clock_(clock) {}

    void request_after(Millis delay) override { keep_earliest(deadline_, delay); }
    void request_redraw_after(Millis delay) override { keep_earliest(redraw_, delay); }

    // Input was handed to the coming frame: it is drawn, and one more after it for the layout to settle.
    void input_taken() { owed_ = 2; }
    // One more frame is needed after this one (fonts that grow between frames).
    void owe_frame() { owed_ = std::max(owed_, 1); }
    int frames_owed() const { return owed_; }

    // Nothing owed and nothing due: the loop may wait for input.
    bool idle(bool hidden);
    // How long that wait may last; empty while no wake is asked for (until input comes). Rounded up, so
    // the loop doesn't wake a little early and spin until the deadline.
    std::optional<Millis> sleep_limit(bool hidden);

    enum class Turn {
        Sleep,  // nothing to do: wait again
        Update, // run the update without drawing (the window is hidden)
        Draw,   // run the update and draw the frame
    };
    // What this turn of the loop does. A turn that runs the update clears the wakes (the update asks for
    // those it still needs) and takes its frame.
    Turn begin_turn(bool hidden);

private:
    void keep_earliest(std::optional<Instant>& wake, Millis delay) {
        const Instant at = clock_.now() + delay;
        if (!wake || at < *wake) wake = at;
    }
    std::optional<Instant> next_wake(bool hidden) const;

    Clock& clock_;
    int owed_ = 2; // the first frame, and one more for the layout to settle
    std::optional<Instant> deadline_;
    std::optional<Instant> redraw_;
};

// What an event is to the splitting of input into frames.
enum class InputKind { Other, Pointer, Button, Key };

// Splits queued input into frames. The toolkit reads button and key state once per frame rather than a
// queue of events, so a press and its release within one frame would never reach it, and two presses
// of a key would count once. So every button change and every key press or release ends its frame; a
// button change also begins a frame of its own when pointer motion came before it, so the motion goes
// to the frame before and a press lands where it was made.
class FrameCut {
public:
    // Whether the event still belongs to the frame being collected; false: it begins the next one.
    bool fits(InputKind kind) const { return !(kind == InputKind::Button && pointer_taken_); }
    // Takes the event into the frame; true when the frame ends with it.
    bool take(InputKind kind) {
        pointer_taken_ = pointer_taken_ || kind == InputKind::Pointer || kind == InputKind::Button;
        return kind == InputKind::Button || kind == InputKind::Key;
    }

private:
    bool pointer_taken_ = false;
};

} // namespace tindrel
