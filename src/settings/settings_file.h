#pragma once
#include <optional>
#include <string>

#include "settings/app_settings.h"

namespace tindrel {

struct AppState;

std::optional<AppSettings> load_settings_file();
void apply_loaded_settings(AppState& app, const std::optional<AppSettings>& loaded);
AppSettings snapshot_settings(const AppState& app);
void auto_save_settings(AppState& app);

} // namespace tindrel
