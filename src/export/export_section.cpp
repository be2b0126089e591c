/*
 * Draws the export controls and carries a click through to its outcome. A button leads to
 * run_export or update_sheet_preview, which copies the frames and hands them to an ExportTask kept
 * in app.export_task. From then on poll_export_job has to run regularly: it moves progress into
 * app.status_message and, once the outcome arrives, reports it and clears the pointer. That
 * pointer is the shared state here: while it is set, both actions return at once and the buttons
 * are disabled.
 */
#include "export/export_section.h"

#include <algorithm>
#include <new>
#include <string>

#include <imgui.h>

#include "export/export_task.h"
#include "export/names.h"
#include "platform/numeric.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "reference/small_copies.h"
#include "shell/app_state.h"
#include "shell/theme.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

// How often the window looks at a running export's progress.
constexpr Millis kProgressRepaint{50};

std::string outcome(const char* label, const std::string& detail) { return std::string(label) + ": " + detail; }

// A preview gets a fixed sentence because its thread reports no steps in between; an export shows
// its counts, such as "3 / 12".
std::string progress_text(const AppState& app, const ExportTask& task) {
    if (task.kind() == ExportTask::Kind::Preview)
        return tr(app.language, "Composing the sprite sheet preview...", "シートプレビューを作成中...");
    std::string count = std::to_string(task.done()) + " / " + std::to_string(task.total());
    return fill_placeholder(tr(app.language, "Exporting... {}", "出力中... {}"), count);
}

// Common end of run_export and update_sheet_preview. On failure app.export_task is left untouched,
// so the buttons stay usable. On success the first redraw is requested here; after that
// poll_export_job keeps asking for the next one.
void start_task(AppState& app, Result<std::unique_ptr<ExportTask>> task, const char* failed_en, const char* failed_ja) {
    if (!task) {
        app.status_message = outcome(tr(app.language, failed_en, failed_ja), task.error());
        return;
    }
    app.export_task = std::move(*task);
    app.status_message = progress_text(app, *app.export_task);
    app.request_redraw(kProgressRepaint);
}

// The frames as they are now, for the background thread; the drawing goes on meanwhile. The layers' bytes
// are shared with the copy, not copied (see LayerPixels).
Result<std::vector<BitmapFrame>> snapshot_frames(const AppState& app) {
    // Even with shared layer bytes the vector itself has to be allocated, so running out of memory
    // becomes an error the caller can show instead of an exception passing through the window's
    // loop.
    try {
        return app.frames;
    } catch (const std::bad_alloc&) {
        return Error{"Not enough memory for the export"};
    }
}

} // namespace

void run_export(AppState& app) {
    if (app.export_task) return; // one at a time; the buttons are greyed meanwhile
    const std::string base = sanitize_export_name(app.export_base_name);
    // The GIF rate is the playback rate rounded to a whole number and held within 4 to 24: 2
    // becomes 4, 12 stays 12 and 30 becomes 24.
    const std::uint32_t rate = std::clamp<std::uint32_t>(round_saturate<std::uint32_t>(app.playback_fps), 4, 24);
    const fs::path start = "exports";

    ExportJob job;
    job.format = app.export_format;
    // The answer has two levels: the outer one fails when no dialog could be shown, the inner one
    // is empty when the user dismissed it. Both are checked below before the path is read, so the
    // double dereference is valid there.
    PathAnswer answer{std::nullopt};
    switch (app.export_format) {
    case ExportFormat::JpgSequence:
        answer = app.services.dialogs->pick_folder(std::string("Choose folder for JPG sequence"), start);
        job.scale_percent = app.export_jpg_scale_percent;
        break;
    case ExportFormat::Gif:
        answer = app.services.dialogs->save_file(start, base + ".gif");
        job.scale_percent = app.export_gif_scale_percent;
        job.gif_rate = rate;
        break;
    case ExportFormat::JpgSpriteSheet:
        answer = app.services.dialogs->save_file(start, base + "_sheet.jpg");
        job.scale_percent = 100;
        job.sheet_mode = app.export_sheet_mode;
        job.sheet_width = app.export_sheet_width_px;
        job.resize_basis = app.export_sheet_resize_basis;
        break;
    }
    // No dialog could be shown at all: that is a failure, not a cancel.
    if (!answer) {
        app.status_message = outcome(tr(app.language, "Export failed", "出力失敗"), answer.error());
        return;
    }
    if (!*answer) {
        app.status_message = tr(app.language, "Export canceled.", "出力をキャンセルしました。");
        return;
    }
    // A JPG sequence goes into a subfolder named after the export inside the chosen folder; for
    // the other formats the answer already is the output file.
    job.path = app.export_format == ExportFormat::JpgSequence ? **answer / path_from_utf8(base) : **answer;
    // Taken after the dialog has closed and the path is known, so a cancelled export never makes a
    // copy.
    Result<std::vector<BitmapFrame>> frames = snapshot_frames(app);
    if (!frames) {
        app.status_message = outcome(tr(app.language, "Export failed", "出力失敗"), frames.error());
        return;
    }
    // Both the frames and the job are moved into the task and must not be used here afterwards.
    // job.frames is still null at this point; the task's thread points it at its own vector.
    start_task(app, ExportTask::start_export(std::move(*frames), std::move(job)), "Export failed", "出力失敗");
}

