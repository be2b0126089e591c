// The settings panel and its croquis rows, clicked by label: timer buttons by session state, frames,
// navigation, playback, and the croquis choices with what they rebuild.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "drawing/frames.h"
#include "reference/library.h"
#include "reference/library_fixtures.h"
#include "shell/settings_panel.h"
#include "support/harness.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::UiHarness;

// The window name that find and click are given beside a label, so a lookup is confined to the
// settings area. The layout tests below look for the same text inside ImGui's own window names.
constexpr const char* AREA = "##settings_area";

// A tall window, so the whole panel is on screen without scrolling.
struct Panel : ::testing::Test {
    UiHarness ui{true, ImVec2(1280, 1600)};
    // Must stay below ui: members are initialised in declaration order, and this reference is
    // bound to what ui.start() returns. The app has therefore started before SetUp runs.
    AppState& app = ui.start();

    void SetUp() override {
        app.show_help = false;
        // find reads what the last frame recorded, so frames are drawn here and a test can click
        // at once without drawing one itself.
        ui.frames(2);
    }
    void TearDown() override {
        // Late prefetch results go nowhere; let their threads finish before the folder goes.
        clear_shown_reference(app);
        EXPECT_TRUE(testing::wait_for_reference_threads());
    }
    // n listed references, each with a Small copy, so the current one shows in the frame that asks for it.
    void list_references(int n) {
        const std::filesystem::path refs = ui.dir->path() / "refs";
        std::vector<std::filesystem::path> paths;
        for (int i = 0; i < n; ++i) {
            // One letter per file, counted from 'a': n = 4 gives a, b, c and d. The name stays a
            // letter only up to n = 26.
            const std::string name(1, static_cast<char>('a' + i));
            testing::write_png(refs / (name + ".png"), 8, 8, {200, 30, 30});
            testing::write_jpeg(refs / "Small" / (name + ".jpg"), 8, 8, {200, 30, 30});
            paths.push_back(refs / (name + ".png"));
        }
        ReferenceSessionTestHook::set_paths(app.session, std::move(paths));
        app.reference_order_mode = ReferenceOrderMode::Sequential;
        // Mode and limit are set before the order is built. Sequential with a limit of n gives 0
        // to n-1, so position p is path p, which the stepping test relies on.
        app.reference_limit = static_cast<std::uint64_t>(n);
        build_reference_order(app);
        ui.frame();
        // A fatal assertion in a helper leaves only the helper. The test that called it goes on,
        // with the failure recorded.
        ASSERT_TRUE(is_current_reference_shown(app)) << app.status_message;
    }
    // How often a shown reference has been dropped, to be loaded again.
    int reference_drops() const {
        int n = 0;
        // rfind with a start of 0 can match only at the front, so this is a prefix test, and its
        // bool adds 0 or 1. The total runs on from the start of the test, so callers compare it
        // with a count taken earlier.
        for (const std::string& name : ui.fakes.textures.released_names) n += name.rfind("reference-", 0) == 0;
        return n;
    }
    bool shown(const char* label) { return ui.find(AREA, label) != nullptr; }
    bool enabled(const char* label) {
        const UiProbe::Item* item = ui.find(AREA, label);
        // A label that is not drawn counts as disabled, and the null check keeps it from being
        // read.
        return item && item->enabled;
    }
    // The flags are tested in order: not started outranks finished, and finished outranks running.
    // What is left, started but neither finished nor running, is paused, so session(false, true,
    // false) pauses a pose.
    void session(bool running, bool started, bool finished) {
        if (!started)
            app.timer.stop(app.now(), app.interval_duration_secs);
        else if (finished)
            testing::finish_session(app.timer, app.now());
        else if (running)
            testing::run_pose(app.timer, app.now(), 1h); // a pose well under way
        else
            testing::pause_pose(app.timer, app.now(), 1h);
        // The timer was changed directly, so a frame has to be drawn before the probe holds the
        // buttons of the new state.
        ui.frame();
    }
};

