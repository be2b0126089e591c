/*
 * Checks two helpers that place toolbar items, one filling lines from the left and one growing
 * leftwards from a given edge. Each test draws a single headless frame through in_window, collects
 * the rectangles ImGui reports while the body runs, and compares them once the frame has ended.
 * Expected positions come from the live style, so they hold for other paddings and spacings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/layout.h"
#include "support/imgui_context.h"

namespace tindrel {
namespace {

using testing::HeadlessImGui;

struct Rect {
    ImVec2 min, max;
};

// One frame with a borderless window of this width; the body lays out its items.
template <class Body>
void in_window(HeadlessImGui& imgui, float width, Body body) {
    imgui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 400));
    ImGui::Begin("##layout", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
}

// ImGui reports the item submitted last, so call this straight after the Dummy it measures.
Rect item() { return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }

TEST(WrapRow, ContinuesOnTheNextLineWhenFullAndDropsASeparatorAtTheBreak) {
    HeadlessImGui imgui;
    std::vector<Rect> items;
    float right = 0.0f;
    int lines = 0;
    in_window(imgui, 216, [&] {
        WrapRow row;
        right = row.right();
        const float widths[] = {60, 60, 60, 125, 300, 20};
        for (int i = 0; i < 6; ++i) {
            // With padding and spacing of 8, a line runs from x 8 to 208. Item 3 beside item 2
            // would span 76 to 201 and fit; a separator in front moves its end past 208.
            if (i == 1 || i == 3) row.separator();
            row.place(widths[i]);
            ImGui::Dummy(ImVec2(widths[i], ImGui::GetFrameHeight()));
            items.push_back(item());
        }
        lines = row.lines();
    });
    const ImGuiStyle& style = ImGui::GetStyle();
    const float left = style.WindowPadding.x;
    EXPECT_EQ(right, 216 - style.WindowPadding.x);
    // Line 1: 0, separator, 1. Item 2 no longer fits.
    EXPECT_EQ(items[1].min.x, items[0].max.x + 2 * style.ItemSpacing.x + VERTICAL_SEPARATOR_WIDTH);
    EXPECT_EQ(items[1].min.y, items[0].min.y);
    EXPECT_EQ(items[2].min.x, left);
    EXPECT_GT(items[2].min.y, items[0].max.y);
    // Item 3 would fit alone beside 2 but not with its separator in front: it starts line 3, bare.
    EXPECT_EQ(items[3].min.x, left);
    EXPECT_GT(items[3].min.y, items[2].max.y);
    // Wider than a line: a line of its own, running past the edge.
    EXPECT_EQ(items[4].min.x, left);
    EXPECT_EQ(items[5].min.x, left);
    EXPECT_EQ(lines, 5);
}

TEST(RightToLeft, FirstItemRightmostAndMeasureMatchesDraw) {
    HeadlessImGui imgui;
    std::vector<Rect> items;
    float measured = 0.0f;
    float drawn = 0.0f;
    in_window(imgui, 400, [&] {
        const auto body = [&](RightToLeft& group) {
            for (float width : {30.0f, 50.0f, 70.0f}) {
                // In the measuring pass place() answers false. The loop goes on instead of
                // stopping, so later widths still count.
                if (!group.place(width)) continue;
                ImGui::Dummy(ImVec2(width, 10));
                items.push_back(item());
            }
        };
        measured = RightToLeft::measure(body);
        EXPECT_TRUE(items.empty()) << "measuring submits nothing";
        drawn = RightToLeft::draw(300, body);
    });
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    EXPECT_EQ(measured, 150 + 2 * spacing);
    EXPECT_EQ(drawn, measured);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].max.x, 300);
    EXPECT_EQ(items[1].max.x, items[0].min.x - spacing);
    EXPECT_EQ(items[2].max.x, items[1].min.x - spacing);
    // With a spacing of 8 the group measures 166 and starts at x 134.
    EXPECT_EQ(items[2].min.x, 300 - measured);
    EXPECT_EQ(items[0].min.y, items[2].min.y) << "one line";
}

} // namespace
} // namespace tindrel
