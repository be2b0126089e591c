// Stand-in until the settings file lands.
#include "settings/settings_file.h"

#include "shell/app_state.h"

namespace tindrel {

std::optional<AppSettings> load_settings_file() { return std::nullopt; }

AppSettings snapshot_settings(const AppState& app) {
    AppSettings s;
    s.language = app.language;
    s.help_seen = app.help_seen;
    return s;
}

void apply_loaded_settings(AppState& app, const std::optional<AppSettings>& loaded) {
    if (!loaded) {
        app.last_saved_settings = snapshot_settings(app);
        return;
    }
    app.help_seen = loaded->help_seen;
    app.show_help = !loaded->help_seen;
    app.last_saved_settings = *loaded;
}

void auto_save_settings(AppState&) {}

} // namespace tindrel