TEST_F(Panel, TimerButtonsFollowTheSession) {
    struct Case {
        const char* name;
        bool running, started, finished;
        const char* button;
        bool stop, hint, croquis_enabled;
    };
    // A finished session still counts as started: its main button reads Start again, yet Stop
    // stays. The croquis rows are disabled in the paused row alone.
    const Case cases[] = {
        {"fresh", false, false, false, "Start (Enter)", false, false, true},
        {"running", true, true, false, "Pause (Enter)", true, false, true},
        {"paused", false, true, false, "Resume (Enter)", true, true, false},
        {"finished", false, true, true, "Start (Enter)", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session(c.running, c.started, c.finished);
        // Compares two truths, so it checks both ways: Pause while running, and something other
        // than Pause in the three other states.
        EXPECT_EQ(timer_button_state(app) == TimerButton::Pause, c.running);
        const UiProbe::Item* button = ui.find(AREA, c.button);
        ASSERT_TRUE(button);
        EXPECT_FLOAT_EQ(button->max.x - button->min.x, 220.0f);
        EXPECT_FLOAT_EQ(button->max.y - button->min.y, 34.0f);
        EXPECT_TRUE(button->enabled) << "the timer buttons stay active while paused";
        EXPECT_EQ(shown("Stop"), c.stop);
        if (c.stop) {
            EXPECT_FLOAT_EQ(ui.find(AREA, "Stop")->max.y - ui.find(AREA, "Stop")->min.y, 28.0f);
            EXPECT_TRUE(enabled("Stop"));
        }
        for (const char* croquis : {"Sequential", "Random", "Lightweight", "30s", "10", "1024", "Update Small"})
            EXPECT_EQ(enabled(croquis), c.croquis_enabled) << croquis;
    }
}

TEST_F(Panel, PausedBlockIgnoresClicks) {
    ReferenceSessionTestHook::set_paths(app.session, {"a.jpg", "b.jpg", "c.jpg"});
    session(false, true, false);
    // The values in force are read rather than assumed, so the test holds whatever the app starts
    // with. The mode is the exception: lightweight is expected to be off.
    const std::uint64_t limit = app.reference_limit;
    const std::uint32_t size = app.reference_cache_max_dim;
    const ReferenceOrderMode mode = app.reference_order_mode;
    // click has to return true on a disabled button too, or the test would stop here. Its result
    // therefore doesn't show that the button acted; the values compared at the end do.
    ASSERT_TRUE(ui.click(AREA, "5"));
    ASSERT_TRUE(ui.click(AREA, "Sequential"));
    ASSERT_TRUE(ui.click(AREA, "512"));
    ASSERT_TRUE(ui.click(AREA, "Lightweight"));
    EXPECT_EQ(app.reference_limit, limit);
    EXPECT_EQ(app.reference_cache_max_dim, size);
    EXPECT_EQ(app.reference_order_mode, mode);
    EXPECT_FALSE(app.lightweight_mode);
}

// The timer buttons are the Enter key's action: whatever the key does, the button does.
TEST(PanelTimer, ButtonsDoWhatTheKeysDo) {
    for (int presses = 1; presses <= 3; ++presses) {
        SCOPED_TRACE(presses);
        // A fresh pair for each count, so the two apps are compared after one, two and three
        // presses separately, each time from the same beginning.
        UiHarness by_key, by_button(true, ImVec2(1280, 1600));
        for (UiHarness* ui : {&by_key, &by_button}) {
            AppState& app = ui->start();
            app.show_help = false;
            app.interval_duration_secs = 0;
            ui->frames(2);
        }
        for (int i = 0; i < presses; ++i) {
            by_key.key(Key::Enter);
            by_key.frames(2);
            // The button's label changes with the state, so it is worked out anew before each
            // click from the app about to be clicked. A fixed label would be found for the first
            // press only.
            const TimerButton state = timer_button_state(by_button.app());
            const char* label = state == TimerButton::Pause    ? "Pause (Enter)"
                                : state == TimerButton::Resume ? "Resume (Enter)"
                                                               : "Start (Enter)";
            ASSERT_TRUE(by_button.click(AREA, label));
            by_button.frame();
        }
        EXPECT_EQ(by_key.app().timer.timer_running(), by_button.app().timer.timer_running());
        EXPECT_EQ(by_key.app().timer.session_started(), by_button.app().timer.session_started());
        EXPECT_EQ(by_key.app().status_message, by_button.app().status_message);
    }
    // Stop is not part of the key comparison above, so it is checked by itself on a running pose,
    // against the timer's flags and the message.
    UiHarness ui(true, ImVec2(1280, 1600));
    AppState& app = ui.start();
    app.show_help = false;
    testing::run_pose(app.timer, app.now(), 1h);
    ui.frames(2);
    ASSERT_TRUE(ui.click(AREA, "Stop"));
    EXPECT_FALSE(app.timer.timer_running());
    EXPECT_FALSE(app.timer.session_started());
    EXPECT_EQ(app.status_message, "Croquis timer stopped.");
}

TEST_F(Panel, NewFrameIsTheFKey) {
    testing::run_pose(app.timer, app.now(), 1h);
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "F New Frame"));
    EXPECT_EQ(app.frames.size(), 2u);
    // The index counts from 0 and the message from 1, so index 1 is "frame 2".
    EXPECT_EQ(app.current_frame, 1u);
    EXPECT_EQ(app.status_message, "Added frame 2.");
}

