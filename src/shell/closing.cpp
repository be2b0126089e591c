#include <cstdio>
#include <string>

#include "platform/text.h"
#include "settings/settings_file.h"
#include "shell/app_state.h"
#include "shell/shell.h"
#include "shell/tr.h"

namespace tindrel {

namespace {

// A sheet preview is dropped with the window; an export is what the user asked to keep.
bool export_running(const AppState& app) {
    return app.export_task && app.export_task->kind() == ExportTask::Kind::Export;
}

std::string export_count(const AppState& app) {
    return std::to_string(app.export_task->done()) + " / " + std::to_string(app.export_task->total());
}

// The end writes the settings that the 400 ms auto-save interval still held back.
bool end_now(AppState& app) {
    // The window closes all the same: keeping it open would not make the file writable, and the file
    // keeps what the last auto-save wrote. With no window left to tell, standard error says it.
    if (Status saved = save_settings_now(app); !saved)
        std::fprintf(stderr, "Settings not saved: %s\n", saved.error().c_str());
    return true;
}

} // namespace

bool request_close(AppState& app) {
    if (!export_running(app)) return end_now(app);
    if (!app.close_after_export) {
        // Closing now would leave part of the export behind: the window stays, showing the progress, and
        // closes once the last file is written.
        app.close_after_export = true;
        show_close_wait(app);
        app.request_repaint(Millis(0));
        return false;
    }
    const YesNoQuestion english{
        "Export not finished",
        fill_placeholder("The export is still being written ({}).\nStop it and close now? The export will be incomplete.",
                         export_count(app)),
        {"Yes", "No"}};
    const YesNoQuestion japanese{
        "出力が終わっていません",
        fill_placeholder("出力はまだ書き込み中です ({})。\n中止して今すぐ閉じますか？出力は不完全になります。",
                         export_count(app)),
        {"はい", "いいえ"}};
    const YesNoAnswer stop =
        app.services.dialogs->ask_yes_no(app.language == Language::Japanese ? japanese : english, english);
    if (!stop) {
        // Without the question the export goes on: it ends, and the window with it.
        app.status_message = tr(app.language, "Could not ask about the export", "出力について確認できません") +
                             std::string(": ") + stop.error();
        return false;
    }
    if (!*stop) return false;
    return end_now(app);
}

bool close_due(AppState& app) {
    if (!app.close_after_export || export_running(app)) return false;
    return end_now(app);
}

void show_close_wait(AppState& app) {
    if (!app.close_after_export || !export_running(app)) return;
    app.status_message = fill_placeholder(
        tr(app.language, "Closing once the export is written... {}", "出力が終わりしだい閉じます... {}"),
        export_count(app));
}

} // namespace tindrel