// Works without a dialog or an ExportJob: the three sheet settings are passed by value, so
// changing them in the panel while the preview is being composed affects only the next one.
void update_sheet_preview(AppState& app) {
    if (app.export_task) return;
    Result<std::vector<BitmapFrame>> frames = snapshot_frames(app);
    if (!frames) {
        app.status_message = outcome(tr(app.language, "Preview failed", "プレビュー失敗"), frames.error());
        return;
    }
    start_task(app,
               ExportTask::start_preview(std::move(*frames), app.export_sheet_mode, app.export_sheet_width_px,
                                         app.export_sheet_resize_basis),
               "Preview failed", "プレビュー失敗");
}

void poll_export_job(AppState& app) {
    if (!app.export_task) return;
    ExportTask& task = *app.export_task;
    // Remembered before poll() because poll() overwrites the count; comparing the two afterwards
    // rebuilds the status text only when the number has moved.
    const std::uint64_t shown = task.done();
    std::optional<ExportTaskMessage> last = task.poll();
    if (!last) {
        if (task.done() != shown) app.status_message = progress_text(app, task);
        // Asked for even when nothing has changed. Without it an idle window might not paint
        // again, and the outcome would stay unread in the channel.
        app.request_redraw(kProgressRepaint);
        return;
    }
    if (last->exported) {
        const Result<fs::path>& result = *last->exported;
        app.status_message = result ? outcome(tr(app.language, "Exported", "出力完了"), path_text_lossy(*result))
                                    : outcome(tr(app.language, "Export failed", "出力失敗"), result.error());
        // A close that waited for this export doesn't take the failure away with the window.
        if (!result) app.close_after_export = false;
    } else if (last->preview) {
        Result<RgbaImage>& sheet = *last->preview;
        // The composed image can itself be an error, so it is turned into the same Status that
        // showing the texture gives. One branch below then handles both failures, and the preview
        // window opens only when the texture is really there.
        const Status shown =
            sheet ? app.sheet_preview.show(*app.services.textures, std::move(*sheet)) : Status(Error{sheet.error()});
        if (shown) {
            app.show_sheet_preview = true;
            app.status_message = tr(app.language, "Updated sprite sheet preview.", "シートプレビューを更新しました。");
        } else {
            app.status_message = outcome(tr(app.language, "Preview failed", "プレビュー失敗"), shown.error());
        }
    }
    // Destroying the task joins its thread. The outcome is the last thing that thread sends, so
    // the wait is short. The reference task is dangling from here on, and the cleared pointer
    // enables the buttons again.
    app.export_task.reset();
}

namespace {

// Puts the next radio button on the same line, or on the next one when wrapping and it wouldn't fit.
void next_in_row(const char* label, bool wrap) {
    // Right edge of the content area in screen coordinates, to match GetCursorScreenPos below.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Has to come before the measurement: it moves the cursor to where the button would start.
    // NewLine then undoes that when the button doesn't fit. With the cursor at 180, a 30 wide
    // label, a 20 high frame and a spacing of 4, the button ends at 234; if the right edge is 230,
    // it wraps.
    ImGui::SameLine();
    if (!wrap) return;
    // Width of a radio button: the label without any hidden "##" part, the round mark, which is as
    // wide as a frame is high, and the gap between them.
    const float needed =
        ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    if (ImGui::GetCursorScreenPos().x + needed > right) ImGui::NewLine();
}

// Radio buttons for the values 0 and 1 of a one-byte choice.
template <class Enum>
void choice_pair_row(Enum& field, const char* first, const char* second, bool wrap) {
    // The casts tie the order of the labels to the enum: the first label must describe the value 0
    // and the second the value 1.
    const Enum values[2] = {static_cast<Enum>(0), static_cast<Enum>(1)};
    const char* labels[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (i > 0) next_in_row(labels[i], wrap);
        if (ui::radio_button(labels[i], field == values[i]) && field != values[i]) field = values[i];
    }
}

// "Scale" and the four percentages, wrapping where the column is too narrow for them; the id keeps the
// two rows' buttons apart.
void scale_row(AppState& app, std::uint32_t& field, const char* id) {
    // Both scale rows use the same labels, and ImGui tells widgets apart by label and ID stack.
    // Without this scope "50%" of the GIF row and of the JPG row would be the same widget. PopID
    // below must stay paired with it.
    ImGui::PushID(id);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr(app.language, "Scale", "縮尺"));
    // A stored percentage outside these four is kept as it is; the row then simply shows no button
    // selected.
    const std::pair<const char*, std::uint32_t> choices[] = {{"100%", 100}, {"50%", 50}, {"25%", 25}, {"10%", 10}};
    for (const auto& [label, value] : choices) {
        next_in_row(label, true);
        if (ui::radio_button(label, field == value) && field != value) field = value;
    }
    ImGui::PopID();
}