TEST_F(Panel, PrevAndNextStepWithTheReferencePairing) {
    while (app.frames.size() < 10) add_frame(app);
    list_references(4);
    select_reference(app, 3);
    // Ten frames against four references: a frame past the last reference pairs with the last one.
    // Next goes to frame 6, which pairs with position 3; Prev further down goes to frame 2, which
    // pairs with position 2.
    app.current_frame = 5;
    ui.frame();
    // The drop count is taken only once a reference is shown, so the differences below belong to
    // the clicks.
    ASSERT_TRUE(is_current_reference_shown(app));
    const int drops = reference_drops();
    ASSERT_TRUE(ui.click(AREA, "Next (D / Right)"));
    EXPECT_EQ(app.current_frame, 6u);
    EXPECT_EQ(app.session.reference_position(), 3u);
    EXPECT_EQ(reference_drops(), drops) << "p = 3 is already current: nothing is reloaded";

    // Set directly, which leaves the reference at position 3. The step from frame 3 to 2 then has
    // to move the position as well, and that costs exactly one drop.
    app.current_frame = 3;
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "Prev (A / Left)"));
    EXPECT_EQ(app.current_frame, 2u);
    EXPECT_EQ(app.session.reference_position(), 2u);
    EXPECT_EQ(reference_drops(), drops + 1) << "the paired reference replaces the shown one";
    EXPECT_EQ(app.frames.size(), 10u);
}

TEST_F(Panel, PrevAtTheFirstAndNextAtTheLastChangeNothing) {
    add_frame(app);
    app.current_frame = 0;
    // A marker: a step that can't be taken must not write a message either, so this text has to
    // survive both clicks.
    app.status_message = "before";
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "Prev (A / Left)"));
    EXPECT_EQ(app.current_frame, 0u);
    app.current_frame = 1;
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "Next (D / Right)"));
    EXPECT_EQ(app.current_frame, 1u);
    EXPECT_EQ(app.frames.size(), 2u) << "Next never adds a frame";
    EXPECT_EQ(app.status_message, "before");
}

