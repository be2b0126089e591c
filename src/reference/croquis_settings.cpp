#include "reference/croquis_settings.h"

#include <imgui.h>

#include "reference/library.h"
#include "reference/small_build.h"
#include "shell/app_state.h"
#include "shell/layout.h"
#include "shell/tr.h"
#include "shell/widgets.h"

namespace tindrel {

namespace {

// One radio button of a fixed choice: selected while the field holds its value; a click on it when it is
// not selected stores the value. Returns whether the field changed.
template <typename T>
bool choice(const char* label, T& field, T value) {
    if (ui::radio_button(label, field == value) && field != value) {
        field = value;
        return true;
    }
    return false;
}

// A row of preset radio buttons, wrapping to further lines unless told not to; the id keeps rows with
// equal labels ("10s") apart. Returns whether the field changed.
template <typename T, std::size_t N>
bool preset_row(const char* id, const std::array<Preset<T>, N>& presets, T& field, bool wrap = true) {
    ImGui::PushID(id);
    WrapRow row;
    bool changed = false;
    for (std::size_t i = 0; i < N; ++i) {
        const Preset<T>& preset = presets[i];
        if (wrap)
            row.place(radio_button_width(preset.label));
        else if (i)
            ImGui::SameLine();
        changed |= choice(preset.label, field, preset.value);
    }
    ImGui::PopID();
    return changed;
}

} // namespace

void croquis_settings(AppState& app, bool enabled, const char* sequential_label, const char* random_label,
                      const char* lightweight_label) {
    const Language lang = app.language;
    ImGui::BeginDisabled(!enabled);

    ImGui::TextUnformatted(tr(lang, "Order", "順番"));
    if (choice(sequential_label, app.reference_order_mode, ReferenceOrderMode::Sequential))
        build_reference_order(app);
    ImGui::SameLine();
    if (choice(random_label, app.reference_order_mode, ReferenceOrderMode::Random)) build_reference_order(app);

    spaced_separator(6.0f);
    if (ui::checkbox(lightweight_label, &app.lightweight_mode) && app.lightweight_mode &&
        app.reference_cache_max_dim > LIGHTWEIGHT_MAX_SMALL_SIZE) {
        app.reference_cache_max_dim = LIGHTWEIGHT_MAX_SMALL_SIZE;
        clear_shown_reference(app);
    }

    spaced_separator(6.0f);
    ImGui::TextUnformatted(tr(lang, "Pose", "ポーズ"));
    preset_row("pose", POSE_PRESETS_SECS, app.pose_duration_secs);

    spaced_separator(6.0f);
    ImGui::TextUnformatted(tr(lang, "Interval", "間隔"));
    preset_row("interval", INTERVAL_PRESETS_SECS, app.interval_duration_secs);

    spaced_separator(6.0f);
    ImGui::TextUnformatted(tr(lang, "Count", "枚数"));
    // The count always comes from the presets here: an unlimited order is only what the settings file
    // asked for before the first frame.
    app.reference_unlimited = false;
    if (preset_row("count", COUNT_PRESETS, app.reference_limit)) build_reference_order(app);

    spaced_separator(6.0f);
    ImGui::TextUnformatted(tr(lang, "Small image size", "Small画像サイズ"));
    // A new size reloads the current reference at that size; the Small folder itself stays as it is.
    if (preset_row("small_size", SMALL_SIZE_PRESETS, app.reference_cache_max_dim, false)) clear_shown_reference(app);

    vertical_gap(4.0f);
    if (ui::button(tr(lang, "Update Small", "Small更新"))) request_small_build(app, false);
    ImGui::SameLine();
    if (ui::button(tr(lang, "Rebuild Small", "Small再生成"))) request_small_build(app, true);

    ImGui::EndDisabled();
}

} // namespace tindrel
