// The central body around the canvas: column widths, the caption, the frame strip, and what the canvas
// column paints.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstring>
#include <map>

#include "drawing/canvas_paint.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "shell/central_body.h"
#include "support/harness.h"
#include "support/held_loads.h"
#include "support/record_hooks.h"

namespace tindrel {
namespace {

using namespace std::chrono_literals;
using testing::UiHarness;

// The size of the child region whose name holds this text.
ImVec2 child_size(const char* name) {
    // ImGui builds a child window's full name from its parent's name, its own name and an id, so
    // the search is for a part of it. The context also keeps windows that were not submitted this
    // frame, and the Active test leaves those out. The first match wins.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(window->Name, name) && window->Active) return window->Size;
    // No real window has a negative width, so -1 stands for a region that is not shown.
    // child_shown tests for it, and the overlay rows of ToolColumnGetsWhatIsLeft expect it for the
    // reference column.
    return ImVec2(-1, -1);
}

bool child_shown(const char* name) { return child_size(name).x >= 0; }

TEST(ColumnWidths, SplitWhatTheToolColumnLeaves) {
    struct Case {
        float available;
        bool overlay;
        ColumnWidths widths;
    };
    // The numbers fit a tool column of 270 and gaps of 12. At 1264 the two columns get (1264 - 270
    // - 24) / 2 = 485 each, and with the overlay the canvas gets 1264 - 270 - 12 = 982. At 700 the
    // same sums give 203 and 418, so the floors of 234 and 480 apply. At 762 the split comes to
    // exactly 234, and at 300 the floor holds although both columns no longer fit.
    const Case cases[] = {
        {1264, false, {485, 485}}, {1264, true, {0, 982}}, {700, false, {234, 234}},
        {700, true, {0, 480}},     {300, false, {234, 234}}, {762, false, {234, 234}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the same expectations.
        SCOPED_TRACE(::testing::Message() << c.available << (c.overlay ? " overlay" : ""));
        ColumnWidths w = column_widths(c.available, c.overlay);
        EXPECT_FLOAT_EQ(w.reference, c.widths.reference);
        EXPECT_FLOAT_EQ(w.canvas, c.widths.canvas);
    }
}

TEST(MainBodyRow, ToolColumnGetsWhatIsLeft) {
    // The tool width is what remains: for 716 the row has 700 points, and 700 - 234 - 234 - 24 =
    // 208, or 700 - 480 - 12 = 208 with the overlay. A reference of -1 means the column must be
    // absent.
    struct Case {
        float display_width;
        bool overlay;
        float reference, canvas, tool;
    };
    // The central panel's padding takes 16 points of the display's width.
    const Case cases[] = {
        {1280, false, 485, 485, 270},
        {1280, true, -1, 982, 270},
        {716, false, 234, 234, 208},
        {716, true, -1, 480, 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.display_width << (c.overlay ? " overlay" : ""));
        // Each row gets a harness of its own, so no window or layout state carries over from the
        // width before.
        UiHarness ui(true, ImVec2(c.display_width, 980));
        AppState& app = ui.start();
        app.show_help = false;
        if (c.overlay) {
            // The flag alone does not change the layout. The session also needs a reference path,
            // as OverlayWithoutReferencesKeepsTheReferenceColumn shows.
            app.canvas_reference_overlay_enabled = true;
            ReferenceSessionTestHook::set_paths(app.session, {"a.jpg"});
        }
        ui.frames(3);
        EXPECT_FLOAT_EQ(child_size("##reference_column").x, c.reference);
        EXPECT_FLOAT_EQ(child_size("##canvas_column").x, c.canvas);
        EXPECT_FLOAT_EQ(child_size("##tool_column").x, c.tool);
        const UiProbe::Item* canvas = ui.find("canvas");
        ASSERT_TRUE(canvas);
        // The page keeps its 3:4 shape at every column width. The small tolerance allows for float
        // rounding in the rectangle.
        EXPECT_NEAR((canvas->max.y - canvas->min.y) / (canvas->max.x - canvas->min.x), 4.0f / 3.0f, 1e-3f);
    }
}

// The other half of the overlay condition: the flag is on but the session has no paths, so the
// reference column must stay.
TEST(MainBodyRow, OverlayWithoutReferencesKeepsTheReferenceColumn) {
    UiHarness ui;
    AppState& app = ui.start();
    app.canvas_reference_overlay_enabled = true;
    ui.frames(2);
    EXPECT_FALSE(overlay_layout(app));
    EXPECT_TRUE(child_shown("##reference_column"));
}

// Calls caption_text on a bare AppState, with no window or frame. fakes is declared before app and
// so is destroyed after it, which keeps the source of the services alive as long as their user.
class Caption : public ::testing::Test {
protected:
    void SetUp() override { app.services = fakes.services(); }
    // Fills the session with n entries in natural order, all with the same path, because the
    // caption needs only the count and the position. The position counts from zero: order(10, 2)
    // reads as 3/10.
    void order(std::size_t n, std::uint64_t position) {
        std::vector<std::uint64_t> in_order(n);
        for (std::size_t i = 0; i < n; ++i) in_order[i] = i;
        testing::set_session(app.session, std::vector<std::filesystem::path>(n, "ref.jpg"), std::move(in_order),
                             position);
    }
    testing::FakeServices fakes;
    AppState app;
};

TEST_F(Caption, PhaseSecondsAndCount) {
    EXPECT_EQ(caption_text(app), "Drawing 30.0s   1/0") << "nothing loaded, timer stopped";

    order(10, 2);
    // 2340 ms left in the interval reads as 2.3s, with one decimal.
    testing::run_interval(app.timer, app.now(), 2340ms);
    EXPECT_EQ(caption_text(app), "Interval 2.3s   3/10");

    order(10, 0);
    app.pose_duration_secs = 60;
    testing::pause_pose(app.timer, app.now(), 12500ms);
    EXPECT_EQ(caption_text(app), "Drawing 60.0s   1/10") << "paused: the pose duration, not the time left";

    // The deadline lies one second in the past, so the time left is negative and must not reach
    // the text.
    testing::run_pose(app.timer, app.now(), -1000ms);
    EXPECT_EQ(caption_text(app), "Drawing 0.0s   1/10") << "a passed deadline shows zero";

    // While the timer is stopped, the caption names the phase the next start begins with: Drawing
    // after a 0 here, Interval after the 3 below. The seconds are the pose duration in both cases,
    // hence "Interval 60.0s" at the end.
    app.timer.stop(app.now(), 0);
    app.reference_unlimited = true;
    EXPECT_EQ(caption_text(app), "Drawing 60.0s   1/unlimited");
    app.language = Language::Japanese;
    EXPECT_EQ(caption_text(app), "描画 60.0s   1/無制限");
    app.timer.stop(app.now(), 3); // the next start begins with an interval
    EXPECT_EQ(caption_text(app), "インターバル 60.0s   1/無制限");
}

// At the end the position gives way to the total: position 4 of 10 reads 10/10, not 5/10. An
// unlimited session has no total to show, so there it is the number reached, 4 + 1 = 5.
TEST_F(Caption, EndOfTheSession) {
    order(10, 4);
    testing::finish_session(app.timer, app.now());
    EXPECT_EQ(caption_text(app), "End  10/10");
    app.language = Language::Japanese;
    EXPECT_EQ(caption_text(app), "End  10/10") << "English in both languages";
    app.reference_unlimited = true;
    EXPECT_EQ(caption_text(app), "End  5");
}

TEST_F(Caption, BusyWhileConvertingOrWaiting) {
    order(10, 0);
    testing::finish_session(app.timer, app.now());
    // The test keeps both sending ends, so the build stays running until the test itself sends a
    // result.
    auto [sender, receiver] = make_channel<SmallBuildResult>();
    auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
    app.session.start_build(10, std::move(receiver), std::move(progress_rx));
    EXPECT_EQ(caption_text(app), "Converting...") << "whatever the timer state";
    app.language = Language::Japanese;
    EXPECT_EQ(caption_text(app), "変換中…");
    app.language = Language::English;

    // The build ended; its progress shows until its list is ready.
    app.timer.wait_for_build();
    // The progress goes out before the result, so it is already there when poll_build takes the
    // result. That leaves the state wanted here: no build running, but progress still to show.
    progress_tx.send({"a.jpg", 10, 10});
    sender.send(SmallBuildResult(std::filesystem::path("refs")));
    ASSERT_TRUE(app.session.poll_build("").result);
    ASSERT_FALSE(app.session.build_running());
    EXPECT_EQ(caption_text(app), "Converting...");
    (void)app.session.list_ready("refs", std::vector<std::filesystem::path>(10, "ref.jpg"), OrderRules{});
    EXPECT_EQ(caption_text(app), "Converting...") << "no Small copy to load from";
    // With the wait over, the pending load started below is the only reason left for the busy
    // text. Forgetting that load brings back the end caption, as the timer has been at the end
    // since the top of the test.
    app.timer.stop_waiting();

    testing::HeldLoads held;
    held.start_load(app.shown_reference, "ref.jpg|1024");
    EXPECT_EQ(caption_text(app), "Converting...") << "a load of the current reference is pending";
    app.shown_reference.forget_pending();
    EXPECT_EQ(caption_text(app), "End  10/10");
}

TEST(FrameStrip, OneButtonPerFrameAndAClickMovesTheFrame) {
    UiHarness ui;
    AppState& app = ui.start();
    app.show_help = false;
    // Frames far from the current one are never composed, so they can go without pixels here.
    for (int i = 1; i < 200; ++i) {
        // The app starts with one frame, so this makes 200 with labels 1 to 200. The first few get
        // real pixels because the test later selects among them.
        if (i <= 3)
            app.frames.push_back(new_bitmap_frame(i + 1));
        else
            app.frames.push_back(BitmapFrame{std::to_string(i + 1), {}, std::nullopt, std::nullopt});
        // frame_textures runs parallel to frames, one slot for each frame, so the two are always
        // grown and cut together here.
        app.frame_textures.push_back(FrameTextureSlot{});
    }
    ui.frames(2);
    ImGuiWindow* strip = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::strstr(w->Name, "##frame_strip")) strip = w;
    ASSERT_TRUE(strip);
    ASSERT_GT(strip->ScrollMax.x, 0.0f) << "200 buttons are wider than the strip";

    // Scrolled from one end to the other, the strip shows every button once, in order, each as wide as
    // its label and one item spacing after the one before; the last one ends where the scrolling does.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float padding = 2.0f * ImGui::GetStyle().FramePadding.x;
    std::map<int, float> content_left; // label -> left edge in the row's own coordinates
    // Steps of half the strip's width make neighbouring views overlap, so no button is skipped and
    // many are seen twice. The min clamps the last step to ScrollMax, which gives one pass exactly
    // at the end before the break.
    for (float scroll = 0.0f;; scroll = std::min(scroll + strip->Size.x * 0.5f, strip->ScrollMax.x)) {
        // This only sets a target; ImGui applies it when the window begins again, so the frame
        // must run before anything is measured.
        ImGui::SetScrollX(strip, scroll);
        ui.frame();
        int made = 0;
        for (const UiProbe::Item& item : ui.last_probe_.items) {
            if (!item.in_window("##frame_strip")) continue;
            ++made;
            const int number = std::stoi(item.label);
            // The toolkit hands each selectable half the item spacing on either side.
            EXPECT_NEAR(item.max.x - item.min.x, ImGui::CalcTextSize(item.label.c_str()).x + padding + spacing, 0.01f);
            // Adding the scroll turns a screen position into one that does not depend on it: a
            // button at 300 with scroll 100 and at 50 with scroll 350 is at 400 both times.
            const float left = item.min.x + strip->Scroll.x;
            // emplace keeps an entry that is already there, so a button seen again is compared
            // with its first position.
            auto [at, added] = content_left.emplace(number, left);
            if (!added) {
                EXPECT_NEAR(at->second, left, 0.01f) << number << " keeps its place";
            }
        }
        EXPECT_LT(made, 100) << "only the buttons in view (and their neighbours) are made";
        if (scroll >= strip->ScrollMax.x) break;
    }
    // The keys are distinct whole numbers, so 200 of them from 1 to 200 leave no gap.
    ASSERT_EQ(content_left.size(), 200u);
    EXPECT_EQ(content_left.begin()->first, 1);
    EXPECT_EQ(content_left.rbegin()->first, 200);
    for (auto it = std::next(content_left.begin()); it != content_left.end(); ++it) {
        auto before = std::prev(it);
        // The width comes from the label before, as labels of one, two and three digits differ in
        // width. Each left edge is shifted by the same half spacing, which cancels out in the
        // difference.
        const float width = ImGui::CalcTextSize(std::to_string(before->first).c_str()).x + padding;
        EXPECT_NEAR(it->second, before->second + width + spacing, 0.01f) << it->first;
    }
    const UiProbe::Item* last = ui.find("##frame_strip", "200");
    ASSERT_TRUE(last);
    // The item's rectangle reaches half a spacing beyond the button, so that half is taken off to
    // get the visible edge.
    EXPECT_NEAR(last->max.x - spacing * 0.5f, strip->InnerRect.Max.x, 0.5f) << "scrolled to the end, the last button ends the row";

    // Only buttons near the view are made, so the strip must be back at its start before button 1
    // can be clicked.
    ImGui::SetScrollX(strip, 0.0f);
    ui.frame();
    ui.click("1");
    EXPECT_EQ(app.current_frame, 0u);
    app.frames.resize(3);
    app.frame_textures.resize(3);
    ui.frame();
    // A marker text: if the click wrote any status, the marker would be gone.
    app.status_message = "unchanged";
    ui.click("3");
    EXPECT_EQ(app.current_frame, 2u);
    EXPECT_EQ(app.status_message, "unchanged");
    ui.frame();
    EXPECT_TRUE(app.frame_textures[2].texture) << "the texture refresh follows on the next frame";
}

// Reads back what the canvas column painted from ImGui's draw data, which describes the last
// finished frame. A test therefore changes the state, runs a frame and only then looks.
class CanvasPainting : public ::testing::Test {
protected:
    void SetUp() override {
        ui.fakes.textures.next_id = 100;
        app = &ui.start();
        app->show_help = false;
        ui.frame();
    }
    // The list belongs to ImGui and is filled anew each frame, so it is fetched again for each
    // check. It is null when the column drew nothing.
    const ImDrawList* canvas_list() const {
        ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            if (std::strstr(data->CmdLists[i]->_OwnerName, "##canvas_column")) return data->CmdLists[i];
        return nullptr;
    }
    // Frame indices of the textures drawn on the canvas, in order, with the tint of each.
    std::vector<std::pair<int, ImU32>> textures_drawn() const {
        std::vector<std::pair<int, ImU32>> drawn;
        const ImDrawList* list = canvas_list();
        if (!list) return drawn;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // The draw command carries the texture id as a pointer-sized handle; as an integer it
            // is the key in the fake store. Commands with an id not in the store are skipped.
            auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            auto it = ui.fakes.textures.live.find(id);
            if (it == ui.fakes.textures.live.end() || cmd.ElemCount == 0) continue;
            // "bitmap-frame-3" gives 3. The name must have this prefix, as stoi throws when no
            // number follows.
            int frame = std::stoi(it->second.name.substr(std::string("bitmap-frame-").size()));
            // An image's tint is stored in its vertices, so the first vertex of the command is
            // enough. Its index counts from the command's VtxOffset. Each frame has its own
            // texture, so two frames do not share one command.
            ImU32 tint = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset]].col;
            drawn.emplace_back(frame, tint);
        }
        return drawn;
    }
    // Looks for the exact colour, alpha included, on any vertex of the column. It tells that
    // something was painted so, not what or where.
    bool colour_painted(ImU32 colour) const {
        const ImDrawList* list = canvas_list();
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == colour) return true;
        return false;
    }
    UiHarness ui;
    AppState* app = nullptr;
};