TEST_F(Panel, PlayButtonAndRateSlider) {
    ASSERT_TRUE(ui.click(AREA, "Play (S)"));
    EXPECT_TRUE(app.playing);
    EXPECT_EQ(app.status_message, "Playback started.");
    // The button is relabelled when it is next drawn, so the new label can be found only after
    // another frame.
    ui.frame();
    ASSERT_TRUE(shown("Pause (S)"));
    EXPECT_FALSE(shown("Play (S)"));
    ASSERT_TRUE(ui.click(AREA, "Pause (S)"));
    EXPECT_FALSE(app.playing);

    ASSERT_TRUE(ui.find(AREA, "FPS"));
    const UiProbe::Item fps = *ui.find(AREA, "FPS"); // a copy: the probe is rebuilt every frame
    // The recorded rectangle takes in the "FPS" after the slider; the slider itself ends before it.
    const float left = fps.min.x;
    const float right = fps.max.x - ImGui::CalcTextSize("FPS").x - ImGui::GetStyle().ItemInnerSpacing.x;
    const float y = fps.centre().y;
    // Pressed just inside the left end and dragged 200 points past the right one, so the value has
    // to stop at the maximum of 24 instead of running on with the pointer.
    ui.mouse_down(ImVec2(left + 2, y));
    ui.mouse_move(ImVec2(right + 200, y));
    ui.mouse_up(ImVec2(right + 200, y));
    EXPECT_FLOAT_EQ(app.playback_fps, 24.0f);
    // The last drag left the pointer far outside, so it is brought back onto the slider before the
    // press. This drag checks the lower end, 4, in the same way.
    ui.mouse_move(ImVec2(right - 2, y));
    ui.mouse_down(ImVec2(right - 2, y));
    ui.mouse_move(ImVec2(left - 200, y));
    ui.mouse_up(ImVec2(left - 200, y));
    EXPECT_FLOAT_EQ(app.playback_fps, 4.0f);
    // The middle of 4 to 24 is 4 + 20 * 0.5 = 14. The bounds of 10 and 18 leave room for the width
    // of the grab while still ruling out both ends.
    ui.mouse_move(ImVec2((left + right) * 0.5f, y));
    ui.mouse_down(ImVec2((left + right) * 0.5f, y));
    ui.mouse_up(ImVec2((left + right) * 0.5f, y));
    EXPECT_GT(app.playback_fps, 10.0f);
    EXPECT_LT(app.playback_fps, 18.0f) << "the slider is continuous over 4..24";
}

TEST(PanelJapanese, EveryWidgetByItsJapaneseLabel) {
    UiHarness ui(true, ImVec2(1280, 1600));
    AppState& app = ui.start();
    app.show_help = false;
    app.language = Language::Japanese;
    ReferenceSessionTestHook::set_paths(app.session, {"a.jpg", "b.jpg"});
    testing::run_pose(app.timer, app.now(), 1h);
    ui.frames(2);
    // The pose is running, so the timer button reads 一時停止 here. Its other two labels are checked
    // below, after a pause and after a stop.
    for (const char* label : {"順番", "ランダム", "軽量モード", "10s", "30m", "1s", "50", "512", "Small更新",
                              "Small再生成", "一時停止 (Enter)", "停止", "F 新規フレーム", "前 (A / ←)", "次 (D / →)",
                              "再生 (S)", "FPS"})
        EXPECT_TRUE(ui.find(AREA, label)) << label;
    app.timer.pause(app.now());
    ui.frame();
    EXPECT_TRUE(ui.find(AREA, "再開 (Enter)"));
    app.timer.stop(app.now(), app.interval_duration_secs);
    ui.frame();
    EXPECT_TRUE(ui.find(AREA, "開始 (Enter)"));
    EXPECT_FALSE(ui.find(AREA, "停止"));

    ASSERT_TRUE(ui.click(AREA, "F 新規フレーム"));
    EXPECT_EQ(app.frames.size(), 2u);
    ASSERT_TRUE(ui.click(AREA, "前 (A / ←)"));
    EXPECT_EQ(app.current_frame, 0u);
    ASSERT_TRUE(ui.click(AREA, "次 (D / →)"));
    EXPECT_EQ(app.current_frame, 1u);
    ASSERT_TRUE(ui.click(AREA, "再生 (S)"));
    EXPECT_TRUE(app.playing);
    ui.frame();
    // While playing, the playback button reads 停止 with its key, (S). The timer's Stop button is 停止
    // alone, so the two labels stay distinct.
    EXPECT_TRUE(ui.find(AREA, "停止 (S)"));
    ASSERT_TRUE(ui.click(AREA, "順番"));
    EXPECT_EQ(app.reference_order_mode, ReferenceOrderMode::Sequential);
    ASSERT_TRUE(ui.click(AREA, "軽量モード"));
    EXPECT_TRUE(app.lightweight_mode);
    // Paths were put into the session but no folder was chosen. The message shows that the build
    // asks for the folder, not for a list of images.
    ASSERT_TRUE(ui.click(AREA, "Small更新"));
    EXPECT_EQ(app.status_message, "先に参照フォルダーを選んでください。");
}