void gap_separator() {
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
}

// Byte channels become ImGui's 0 to 1 range, fully opaque: 204 gives 0.8.
ImVec4 colour(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

} // namespace

void export_section(AppState& app) {
    const Language lang = app.language;
    const bool dark = resolve_dark_mode(app.theme_mode, *app.services.environment);
    // Read once for the whole pass. A click that starts a task leaves this false until the next
    // frame, so the disabled state and the progress bar stay consistent within one pass.
    const bool busy = static_cast<bool>(app.export_task);

    ImGui::TextColored(dark ? colour(255, 204, 92) : colour(176, 96, 0), "%s", tr(lang, "Export", "出力"));

    const std::string fps = std::to_string(round_saturate<std::uint32_t>(app.playback_fps));
    const std::string uses = fill_placeholder(tr(lang, "Uses playback FPS: {}", "再生FPSを使用: {}"), fps);
    // Filled in two steps: at 12 frames per second the inner text "Uses playback FPS: 12" is put
    // into the outer one, giving "GIF (Uses playback FPS: 12)".
    ImGui::TextUnformatted(fill_placeholder("GIF ({})", uses).c_str());
    scale_row(app, app.export_gif_scale_percent, "gif_scale");
    ImGui::BeginDisabled(busy);
    if (ui::button(tr(lang, "Export GIF", "GIF出力"))) {
        // Set before the call because run_export takes the format from the state, not from an
        // argument. The other two export buttons follow the same order.
        app.export_format = ExportFormat::Gif;
        run_export(app);
    }
    ImGui::EndDisabled();

    gap_separator();
    ImGui::TextUnformatted("JPG");
    scale_row(app, app.export_jpg_scale_percent, "jpg_scale");
    ImGui::BeginDisabled(busy);
    if (ui::button(tr(lang, "Export JPG", "JPG出力"))) {
        app.export_format = ExportFormat::JpgSequence;
        run_export(app);
    }
    ImGui::EndDisabled();

    gap_separator();
    ImGui::TextUnformatted(tr(lang, "Sprite Sheet", "シート出力"));
    choice_pair_row(app.export_sheet_mode, tr(lang, "Auto Landscape", "Auto横向き"), tr(lang, "Auto Portrait", "Auto縦向き"),
                    true);
    ImGui::TextUnformatted(tr(lang, "Final Resize Basis", "最終リサイズ基準"));
    choice_pair_row(app.export_sheet_resize_basis, tr(lang, "Width", "幅"), tr(lang, "Height", "高さ"), false);
    // Capped before the cast so the slider starts within its range. A larger stored width is shown
    // as 2000 but not overwritten until the slider is moved.
    int width = static_cast<int>(std::min<std::uint32_t>(app.export_sheet_width_px, 2000));
    if (ui::slider_int(tr(lang, "Sheet Width", "シート幅"), &width, 256, 2000))
        app.export_sheet_width_px = static_cast<std::uint32_t>(std::clamp(width, 256, 2000));
    ImGui::BeginDisabled(busy);
    if (ui::button(tr(lang, "Preview", "プレビュー"))) update_sheet_preview(app);
    ImGui::SameLine();
    if (ui::button(tr(lang, "Export", "書き出し"))) {
        app.export_format = ExportFormat::JpgSpriteSheet;
        run_export(app);
    }
    ImGui::EndDisabled();

    // The total is checked because it is the divisor below; with no frames it is 0. At 3 of 12
    // frames the bar stands at 0.25. Previews get no bar, since they report no intermediate
    // counts.
    if (busy && app.export_task->kind() == ExportTask::Kind::Export && app.export_task->total() > 0) {
        const ExportTask& task = *app.export_task;
        ImGui::ProgressBar(static_cast<float>(task.done()) / static_cast<float>(task.total()), ImVec2(-1.0f, 0.0f),
                           (std::to_string(task.done()) + " / " + std::to_string(task.total())).c_str());
    }
}

} // namespace tindrel
