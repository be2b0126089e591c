/*
 * Checks that the ui:: widget wrappers record what they draw into the current probe, and that
 * tests can find and click widgets through that record. The probe is reached through a global
 * pointer, which probe_frame sets for exactly one frame. The combo test feeds recorded positions
 * back as mouse input for later frames, and the last test does the same kind of click by label
 * through the full harness.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/ui_probe.h"
#include "shell/widgets.h"
#include "support/harness.h"
#include "support/imgui_context.h"

namespace tindrel {
namespace {

using testing::HeadlessImGui;

// Draws one frame of the given widgets into a probe and returns it.
template <class Draw>
UiProbe probe_frame(HeadlessImGui& imgui, Draw&& draw) {
    UiProbe probe;
    // Set before the widgets are drawn, as they record into whatever probe is current at that
    // moment.
    current_ui_probe() = &probe;
    imgui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(400, 400));
    ImGui::Begin("Tools##window");
    draw();
    ImGui::End();
    ImGui::Render();
    // The probe is a local, so the global pointer must be cleared before it goes out of scope.
    current_ui_probe() = nullptr;
    return probe;
}

TEST(Widgets, RecordThemselvesByWindowAndVisibleLabel) {
    HeadlessImGui imgui;
    bool flag = false;
    float value = 0.5f;
    UiProbe probe = probe_frame(imgui, [&] {
        ui::button("Start##timer");
        ImGui::BeginChild("##tool_column", ImVec2(200, 200));
        // Two suffix forms are used, "##" and "###"; both are hidden from the label, so each
        // button is recorded as "Start".
        ui::button("Start###tool_start");
        ui::checkbox("Onion skin", &flag);
        ImGui::BeginDisabled();
        ui::slider_float("Size", &value, 0.0f, 1.0f);
        ImGui::EndDisabled();
        ImGui::EndChild();
    });
    // Two buttons, a checkbox and a slider; beginning the child region adds no item of its own.
    ASSERT_EQ(probe.items.size(), 4u);
    EXPECT_EQ(probe.find_all("Start").size(), 2u) << "the id suffix is not part of the label";
    const UiProbe::Item* outer = probe.find("Start");
    const UiProbe::Item* inner = probe.find("##tool_column", "Start");
    ASSERT_TRUE(outer && inner);
    EXPECT_NE(outer, inner) << "the window tells the two apart";
    EXPECT_FALSE(outer->in_window("##tool_column"));
    EXPECT_TRUE(inner->in_window("Tools")) << "the top-level window counts by its visible name";
    EXPECT_TRUE(inner->in_window("Tools##window")) << "and by its whole name";
    // The window list runs from the innermost outwards, so the child comes first and Tools after
    // it.
    EXPECT_EQ(inner->windows.front(), "##tool_column") << "a child region is named as it was begun";
    EXPECT_LT(outer->min.y, inner->min.y);
    EXPECT_GT(inner->max.x, inner->min.x);
    EXPECT_TRUE(probe.find("Onion skin")->enabled);
    ASSERT_TRUE(probe.find("Size"));
    EXPECT_FALSE(probe.find("Size")->enabled) << "drawn in a disabled block";
    EXPECT_FALSE(probe.find("Nothing"));
    // The window matches but the label doesn't, and both are needed for a hit.
    EXPECT_FALSE(probe.find("Tools", "Nothing"));
}

TEST(Widgets, ComboRecordsItsHeaderOpenOrClosedAndItsEntriesWhileOpen) {
    HeadlessImGui imgui;
    const char* const items[] = {"Auto", "Dark", "Light"};
    // Starts on Dark, so that picking Light later changes the index from 1 to 2.
    int current = 1;
    auto draw = [&] { ui::combo("Theme", &current, items, 3); };
    UiProbe closed = probe_frame(imgui, draw);
    // This points into closed, which has to stay alive while the header's position is used below.
    const UiProbe::Item* header = closed.find("Theme");
    ASSERT_TRUE(header);
    EXPECT_FALSE(closed.find("Light"));

    // Click the header open: press in one frame, release in the next.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = header->centre();
    io.MouseDown[0] = true;
    probe_frame(imgui, draw);
    io.MouseDown[0] = false;
    probe_frame(imgui, draw);
    // The click took two frames whose probes are dropped; this further frame is drawn with the
    // list open, and its probe is the one examined.
    UiProbe open = probe_frame(imgui, draw);
    const UiProbe::Item* open_header = open.find("Theme");
    ASSERT_TRUE(open_header) << "the header of an open combo is still there";
    EXPECT_EQ(open_header->min.x, header->min.x);
    EXPECT_EQ(open_header->max.y, header->max.y);
    EXPECT_TRUE(open_header->in_window("Tools"));
    const UiProbe::Item* light = open.find("Light");
    ASSERT_TRUE(light) << "the open list's entries are recorded";

    // The entry is clicked like the header, with press and release in separate frames so that
    // ImGui sees both changes.
    io.MousePos = light->centre();
    io.MouseDown[0] = true;
    probe_frame(imgui, draw);
    io.MouseDown[0] = false;
    probe_frame(imgui, draw);
    EXPECT_EQ(current, 2);
}

TEST(Widgets, NoProbeNoRecord) {
    HeadlessImGui imgui;
    imgui.new_frame();
    ImGui::Begin("w");
    // No probe is current here, so the wrapper must skip recording without touching the null
    // pointer. False means not clicked.
    EXPECT_FALSE(ui::button("Go")) << "draws and answers without a probe";
    ImGui::End();
    ImGui::Render();
}

TEST(Widgets, LanguageChoiceClickedByLabelInBothLanguages) {
    testing::UiHarness ui;
    AppState& app = ui.start();
    // A click by label needs the widget to have been drawn, so frames run first.
    ui.frames(2);
    ASSERT_TRUE(ui.click("日本語"));
    ui.frame();
    EXPECT_EQ(app.language, Language::Japanese);
    // The choice keeps its label "English" while the interface is in Japanese, so the way back can
    // be found.
    ASSERT_TRUE(ui.click("English"));
    ui.frame();
    EXPECT_EQ(app.language, Language::English);
}

} // namespace
} // namespace tindrel