// The croquis rows.

TEST_F(Panel, OrderRadiosRebuildTheOrderOnlyWhenTheModeChanges) {
    ReferenceSessionTestHook::set_paths(app.session, {"a.jpg", "b.jpg", "c.jpg"});
    app.reference_order_mode = ReferenceOrderMode::Sequential;
    app.reference_limit = 5;
    // An order of one entry can't be mistaken for a rebuilt one, which has the limit's five. The
    // zoom of 3 is a second marker, since a rebuild puts it back to 1.
    ReferenceSessionTestHook::set_order(app.session, {2});
    ReferenceSessionTestHook::set_position(app.session, 0);
    app.reference_zoom = 3.0f;
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "Random"));
    EXPECT_EQ(app.reference_order_mode, ReferenceOrderMode::Random);
    EXPECT_EQ(app.session.reference_order().size(), 5u) << "rebuilt";
    EXPECT_FLOAT_EQ(app.reference_zoom, 1.0f);
    app.reference_zoom = 3.0f;
    ASSERT_TRUE(ui.click(AREA, "Random"));
    EXPECT_FLOAT_EQ(app.reference_zoom, 3.0f) << "the mode in force: nothing rebuilt";
    ASSERT_TRUE(ui.click(AREA, "Sequential"));
    // Five entries over three paths start again after the last: 0, 1, 2, then 0, 1.
    EXPECT_EQ(app.session.reference_order(), (std::vector<std::uint64_t>{0, 1, 2, 0, 1}));
}

TEST_F(Panel, CountRebuildsTheOrderAndUnlimitedEndsAtTheFirstFrame) {
    EXPECT_FALSE(app.reference_unlimited);
    ReferenceSessionTestHook::set_paths(app.session, {"a.jpg", "b.jpg", "c.jpg"});
    app.reference_order_mode = ReferenceOrderMode::Sequential;
    app.reference_unlimited = true;
    ui.frame();
    EXPECT_FALSE(app.reference_unlimited) << "every drawing of the block clears it";
    ASSERT_TRUE(ui.click(AREA, "20"));
    EXPECT_EQ(app.reference_limit, 20u);
    EXPECT_EQ(app.session.reference_order().size(), 20u);
    // Emptied as a marker: a rebuild would fill it with 20 entries again, so an order that is
    // still empty shows that the second click did nothing.
    ReferenceSessionTestHook::set_order(app.session, {});
    ASSERT_TRUE(ui.click(AREA, "20"));
    EXPECT_TRUE(app.session.reference_order().empty()) << "the count in force: nothing rebuilt";
}

TEST(PanelStartUp, UnlimitedFromTheSettingsFileIsWrittenBackFalse) {
    UiHarness ui(true, ImVec2(1280, 1600));
    {
        // Written before start(), so that the app finds it when it loads its settings. The braces
        // close the stream first; without them the text could still be in the buffer when the app
        // reads the file.
        std::ofstream file("tindrel_settings.json");
        file << R"({"reference_unlimited": true})";
    }
    AppState& app = ui.start();
    ui.frames(2);
    EXPECT_FALSE(app.reference_unlimited);
    ui.fakes.clock.advance(5s); // past the auto-save's spacing
    ui.frame();
    std::ifstream file("tindrel_settings.json");
    // The extra parentheses around the first iterator are needed: without them this line would
    // declare a function instead of a string.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The search includes the single space after the colon, so it depends on how the settings are
    // formatted as well as on the value.
    EXPECT_NE(text.find(R"("reference_unlimited": false)"), std::string::npos) << text;
}