TEST_F(CanvasPainting, OnionSkinBeforeThenAfterThenTheCurrentFrame) {
    // Six more make seven frames, so frame 3 has three on each side.
    for (int i = 0; i < 6; ++i) add_frame(*app);
    app->current_frame = 3;
    ui.frames(2);
    EXPECT_EQ(textures_drawn(), (std::vector<std::pair<int, ImU32>>{{3, IM_COL32_WHITE}}));

    app->onion_skin_enabled = true;
    ui.frame();
    // The nearest frame comes first on each side and the alpha falls from 90 to 60 to 40 with
    // distance. The current frame is drawn last and untinted, so it lies on top.
    const std::vector<std::pair<int, ImU32>> full{
        {2, IM_COL32(50, 120, 255, 90)},  {1, IM_COL32(80, 170, 255, 60)}, {0, IM_COL32(140, 210, 255, 40)},
        {4, IM_COL32(255, 90, 90, 90)},   {5, IM_COL32(255, 150, 80, 60)}, {6, IM_COL32(255, 210, 120, 40)},
        {3, IM_COL32_WHITE}};
    EXPECT_EQ(textures_drawn(), full);

    // Lightweight mode while a stroke is in progress: one frame on each side.
    app->lightweight_mode = true;
    // The button is held so that the stroke set below stays in progress; a release would end it,
    // as PreviewsAndRingsInTheirColours shows.
    ui.set_mouse(ImVec2(-500, -500), true);
    app->current_stroke = std::vector<StrokePoint>{{0.5f, 0.5f, 0.01f, false}};
    ui.frame();
    EXPECT_EQ(textures_drawn(),
              (std::vector<std::pair<int, ImU32>>{{2, IM_COL32(50, 120, 255, 90)}, {4, IM_COL32(255, 90, 90, 90)}, {3, IM_COL32_WHITE}}));

    // The first frame has only frames after it.
    app->current_stroke.reset();
    app->lightweight_mode = false;
    app->current_frame = 0;
    ui.set_mouse(ImVec2(-500, -500), false);
    ui.frames(2);
    EXPECT_EQ(textures_drawn(), (std::vector<std::pair<int, ImU32>>{{1, IM_COL32(255, 90, 90, 90)},
                                                                    {2, IM_COL32(255, 150, 80, 60)},
                                                                    {3, IM_COL32(255, 210, 120, 40)},
                                                                    {0, IM_COL32_WHITE}}));
}

