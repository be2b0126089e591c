#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"
#include "settings/app_settings.h"
#include "settings/settings_json.h"

namespace tindrel {

struct AppState;

// Both relative to the working directory, which the program never changes.
inline constexpr const char* SETTINGS_FILE_NAME = "tindrel_settings.json";
inline constexpr const char* LEGACY_SETTINGS_FILE_NAME = "vestrand_settings.json";
// Where the text of a settings file that the reader rejected is kept before the auto-save replaces it.
inline constexpr const char* REJECTED_SETTINGS_FILE_NAME = "tindrel_settings.json.rejected";
// Far beyond any real settings file (about a kilobyte, plus the listed paths).
inline constexpr std::uint64_t MAX_SETTINGS_FILE_BYTES = 64ull * 1024 * 1024;

// The settings file, or the legacy one (copied to the new name) when the new one cannot be read.
std::optional<AppSettings> load_settings_file();
// Copies loaded settings into the live fields with the load clamps and the ink rule.
void apply_loaded_settings(AppState& app, const std::optional<AppSettings>& loaded);
AppSettings snapshot_settings(const AppState& app);
// Writes the live settings when they differ from the file's, at most once per 400 ms.
void auto_save_settings(AppState& app);
// Writes them now when they differ (at the program's end, whatever the last save's time); fails with the
// reason when the file could not be written.
Status save_settings_now(AppState& app);

// Field by field; floats compare numerically, so NaN never equals and 0.0 equals -0.0.
bool settings_equal(const AppSettings& a, const AppSettings& b);
inline bool operator==(const AppSettings& a, const AppSettings& b) { return settings_equal(a, b); }

// The record as the auto-save writes it: floats brought into their load ranges (a NaN becomes the
// default) and path texts that no file system could take (a NUL inside, or not UTF-8) dropped, so the
// file always reads back.
AppSettings settings_for_save(AppSettings settings);

// Reads a whole file as UTF-8 text; absent when it is missing, unreadable, not a regular file (a
// directory, pipe or device), larger than MAX_SETTINGS_FILE_BYTES or not UTF-8.
std::optional<std::string> read_settings_text(const std::filesystem::path& path);
// Replaces the file through a temporary file and a rename; fails also when the existing file was made
// read-only.
Status write_settings_text(const std::filesystem::path& path, const std::string& text);

} // namespace tindrel
