// The Help, Shortcuts & Tips and Sprite Sheet Preview windows.
#include "shell/windows.h"

#include <algorithm>
#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/panels.h"
#include "shell/tr.h"
#include "shell/ui_probe.h"

namespace tindrel {

// Both lists must hold exactly 17 lines. A shorter one would still compile and leave null pointers
// at the end, from which hint_window_body would then build a std::string.
std::array<const char*, 17> help_lines(Language language) {
    if (language == Language::Japanese)
        return {
            "左の参照エリアをクリック: 参照フォルダを選択",
            "左ホイール: 参照画像ズーム",
            "左で右ドラッグ: 参照画像パン",
            "Flip: 参照画像を左右反転",
            "左ドラッグ: 描画",
            "Shift+ドラッグ または E+ドラッグ: 一時消しゴム",
            "B: ペン / E: 消し / Z: 塗り / X: 投縄塗 / F: 新規フレーム",
            "A / ←: 前フレーム / D / →: 次フレーム",
            "S: 再生・停止",
            "Enter: タイマー開始 / 一時停止 / 再開",
            "Space+ドラッグ: フレームスクラブ",
            "Ctrl+ドラッグ: ブラシサイズ変更",
            "Ctrl+Alt+ドラッグ: 現在ツールのサイズ変更",
            "タイマーはインターバルから開始",
            "参照画像を変換中はクロッキーを一時停止",
            "Interval中は描画できません",
            "Export JPG / GIF / SpriteSheet: 書き出し",
        };
    return {
        "Click the left reference area: choose a reference folder",
        "Wheel on the left panel: zoom reference image",
        "Right-drag on the left panel: pan reference image",
        "Flip: mirror the reference image",
        "Left drag: draw",
        "Shift+drag or E+drag: temporary eraser",
        "B: pen / E: erase / Z: fill / X: lasso fill / F: new frame",
        "A / Left: previous frame / D / Right: next frame",
        "S: play or pause",
        "Enter: start / pause / resume the timer",
        "Space+drag: scrub frames",
        "Ctrl+drag: change brush size",
        "Ctrl+Alt+drag: resize the active tool",
        "The timer begins from the interval phase",
        "Croquis pauses while reference conversion is running",
        "Drawing is disabled during Interval",
        "Export JPG / GIF / SpriteSheet: export output",
    };
}

// Tries the full width first and falls back to the full height when the image would be too tall.
// In an 800 x 600 region a 2000 x 1000 sheet has aspect 2 and becomes 800 x 400; a 1000 x 2000
// sheet would need 1600 points of height, so it becomes 300 x 600.
ImVec2 sheet_preview_image_size(ImVec2 available, float tex_width, float tex_height) {
    // A height of 0 counts as 1, which keeps the division defined.
    const float aspect = tex_width / std::max(tex_height, 1.0f);
    const float w = std::max(available.x, 320.0f);
    const float h = std::max(available.y, 240.0f);
    if (w / aspect <= h) return ImVec2(w, w / aspect);
    return ImVec2(h * aspect, h);
}

namespace {

// Wrapped at the window's edge; recorded so tests can read what the window says.
void label(const std::string& text) {
    ImGui::PushTextWrapPos(0.0f);
    // Unformatted, so a percent sign in the text is shown as it is and not read as a format.
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    probe_last_item(text.c_str());
}

// Help heading and hint, a separator, then the lines; numbered in the Tips window.
void hint_window_body(const char* heading, const char* hint, const std::array<const char*, 17>& lines,
                      bool numbered) {
    label(heading);
    label(hint);
    ImGui::Separator();
    // Numbers start at 1 although the index starts at 0.
    for (std::size_t i = 0; i < lines.size(); ++i)
        label(numbered ? std::to_string(i + 1) + ". " + lines[i] : std::string(lines[i]));
}

void sheet_preview_body(const TextureHandle* texture, const char* no_preview) {
    // A null texture means there is nothing to show yet. The pointer is only borrowed for this
    // call.
    if (!texture) {
        label(no_preview);
        return;
    }
    const ImVec2 size = sheet_preview_image_size(ImGui::GetContentRegionAvail(), static_cast<float>(texture->width()),
                                                 static_cast<float>(texture->height()));
    ImGui::Image(texture->imgui_id(), size);
    probe_last_item("sheet preview image");
}

} // namespace

namespace {
// ImGui derives a window's identity from the part starting at "###" alone, so "Help###help_window"
// and "ヘルプ###help_window" are the same window with two titles.
std::string window_title(const char* title, const char* id) { return std::string(title) + id; }
} // namespace

// Call once per frame, between ImGui's NewFrame and Render. Each window's close button clears the
// same flag that opened it, so a closed window is skipped from the next call on.
void show_windows(AppState& app) {
    const Language language = app.language;
    // Nothing here resets this, so it stays set after the window is closed.
    if (app.show_help) app.help_seen = true;

    if (app.show_help) {
        // Applies to the next Begin, so it has to come first. The size counts only while ImGui has
        // none remembered for the window, and a height of 0 fits the window to its content.
        ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(window_title(tr(language, "Help", "ヘルプ"), HELP_WINDOW_ID).c_str(), &app.show_help))
            hint_window_body(tr(language, "Tindrel basic controls", "Tindrel の基本操作"),
                             tr(language, "For pen pressure, Windows Ink compatible tablet settings are recommended.",
                                "筆圧を使う時は Windows Ink 対応タブレット設定をおすすめします。"),
                             help_lines(language), false);
        // End is due even when Begin returned false for a collapsed window, so it stands outside
        // the if.
        ImGui::End();
    }

    if (app.show_tips) {
        ImGui::SetNextWindowSize(ImVec2(460.0f, 0.0f), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(window_title(tr(language, "Shortcuts & Tips", "ショートカットと使い方"), TIPS_WINDOW_ID).c_str(),
                         &app.show_tips))
            hint_window_body(tr(language, "Useful shortcuts and quick usage tips",
                                "作業中に使えるショートカットと操作のコツ"),
                             tr(language, "If pressure is not detected, check Windows Ink in your tablet driver.",
                                "筆圧が入らない時はタブレットドライバで Windows Ink を確認してください。"),
                             help_lines(language), true);
        ImGui::End();
    }

    if (app.show_sheet_preview) {
        ImGui::SetNextWindowSize(ImVec2(720.0f, 820.0f), ImGuiCond_FirstUseEver);
        // The fitted image can be wider than the window, since its region counts as at least 320
        // points, hence the horizontal scrollbar.
        if (ImGui::Begin(window_title(tr(language, "Sprite Sheet Preview", "シートプレビュー"), SHEET_PREVIEW_WINDOW_ID).c_str(),
                         &app.show_sheet_preview, ImGuiWindowFlags_HorizontalScrollbar))
            sheet_preview_body(app.sheet_preview.texture() ? &*app.sheet_preview.texture() : nullptr,
                               tr(language, "No preview image yet.", "プレビュー画像がまだありません。"));
        ImGui::End();
    }
}

} // namespace tindrel
