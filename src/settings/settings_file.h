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
// Where a settings file that could not be used is kept before anything writes the settings file: its
// text when the reader rejected it, the file itself when it could not be read. When this name is taken by
// something that can't be replaced (a folder), the next free one of "<name>-2" to "<name>-9" is used.
inline constexpr const char* REJECTED_SETTINGS_FILE_NAME = "tindrel_settings.json.rejected";
inline constexpr int REJECTED_SETTINGS_FILE_SPARES = 8;
// Far beyond any real settings file (about a kilobyte, plus the listed paths).
inline constexpr std::uint64_t MAX_SETTINGS_FILE_BYTES = 64ull * 1024 * 1024;

// What this run knows of the settings file beyond its values. Written by this file's operations only.
struct SettingsFileState {
    // Start-up found a settings file it could not read (no permission, not UTF-8, too large): why. Absent
    // for a file that was read and rejected by the reader.
    std::optional<std::string> unreadable_reason;
    // The name the unusable file (unreadable or rejected) was kept under beside the settings file.
    std::optional<std::filesystem::path> kept_as;
    // That file could be neither read nor kept aside: it stays as it is, and nothing writes the settings
    // file in this run, neither the legacy copy nor the auto-save.
    bool writes_held = false;
    // Why the last write failed, while the live values still wait to be written; cleared by a write that
    // succeeds or when nothing waits any more.
    std::optional<std::string> save_error;
};

// The settings file, or the legacy one (copied to the new name) when the new one cannot be read. A file
// that is there but can't be used is kept aside first, or left alone with writes held; file records which.
std::optional<AppSettings> load_settings_file(SettingsFileState& file);
// Writes the settings file unless this run leaves it alone, and notes in file why a write failed (or
// that the last one succeeded).
Status write_settings_file(SettingsFileState& file, const AppSettings& settings);
// Copies loaded settings into the live fields with the load clamps and the ink rule.
void apply_loaded_settings(AppState& app, const std::optional<AppSettings>& loaded);
AppSettings snapshot_settings(const AppState& app);
// Writes the live settings when they differ from the file's, at most once per 400 ms.
void auto_save_settings(AppState& app);
// Writes them now when they differ (at the program's end, whatever the last save's time); fails with the
// reason when the file could not be written or is left alone this run.
Status save_settings_now(AppState& app);

// A text that ends in a path: where room is short, the path is what gets shortened.
struct PathNotice {
    std::string text;
    // Byte offset in text where the path begins.
    std::size_t path_start = 0;
};

// What the window keeps saying while the settings are not being saved (writes held, or the last write
// failed), in the interface's language; nothing while all is well.
std::optional<PathNotice> settings_save_notice(const AppState& app);
// Said once at start-up when a settings file that could not be used was kept aside under another name.
std::optional<std::string> settings_kept_notice(const AppState& app);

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