TEST_F(CanvasPainting, PageBorderFollowsTheTheme) {
    app->theme_mode = ThemeMode::Dark;
    ui.frame();
    EXPECT_TRUE(colour_painted(IM_COL32(255, 255, 255, 255)));
    EXPECT_TRUE(colour_painted(IM_COL32(90, 90, 90, 255)));
    app->theme_mode = ThemeMode::Light;
    ui.frame();
    EXPECT_TRUE(colour_painted(IM_COL32(160, 160, 160, 255)));
    // The grey of the dark border must be gone, which shows that it is not painted by something
    // common to both themes.
    EXPECT_FALSE(colour_painted(IM_COL32(90, 90, 90, 255)));
}

// The veil needs both the overlay layout and a running interval. The caption box needs only the
// layout, so it stays when the pause takes the veil away.
TEST_F(CanvasPainting, IntervalVeilOnlyWithTheOverlayLayout) {
    const ImU32 veil = IM_COL32(0, 0, 0, 180);
    const ImU32 caption_box = IM_COL32(18, 18, 18, 180);
    testing::run_interval(app->timer, app->now(), 3s);
    ui.frame();
    EXPECT_FALSE(colour_painted(veil));
    EXPECT_FALSE(colour_painted(caption_box));
    app->canvas_reference_overlay_enabled = true;
    ReferenceSessionTestHook::set_paths(app->session, {"a.jpg"});
    ui.frame();
    EXPECT_TRUE(colour_painted(veil));
    EXPECT_TRUE(colour_painted(caption_box));
    app->timer.pause(app->now());
    ui.frame();
    EXPECT_FALSE(colour_painted(veil));
    EXPECT_TRUE(colour_painted(caption_box));
}

