#include "shell/central_body.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "drawing/canvas_paint.h"
#include "drawing/frames.h"
#include "drawing/tool_column.h"
#include "platform/text.h"
#include "reference/loading.h"
#include "reference/reference_view.h"
#include "shell/app_state.h"
#include "shell/panels.h"
#include "shell/settings_panel.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

bool overlay_layout(const AppState& app) {
    return app.canvas_reference_overlay_enabled && !app.session.reference_paths().empty();
}

std::string caption_text(const AppState& app) {
    const bool build_running = app.session.build_running();
    const bool busy = build_running || app.timer.waiting_for_reference() ||
                      (!app.session.reference_paths().empty() && !is_current_reference_shown(app) &&
                       app.shown_reference.pending_reference_key().has_value());
    if (busy) {
        if (app.session.converting()) return tr(app.language, "Converting...", "変換中…");
        if (current_reference_has_small_copy(app)) return tr(app.language, "Loading...", "読み込み中…");
        return tr(app.language, "Converting...", "変換中…");
    }
    const std::string position = std::to_string(app.session.reference_position() + 1);
    const std::string length = std::to_string(app.session.reference_order().size());
    if (app.timer.session_finished()) {
        if (app.reference_unlimited) return "End  " + position;
        return "End  " + length + "/" + length;
    }
    const char* phase = app.timer.timer_in_interval() ? tr(app.language, "Interval", "インターバル")
                                              : tr(app.language, "Drawing", "描画");
    // A stopped or paused timer shows the pose duration, not the time that was left.
    const float seconds = app.timer.timer_running() ? seconds_until(app.timer.timer_deadline(), app.now())
                                            : static_cast<float>(app.pose_duration_secs);
    const std::string count = app.reference_unlimited
                                  ? fill_placeholder(tr(app.language, "{}/unlimited", "{}/無制限"), position)
                                  : position + "/" + length;
    return std::string(phase) + " " + one_decimal(seconds) + "s   " + count;
}

ColumnWidths column_widths(float available_width, bool overlay) {
    const float f = std::max(available_width - TOOL_COLUMN_WIDTH - COLUMN_GAP, 480.0f);
    if (overlay) return ColumnWidths{0.0f, f};
    const float half = (f - COLUMN_GAP) / 2.0f;
    return ColumnWidths{half, half};
}

void main_body_row(AppState& app, std::string caption, bool show_reference_column, float reference_width,
                   float canvas_width, float available_height, float gap, bool overlay,
                   std::string canvas_caption) {
    const float height = std::max(available_height, 1.0f);
    constexpr ImGuiWindowFlags FIXED = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (show_reference_column) {
        ImGui::BeginChild("##reference_column", ImVec2(std::max(reference_width, 1.0f), height), false, FIXED);
        reference_column(std::move(caption), app, reference_width);
        ImGui::EndChild();
        ImGui::SameLine(0.0f, gap);
    }
    ImGui::BeginChild("##canvas_column", ImVec2(std::max(canvas_width, 1.0f), height), false, FIXED);
    canvas_column(app, overlay, canvas_caption);
    ImGui::EndChild();
    ImGui::SameLine(0.0f, gap);
    // The tool column takes what is left; in a window too narrow for it, it gets nothing.
    const float remaining = ImGui::GetContentRegionAvail().x;
    if (remaining >= 1.0f) {
        ImGui::BeginChild("##tool_column", ImVec2(remaining, height), false);
        // In a narrow window the page is wider than its column and runs on under this one: the column
        // covers it with the panel's own colour, so its labels don't stand white on white.
        ImVec4 cover = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        cover.w = 1.0f; // the panel's colour is slightly see-through, and the page must not show
        const ImVec2 top_left = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddRectFilled(
            top_left, ImVec2(top_left.x + ImGui::GetWindowWidth(), top_left.y + ImGui::GetWindowHeight()),
            ImGui::ColorConvertFloat4ToU32(cover));
        tool_column(app, settings_panel);
        ImGui::EndChild();
    }
}

void central_panel_body(AppState& app) {
    const bool overlay = overlay_layout(app);
    std::string caption = caption_text(app);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ColumnWidths widths = column_widths(available.x, overlay);
    std::string canvas_caption = caption;
    main_body_row(app, std::move(caption), !overlay, widths.reference, widths.canvas, available.y, COLUMN_GAP, overlay,
                  std::move(canvas_caption));
}