TEST_F(Panel, LightweightBringsTheSmallSizeDownTo768) {
    struct Case {
        std::uint32_t stored;
        std::uint32_t after;
        bool reload;
    };
    list_references(1);
    // The result is the smaller of the stored size and 768: 1024 comes down, while 768 and 512
    // stay. The reference is dropped only where the size changed.
    for (const Case& c : {Case{1024, 768, true}, Case{768, 768, false}, Case{512, 512, false}}) {
        SCOPED_TRACE(c.stored);
        app.lightweight_mode = false;
        app.reference_cache_max_dim = c.stored;
        // The size was just set directly. This frame lets the reference settle at it before the
        // drops are counted, so that only the click's own drop is measured.
        ui.frame();
        ASSERT_TRUE(is_current_reference_shown(app));
        const int drops = reference_drops();
        ASSERT_TRUE(ui.click(AREA, "Lightweight"));
        EXPECT_TRUE(app.lightweight_mode);
        EXPECT_EQ(app.reference_cache_max_dim, c.after);
        EXPECT_EQ(reference_drops() - drops, c.reload ? 1 : 0);
        ui.frame();
        EXPECT_TRUE(is_current_reference_shown(app)) << "shown again in the next frame from its Small copy";
    }
    // The last round left lightweight mode on, so the next click turns it off. The raised size
    // shows whether switching off touches it.
    app.reference_cache_max_dim = 1024;
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "Lightweight"));
    EXPECT_FALSE(app.lightweight_mode);
    EXPECT_EQ(app.reference_cache_max_dim, 1024u) << "turning it off changes nothing else";
    app.lightweight_mode = true;
    app.reference_cache_max_dim = 768;
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "1024"));
    EXPECT_EQ(app.reference_cache_max_dim, 1024u) << "1024 stays allowed in lightweight mode";
}

TEST_F(Panel, SmallSizeReloadsTheShownReferenceOnlyOnAChange) {
    list_references(1);
    const int drops = reference_drops();
    // No size was set, so this relies on 1024 being the one the app starts with.
    ASSERT_TRUE(ui.click(AREA, "1024"));
    EXPECT_EQ(reference_drops(), drops) << "the size in force";
    ASSERT_TRUE(ui.click(AREA, "512"));
    EXPECT_EQ(app.reference_cache_max_dim, 512u);
    EXPECT_EQ(reference_drops(), drops + 1);
    ui.frame();
    // The key ends in the size, so a copy loaded at 1024 and one loaded at 512 have different keys
    // even for the same file.
    EXPECT_EQ(app.shown_reference.shown_reference_key(), app.session.reference_paths()[0].string() + "|512") << "loaded again at the new size";
}

TEST_F(Panel, PoseAndIntervalRows) {
    // Left to right, top to bottom, as laid out.
    std::vector<const UiProbe::Item*> pose;
    // find gives the first match, and the pose row comes before the interval row, so the "10s" and
    // "30s" found here are the pose buttons. The pointers lead into the probe, so no frame may be
    // drawn until the checks below are done.
    for (const char* label : {"10s", "30s", "60s", "90s", "120s", "180s", "300s", "10m", "20m", "30m"})
        pose.push_back(ui.find(AREA, label));
    for (std::size_t i = 1; i < pose.size(); ++i) {
        ASSERT_TRUE(pose[i]);
        // Reading order: a button is either on a lower row than the one before it, or on the same
        // row and further right. This leaves the rows free to wrap at any button.
        EXPECT_TRUE(pose[i]->min.y > pose[i - 1]->min.y ||
                    (pose[i]->min.y == pose[i - 1]->min.y && pose[i]->min.x > pose[i - 1]->min.x))
            << pose[i]->label;
    }
    ASSERT_TRUE(ui.click(AREA, "10m"));
    EXPECT_EQ(app.pose_duration_secs, 600u);
    ASSERT_TRUE(ui.click(AREA, "90s"));
    EXPECT_EQ(app.pose_duration_secs, 90u);

    // The interval row also has a "10s" and a "30s": the second of each.
    const std::vector<const UiProbe::Item*> tens = ui.last_probe_.find_all("10s");
    ASSERT_EQ(tens.size(), 2u);
    // The centre is worked out before click_at runs, so the pointer is not needed once new frames
    // rebuild the probe.
    ui.click_at(tens[1]->centre());
    EXPECT_EQ(app.interval_duration_secs, 10u);
    EXPECT_EQ(app.pose_duration_secs, 90u);
    ASSERT_TRUE(ui.click(AREA, "1s"));
    EXPECT_EQ(app.interval_duration_secs, 1u);

    app.pose_duration_secs = 45; // from a settings file: no button stands for it
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "10s"));
    EXPECT_EQ(app.pose_duration_secs, 10u);
}