TEST_F(CanvasPainting, PreviewsAndRingsInTheirColours) {
    const UiProbe::Item* item = ui.find("canvas");
    ASSERT_TRUE(item);
    const ImVec2 centre((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    app->active_ink_color = InkColor::Blue;
    app->current_stroke = std::vector<StrokePoint>{{0.4f, 0.4f, 0.01f, false}, {0.5f, 0.5f, 0.01f, false}, {0.6f, 0.4f, 0.01f, false}};
    ui.set_mouse(centre, true);
    ui.frame();
    EXPECT_TRUE(colour_painted(IM_COL32(55, 110, 220, 255))) << "stroke preview in the ink colour";
    // Letting go of the button, even outside the canvas, ends the stroke, so its blue cannot be
    // mistaken for the size ring's later on.
    ui.set_mouse(ImVec2(-500, -500), false);
    ui.frame();
    EXPECT_FALSE(app->current_stroke);

    app->lasso_points = std::vector<StrokePoint>{{0.4f, 0.4f, 0.0f, false}, {0.5f, 0.5f, 0.0f, false}};
    ui.set_mouse(ImVec2(-500, -500), true);
    ui.frame();
    EXPECT_TRUE(colour_painted(IM_COL32(40, 40, 40, 255)));
    EXPECT_TRUE(colour_painted(IM_COL32(40, 40, 40, 140)));
    app->lasso_points.reset();

    app->current_tool = Tool::Eraser;
    app->erase_active = true;
    ui.set_mouse(centre, true);
    ui.frame();
    EXPECT_TRUE(colour_painted(IM_COL32(220, 40, 40, 255))) << "eraser ring under the pointer";
    // The eraser state is cleared first, so that the next frame draws the size ring for the pen in
    // its ink colour.
    app->erase_active = false;
    app->current_tool = Tool::Pen;

    app->resize_mode = 0;
    ui.frame();
    EXPECT_TRUE(colour_painted(IM_COL32(55, 110, 220, 255))) << "size ring in the ink colour";
    EXPECT_TRUE(colour_painted(IM_COL32(20, 20, 20, 220))) << "size label box";
    app->resize_mode = 2;

    app->scrub_active = true;
    ui.set_mouse(ImVec2(-500, -500), true);
    FrameInput space;
    space.held[static_cast<std::size_t>(Key::Space)] = true;
    ui.frame(space);
    // The alpha of 210 tells this label from the size label's box, which has the same grey with
    // 220.
    EXPECT_TRUE(colour_painted(IM_COL32(20, 20, 20, 210))) << "the scrub label shows wherever the pointer is";
}

} // namespace
} // namespace tindrel