namespace {

// Where the strip's buttons lie, without making them: button i (labelled i + 1) is its label's width
// plus the frame padding wide, and buttons follow each other at the item spacing. With digits of one
// advance (most interface faces) every label of a length has one width, measured once, so any button's
// place is found in a step per digit count; otherwise each label is measured once per frame.
class StripLayout {
public:
    StripLayout(std::size_t count, float origin, float padding, float spacing)
        : count_(count), origin_(origin), padding_(padding), spacing_(spacing) {
        ImFont* font = ImGui::GetFont();
        const float zero = font->GetCharAdvance('0');
        for (char d = '1'; d <= '9'; ++d) even_digits_ = even_digits_ && font->GetCharAdvance(d) == zero;
        if (even_digits_) {
            for (std::size_t length = 1, first = 1; first <= count; ++length, first *= 10)
                length_widths_.push_back(ImGui::CalcTextSize(std::string(length, '0').c_str()).x + padding_);
        } else {
            lefts_.reserve(count);
            float x = origin;
            for (std::size_t i = 0; i < count; ++i) {
                lefts_.push_back(x);
                x += measured_width(i) + spacing;
            }
        }
    }

    float width(std::size_t i) const {
        if (!even_digits_) return measured_width(i);
        std::size_t length = 0;
        for (std::size_t n = i + 1; n > 0; n /= 10) ++length;
        return length_widths_[length - 1];
    }

    float left(std::size_t i) const {
        if (!even_digits_) return lefts_[i];
        float x = origin_;
        const std::size_t number = i + 1;
        std::size_t first = 1;
        for (float width : length_widths_) {
            const std::size_t last = first * 10 - 1;
            if (number <= last) return x + static_cast<float>(number - first) * (width + spacing_);
            x += static_cast<float>(last - first + 1) * (width + spacing_);
            first *= 10;
        }
        return x;
    }

    // The first button reaching past x, and the last one starting before it.
    std::size_t first_reaching(float x) const {
        std::size_t lo = 0, hi = count_;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (left(mid) + width(mid) >= x)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    std::size_t count_starting_by(float x) const {
        std::size_t lo = 0, hi = count_;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (left(mid) <= x)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    float measured_width(std::size_t i) const {
        return ImGui::CalcTextSize(std::to_string(i + 1).c_str()).x + padding_;
    }

    std::size_t count_;
    float origin_;
    float padding_;
    float spacing_;
    bool even_digits_ = true;
    std::vector<float> length_widths_;
    std::vector<float> lefts_;
};

} // namespace

void frame_strip(AppState& app) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row_height = ImGui::GetFrameHeight();
    const float free_height = ImGui::GetContentRegionAvail().y - row_height;
    if (free_height > 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + free_height * 0.5f);
    const std::size_t count = app.frames.size();
    if (count == 0) return;

    // Every button has its place in the row, but only those in view (and one on each side, for the
    // keyboard to step to) are made, so the strip costs the same with ten frames or ten thousand.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const StripLayout layout(count, origin.x, 2.0f * style.FramePadding.x, style.ItemSpacing.x);
    const std::size_t reaching = layout.first_reaching(ImGui::GetWindowDrawList()->GetClipRectMin().x);
    const std::size_t starting = layout.count_starting_by(ImGui::GetWindowDrawList()->GetClipRectMax().x);
    const std::size_t first = std::min(reaching, count - 1) > 0 ? std::min(reaching, count - 1) - 1 : 0;
    const std::size_t last = std::min(std::max(starting, first + 1), count - 1);

    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    for (std::size_t i = first; i <= last; ++i) {
        const std::string label = std::to_string(i + 1);
        if (i > first) ImGui::SameLine();
        ImGui::SetCursorScreenPos(ImVec2(layout.left(i), origin.y));
        ImGui::PushID(static_cast<int>(i));
        if (ui::selectable(label.c_str(), i == app.current_frame, 0, ImVec2(layout.width(i), row_height))) {
            // Jumping to another frame discards the stroke in progress unwritten.
            show_frame(app, i);
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    // The row's full width, so the scroll range covers every button.
    if (last + 1 < count) {
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(ImVec2(layout.left(count - 1) + layout.width(count - 1), origin.y));
        ImGui::Dummy(ImVec2(0.0f, row_height));
    }
}

} // namespace tindrel