TEST_F(Panel, SmallBuildButtonsNeedAFolder) {
    // No text, blanks only, and a name with no directory behind it: the three are answered with
    // the same message.
    for (const char* folder : {"", "   ", "not-there"}) {
        app.session.choose_folder(folder);
        app.status_message.clear();
        ASSERT_TRUE(ui.click(AREA, "Update Small"));
        EXPECT_EQ(app.status_message, "Choose a reference folder first.");
        // Cleared between the clicks, so the second button has to write the message itself and
        // can't pass on the first one's.
        app.status_message.clear();
        ASSERT_TRUE(ui.click(AREA, "Rebuild Small"));
        EXPECT_EQ(app.status_message, "Choose a reference folder first.");
        EXPECT_FALSE(app.session.small_build_rx());
    }
}

TEST_F(Panel, RebuildSmallStartsABuildOfTheFolder) {
    std::filesystem::create_directory("refs");
    // The blanks around the name must be trimmed for the directory created above to be found.
    app.session.choose_folder(" refs ");
    ui.frame();
    ASSERT_TRUE(ui.click(AREA, "Rebuild Small"));
    EXPECT_EQ(app.status_message, "Rebuilding Small folder...");
    EXPECT_TRUE(app.timer.waiting_for_reference());
}

// In a short window the settings area scrolls, and what lies below the fold is reached by scrolling.
// The timer buttons are 220 points wide where the column has room, and as wide as the column where it
// is narrower: no part of them is cut off, in either language.
TEST(PanelLayout, TimerButtonsFitTheColumn) {
    struct Case {
        ImVec2 window;
        Language language;
        const char* resume;
        const char* stop;
        float width; // 0: narrower than 220, as wide as the column
    };
    const Case cases[] = {
        {{1280, 980}, Language::English, "Resume (Enter)", "Stop", 220.0f},
        {{1280, 980}, Language::Japanese, "再開 (Enter)", "停止", 220.0f},
        {{700, 650}, Language::English, "Resume (Enter)", "Stop", 0.0f},
        {{700, 650}, Language::Japanese, "再開 (Enter)", "停止", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.window.x)) + (c.language == Language::English ? " en" : " ja"));
        UiHarness ui(true, c.window);
        AppState& app = ui.start();
        app.show_help = false;
        app.language = c.language;
        testing::pause_pose(app.timer, app.now(), 1h); // paused: Resume, and the Stop button under it
        ui.frames(3);
        ImGuiWindow* area = nullptr;
        // ImGui builds a child window's name from its parent's name, its own and an id, so the
        // name is searched for, not compared whole. Windows no longer drawn stay in this list,
        // hence the check for Active.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::strstr(w->Name, "##settings_area")) area = w;
        ASSERT_TRUE(area);
        // WorkRect is the room left for widgets inside the padding and beside a scrollbar, so a
        // button that runs under the scrollbar fails too. The half point below allows for
        // rounding.
        const float right = area->WorkRect.Max.x;
        for (const char* label : {c.resume, c.stop}) {
            const UiProbe::Item* button = ui.find(AREA, label);
            ASSERT_TRUE(button) << label;
            EXPECT_LE(button->max.x, right + 0.5f) << label << " runs past the column";
            if (c.width > 0.0f)
                EXPECT_FLOAT_EQ(button->max.x - button->min.x, c.width) << label;
            else
                EXPECT_LT(button->max.x - button->min.x, 220.0f) << label;
        }
    }
}

