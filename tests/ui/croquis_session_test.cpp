// One whole croquis session through the update loop: pick a folder, answer Yes, build the Small folder,
// press Enter, draw two poses, reach the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "drawing/canvas_input.h"
#include "platform/frame_pacing.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "reference/loading.h"
#include "shell/central_body.h"
#include "support/harness.h"

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Rgb;
using testing::UiHarness;

class CroquisSession : public ::testing::Test {
protected:
    void SetUp() override {
        ui.fakes.textures.next_id = 100;
        app = &ui.start();
        app->show_help = false;
        app->reference_order_mode = ReferenceOrderMode::Sequential;
        app->reference_limit = 3;
        app->interval_duration_secs = 2;
        app->pose_duration_secs = 5;
        refs = ui.dir->path() / "poses";
        // Large enough that the Small copies are real downscales.
        ASSERT_TRUE(testing::write_jpeg(refs / "a.jpg", 1600, 1200, Rgb{220, 30, 30}));
        ASSERT_TRUE(testing::write_png(refs / "b.png", 900, 1400, Rgb{30, 200, 40}));
        ASSERT_TRUE(testing::write_jpeg(refs / "c.JPG", 1200, 1600, Rgb{30, 40, 220}));
        ASSERT_TRUE(testing::write_bytes(refs / "notes.txt", "not an image"));
        ui.frames(2);
        const UiProbe::Item* item = ui.find("canvas");
        ASSERT_TRUE(item);
        canvas_min = item->min;
        canvas_max = item->max;
    }
    void TearDown() override {
        clear_shown_reference(*app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    ImVec2 at(float fx, float fy) const {
        return ImVec2(canvas_min.x + fx * (canvas_max.x - canvas_min.x), canvas_min.y + fy * (canvas_max.y - canvas_min.y));
    }
    std::uint8_t ink(std::size_t frame, float fx, float fy) const {
        return app->frames[frame].black.at(static_cast<std::uint32_t>(fx * 1079.0f + 0.5f),
                                           static_cast<std::uint32_t>(fy * 1439.0f + 0.5f));
    }
    // The colour of the shown reference texture's middle pixel.
    Rgb shown_colour() const {
        if (!app->shown_reference.reference_texture()) return Rgb{0, 0, 0};
        for (const auto& [id, t] : ui.fakes.textures.live)
            if (id == app->shown_reference.reference_texture()->id()) {
                std::size_t i = (static_cast<std::size_t>(t.height / 2) * t.width + t.width / 2) * 4;
                return Rgb{t.rgba[i], t.rgba[i + 1], t.rgba[i + 2]};
            }
        return Rgb{0, 0, 0};
    }
    // Picks the folder, answers Yes to its Small folder and waits until it is built and the first
    // reference shows.
    void open_references() {
        ui.fakes.dialogs.folders = {std::optional<fs::path>(refs)};
        ui.fakes.dialogs.answers = {true};
        ASSERT_TRUE(ui.click("reference view"));
        ASSERT_TRUE(testing::wait_until([&] {
            ui.frame();
            return !app->session.small_build_rx();
        }));
        ASSERT_TRUE(testing::wait_for_reference_threads());
        ui.frames(2);
    }
    void elapse(std::chrono::milliseconds d) {
        ui.fakes.clock.advance(d);
        ui.frame();
    }

    UiHarness ui;
    AppState* app = nullptr;
    fs::path refs;
    ImVec2 canvas_min, canvas_max;
};

TEST_F(CroquisSession, FromTheFolderPickToTheEnd) {
    ui.fakes.dialogs.folders = {std::optional<fs::path>(refs)};
    ui.fakes.dialogs.answers = {true};
    ASSERT_TRUE(ui.click("reference view"));
    ASSERT_EQ(ui.fakes.dialogs.asked.size(), 2u);
    EXPECT_EQ(ui.fakes.dialogs.asked[1].rfind("yes_no:Create Small folder:", 0), 0u);
    EXPECT_TRUE(app->session.small_build_rx());
    EXPECT_EQ(caption_text(*app), "Converting...");

    // The build runs on its own threads; the loop takes its result up in some later frame.
    ASSERT_TRUE(testing::wait_until([&] {
        ui.frame();
        return !app->session.small_build_rx();
    }));
    for (const char* stem : {"a", "b", "c"}) {
        EXPECT_TRUE(fs::exists(refs / "Small" / (std::string(stem) + ".jpg"))) << stem;
        EXPECT_TRUE(fs::exists(refs / "Small" / "_thumbs" / (std::string(stem) + ".jpg"))) << stem;
    }
    ASSERT_EQ(app->session.reference_paths().size(), 3u);
    EXPECT_TRUE(is_current_reference_shown(*app));
    EXPECT_EQ(app->status_message, "Loaded. Showing 1/3.");
    EXPECT_EQ(caption_text(*app), "Drawing 5.0s   1/3");

    // Enter: the reference on screen was seen, so the session begins with the second one, which shows
    // in the same frame from its Small copy.
    ui.key(Key::Enter);
    EXPECT_TRUE(app->timer.timer_running());
    EXPECT_TRUE(app->timer.timer_in_interval());
    EXPECT_EQ(app->status_message, "Croquis timer started.");
    EXPECT_EQ(caption_text(*app), "Interval 2.0s   2/3");
    EXPECT_EQ(shown_colour().g > 150, true) << "b.png, green";

    elapse(1000ms);
    EXPECT_EQ(caption_text(*app), "Interval 1.0s   2/3");
    elapse(1000ms);
    EXPECT_FALSE(app->timer.timer_in_interval());
    EXPECT_EQ(caption_text(*app), "Drawing 5.0s   2/3");

    // Pose 1: a finished stroke, then one still being drawn when the pose ends.
    ui.mouse_move(at(0.2f, 0.3f));
    ui.mouse_down(at(0.2f, 0.3f));
    for (float x = 0.2f; x <= 0.5f; x += 0.02f) ui.mouse_down(at(x, 0.3f));
    ui.mouse_up(at(0.5f, 0.3f));
    EXPECT_EQ(app->status_message, "Committed stroke to frame 1.");
    EXPECT_GT(ink(0, 0.35f, 0.3f), 0);
    ui.mouse_down(at(0.2f, 0.7f));
    for (float x = 0.2f; x <= 0.4f; x += 0.02f) ui.mouse_down(at(x, 0.7f));
    EXPECT_TRUE(app->current_stroke);
    EXPECT_EQ(ink(0, 0.3f, 0.7f), 0);

    ui.fakes.clock.advance(5000ms);
    ui.set_mouse(at(0.4f, 0.7f), true);
    ui.frame();
    EXPECT_EQ(ui.fakes.system.bells, 1);
    EXPECT_GT(ink(0, 0.3f, 0.7f), 0) << "the stroke in progress went into the pose's frame";
    ASSERT_EQ(app->frames.size(), 2u);
    EXPECT_EQ(app->current_frame, 1u);
    EXPECT_TRUE(app->pose_end_flash_until);
    EXPECT_TRUE(app->timer.timer_in_interval());
    EXPECT_EQ(caption_text(*app), "Interval 2.0s   3/3");
    EXPECT_TRUE(shown_colour().b > 150) << "c.JPG, blue, shown in the pose end's frame";
    ui.mouse_up(at(0.4f, 0.7f));
    const auto* first = ui.fakes.textures.find("bitmap-frame-0");
    ASSERT_TRUE(first);
    EXPECT_GT(first->rgba[(static_cast<std::size_t>(0.7f * 1439.0f + 0.5f) * 1080 + 324) * 4 + 3], 0)
        << "the committed stroke was uploaded";

    // The veil goes after 180 ms.
    elapse(200ms);
    EXPECT_FALSE(app->pose_end_flash_until);

    // Pose 2 on frame 2, then the end.
    elapse(1800ms);
    EXPECT_FALSE(app->timer.timer_in_interval());
    ui.mouse_move(at(0.6f, 0.5f));
    ui.mouse_down(at(0.6f, 0.5f));
    for (float y = 0.5f; y <= 0.8f; y += 0.02f) ui.mouse_down(at(0.6f, y));
    ui.mouse_up(at(0.6f, 0.8f));
    EXPECT_GT(ink(1, 0.6f, 0.6f), 0);
    EXPECT_EQ(ink(0, 0.6f, 0.6f), 0);
    elapse(5000ms);
    EXPECT_EQ(ui.fakes.system.bells, 3);
    EXPECT_FALSE(app->timer.timer_running());
    EXPECT_TRUE(app->timer.session_finished());
    EXPECT_EQ(caption_text(*app), "End  3/3");
    EXPECT_EQ(app->frames.size(), 2u);
    // The end is what the status says, also once the last reference has shown again after it.
    EXPECT_EQ(app->status_message, "Croquis finished. End.");
    elapse(500ms);
    ASSERT_TRUE(testing::wait_for_reference_threads());
    elapse(100ms);
    EXPECT_TRUE(is_current_reference_shown(*app));
    EXPECT_EQ(app->status_message, "Croquis finished. End.");
    EXPECT_FALSE(is_loaded_badge_due(*app, app->now())) << "no \"Loaded\" badge over the end's caption";
    // Choosing another reference after the end says so again.
    ASSERT_TRUE(ui.click("thumbnail 1"));
    ui.frames(2);
    ASSERT_TRUE(testing::wait_for_reference_threads());
    elapse(100ms);
    EXPECT_EQ(app->status_message, "Loaded. Showing 1/3.");
}

// One run of the update in the loop below: when it ran, and the bells rung by then.
struct LoopUpdate {
    Instant at;
    int bells;
};

// The main loop's turns on the fake clock: it sleeps as long as the pacer lets it and runs the update
// when a turn asks for one (a hidden window's update draws nothing; the harness's frame stands for both).
std::vector<LoopUpdate> run_loop(UiHarness& ui, FramePacer& pacer, bool hidden, std::chrono::milliseconds span,
                                 const std::function<void()>& after_update = {}) {
    const Instant end = ui.fakes.clock.now() + span;
    std::vector<LoopUpdate> updates;
    for (int turn = 0; turn < 100000; ++turn) {
        if (pacer.idle(hidden)) {
            const std::optional<Millis> limit = pacer.sleep_limit(hidden);
            if (!limit || ui.fakes.clock.now() + *limit > end) {
                ui.fakes.clock.mono = end;
                return updates;
            }
            ui.fakes.clock.advance(*limit);
        }
        if (pacer.begin_turn(hidden) == FramePacer::Turn::Sleep) continue;
        ui.frame();
        updates.push_back({ui.fakes.clock.now(), ui.fakes.system.bells});
        if (after_update) after_update();
    }
    ADD_FAILURE() << "the loop never slept";
    return updates;
}

TEST_F(CroquisSession, AMinimisedWindowRingsAtThePoseEnd) {
    FramePacer pacer(ui.fakes.clock);
    ui.fakes.repaint.forward = &pacer;
    ASSERT_NO_FATAL_FAILURE(open_references());

    ui.key(Key::Enter);
    const Instant started = app->now();
    ASSERT_TRUE(app->timer.timer_running());
    EXPECT_EQ(caption_text(*app), "Interval 2.0s   2/3");
    ASSERT_TRUE(testing::wait_for_reference_threads());

    // Minimised from here: the 2 s interval and the 5 s pose end while nothing is drawn; the next
    // interval runs.
    const std::vector<LoopUpdate> hidden = run_loop(ui, pacer, true, 8000ms);
    const auto rang = std::find_if(hidden.begin(), hidden.end(), [](const LoopUpdate& u) { return u.bells > 0; });
    ASSERT_NE(rang, hidden.end()) << "the pose end rang while minimised";
    EXPECT_EQ(rang->at - started, 7000ms) << "at its time, not when the window comes back";
    EXPECT_EQ(hidden.back().bells, 1);
    EXPECT_EQ(app->frames.size(), 2u) << "the pose end gave the next pose its frame";
    EXPECT_TRUE(app->timer.timer_in_interval());
    // The caption's redraws every 50 ms don't wake a minimised window; what falls due does.
    EXPECT_LT(hidden.size(), 20u);

    // Shown again, the caption counts down with redraws of its own.
    pacer.input_taken();
    EXPECT_GE(run_loop(ui, pacer, false, 1000ms).size(), 15u);
}

// The frame that ends a pose fills textures made ahead of it, in frames only the timer drew, instead of
// making them: making one writes all of its fresh memory, which held that frame several times as long as
// an ordinary one.
TEST_F(CroquisSession, ThePoseEndFillsTexturesMadeAheadInTheTimersOwnFrames) {
    testing::FakeTextureStore& store = ui.fakes.textures;
    store.spares_on = true;
    FramePacer pacer(ui.fakes.clock);
    ui.fakes.repaint.forward = &pacer;
    ASSERT_NO_FATAL_FAILURE(open_references());
    (void)run_loop(ui, pacer, false, 100ms); // the frames the loop owes at its start

    ui.key(Key::Enter);
    ASSERT_TRUE(app->timer.timer_running());
    EXPECT_TRUE(store.made_spares.empty()) << "not in the frame of the key";
    ASSERT_TRUE(testing::wait_for_reference_threads()); // the next reference is fetched ahead

    struct Seen {
        std::size_t made;
        int fresh;
        int bells;
        bool veil;
    };
    std::vector<Seen> seen;
    // The 2 s interval, the 5 s pose and its end, the next interval and most of the last pose.
    const std::vector<LoopUpdate> updates = run_loop(ui, pacer, false, 10000ms, [&] {
        seen.push_back({store.made_spares.size(), store.fresh, ui.fakes.system.bells,
                        app->pose_end_flash_until.has_value()});
    });
    const auto bell = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.bells > 0; });
    ASSERT_NE(bell, seen.end());
    ASSERT_NE(bell, seen.begin());
    EXPECT_EQ(bell->fresh, (bell - 1)->fresh) << "the new frame's texture and the next reference's filled spares";
    EXPECT_EQ(bell->made, (bell - 1)->made);
    ASSERT_EQ(store.made_spares.size(), 2u) << "one each, and none for the last pose, which adds no frame";
    EXPECT_EQ(store.made_spares[0], std::make_pair(std::uint32_t{1080}, std::uint32_t{1440}));
    ASSERT_TRUE(app->shown_reference.reference_texture());
    EXPECT_EQ(store.made_spares[1],
              std::make_pair(app->shown_reference.reference_texture()->width(), app->shown_reference.reference_texture()->height()));
    ASSERT_EQ(seen.size(), updates.size());
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        if (seen[i].made == (i == 0 ? 0 : seen[i - 1].made)) continue;
        EXPECT_FALSE(seen[i].veil) << "frame " << i;
        // Making one asks for no frame of its own: the next comes when the caption, the veil or the
        // "Loaded" badge asks for it, not at once.
        EXPECT_GT(updates[i + 1].at - updates[i].at, 0ms) << "frame " << i;
    }
}

} // namespace
} // namespace tindrel