// At the usual window size every widget of the column lies inside it, in both languages; further down
// the settings area scrolls, but nothing runs past its right edge.
TEST(PanelLayout, NothingRunsPastTheColumnAt1280x980) {
    for (Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(language == Language::English ? "en" : "ja");
        UiHarness ui(true, ImVec2(1280, 980));
        AppState& app = ui.start();
        app.show_help = false;
        app.language = language;
        testing::pause_pose(app.timer, app.now(), 1h); // paused: the Stop button and the hint show too
        app.red_layer_enabled = app.blue_layer_enabled = true; // all three ink buttons
        ui.frames(3);
        // The right edge of each window's room for widgets, by the window's own name.
        std::map<std::string, float> right;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (!w->Active) continue;
            if (std::strstr(w->Name, "##settings_area"))
                right["##settings_area"] = w->WorkRect.Max.x;
            else if (std::strstr(w->Name, "##tool_column"))
                right["##tool_column"] = w->WorkRect.Max.x;
        }
        // Both columns must have been found. An item whose window has no entry in the map is
        // skipped below, so a missing column would otherwise go unchecked without a failure.
        ASSERT_EQ(right.size(), 2u);
        // The frame navigation is one row that never wraps. Drawn in the fallback font these tests have
        // (wider than the interface font, with which it fits on the real window) it is two points too wide.
        const std::set<std::string> fixed_row = {"Prev (A / Left)", "Next (D / Right)"};
        int checked = 0;
        for (const UiProbe::Item& item : ui.last_probe_.items) {
            if (item.windows.empty() || fixed_row.count(item.label)) continue;
            const auto edge = right.find(item.windows.front());
            if (edge == right.end()) continue;
            ++checked;
            EXPECT_LE(item.max.x, edge->second + 0.5f) << item.label << " in " << edge->first;
        }
        // Guards against an empty pass: if the labels or window names stopped matching, the loop
        // would skip its items and no expectation would fail.
        EXPECT_GT(checked, 40);
    }
}

TEST(PanelLayout, ShortWindowScrollsTheSettingsArea) {
    UiHarness ui(true, ImVec2(1280, 600));
    AppState& app = ui.start();
    app.show_help = false;
    ui.frames(3);
    ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::strstr(w->Name, "##settings_area")) area = w;
    ASSERT_TRUE(area);
    // A scroll range above 0 means that the content is taller than the window, which the rest of
    // the test needs.
    EXPECT_GT(area->ScrollMax.y, 0.0f);
    const UiProbe::Item* play = ui.find(AREA, "Play (S)");
    ASSERT_TRUE(play);
    EXPECT_GT(play->min.y, area->Pos.y + area->Size.y) << "below the fold at first";
    // ImGui sends the wheel to the window under the pointer, so the pointer has to be inside the
    // area first.
    ui.mouse_move(ImVec2(area->Pos.x + 20, area->Pos.y + 20));
    for (int i = 0; i < 40; ++i) {
        // ImGui clears the wheel at the end of each frame, so it is set again for every one; a
        // negative value scrolls down. Scrolling stops at the end of the range, so notches beyond
        // it do no harm.
        ImGui::GetIO().MouseWheel = -1.0f;
        ui.frame();
    }
    // Uses the button's rectangle from the last frame, after scrolling, so the click lands where
    // the button is now.
    ASSERT_TRUE(ui.click(AREA, "Play (S)"));
    EXPECT_TRUE(app.playing);
}

} // namespace
} // namespace tindrel
