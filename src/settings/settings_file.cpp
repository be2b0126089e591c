#include "settings/settings_file.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/path_text.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

struct FloatRange {
    float lower;
    float upper;
    float fallback; // for a NaN, which carries no magnitude to clamp
};

constexpr FloatRange BRUSH_SIZE{1.0f, 18.0f, 2.5f};
constexpr FloatRange ERASER_SIZE{6.0f, 64.0f, 18.0f};
constexpr FloatRange OVERLAY_ALPHA{0.05f, 0.9f, 0.22f};
constexpr FloatRange PLAYBACK_FPS{4.0f, 24.0f, 12.0f};

constexpr auto SAVE_INTERVAL = Millis(400);
// Why the close writes nothing when start-up left an unusable settings file alone.
constexpr const char* HELD_TEXT = "the settings file could not be used and is left as it is";
// The reason given for a settings file whose bytes are not UTF-8 text.
constexpr const char* NOT_UTF8_TEXT = "not UTF-8 text";
// After a failed write (read-only file, full disk) the next try waits this long unless input brings an
// update sooner.
constexpr auto SAVE_RETRY_INTERVAL = Millis(1000);

float clamp_on_load(float value, const FloatRange& range) {
    return std::min(range.upper, std::max(range.lower, value));
}

float clamp_for_save(float value, const FloatRange& range) {
    if (std::isnan(value)) return range.fallback;
    return clamp_on_load(value, range);
}

// Only infinities are mended: everything finite is copied as it is.
float finite_or_bound(float value, const FloatRange& range) {
    if (std::isinf(value)) return value > 0 ? range.upper : range.lower;
    return value;
}

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// A path with a NUL inside names nothing: the operating system would cut it short at the NUL and reach
// some other folder. Such a text counts as no path at all.
std::string path_or_empty(const std::string& text) { return holds_nul(text) ? std::string() : text; }

std::vector<std::string> paths_without_nul(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const std::string& item : list)
        if (!holds_nul(item)) out.push_back(item);
    return out;
}

bool savable_path(const std::string& text) { return !holds_nul(text) && is_valid_utf8(text); }

void keep_savable_paths(std::vector<std::string>& list) {
    std::erase_if(list, [](const std::string& item) { return !savable_path(item); });
}

// The names a settings file that could not be used may be kept under, in the order they are tried.
std::vector<fs::path> kept_names() {
    std::vector<fs::path> names{REJECTED_SETTINGS_FILE_NAME};
    for (int i = 2; i < 2 + REJECTED_SETTINGS_FILE_SPARES; ++i) {
        std::string name = REJECTED_SETTINGS_FILE_NAME;
        name += '-';
        name += std::to_string(i);
        names.emplace_back(std::move(name));
    }
    return names;
}

// Keeps the file aside by the first name that takes it, replacing a file an earlier run kept there. A
// name taken by something that can't be replaced (a folder, a file the system won't let go) passes to the
// next. When none takes it, the settings file is left alone for the rest of the run: losing it to the
// auto-save would be worse than not saving.
template <class Keep>
void keep_aside(SettingsFileState& file, Keep keep) {
    for (const fs::path& name : kept_names()) {
        if (keep(name)) {
            file.kept_as = name;
            return;
        }
    }
    file.writes_held = true;
}

// A settings file the reader rejected is written over by the first auto-save; a hand edit with one typo
// would lose the recent folders, favourites and exclusions without a trace. Its text is kept beside it
// first, with its mode. An empty file holds nothing to keep.
void keep_rejected_settings(const std::string& text, SettingsFileState& file) {
    if (text.empty()) return;
    std::error_code ec;
    fs::perms mode = fs::status(SETTINGS_FILE_NAME, ec).permissions();
    std::optional<fs::perms> keep_mode;
    if (!ec && mode != fs::perms::unknown) keep_mode = mode & fs::perms::mask;
    keep_aside(file, [&](const fs::path& name) { return write_file_atomic(name, text, keep_mode).ok(); });
}

// A settings file that is there but can't be read (another user's, one without read permission, bytes
// that are not UTF-8, more than the reader takes) is as much the user's file, and the legacy copy or the
// first auto-save would write over it. It is moved aside whole, with its mode, rather than copied: it
// may be gigabytes, or unreadable. A missing file has nothing to keep, and a folder, pipe or device in its
// place is never written over.
void keep_unreadable_settings(const std::string& reason, SettingsFileState& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(SETTINGS_FILE_NAME, ec);
    if (status.type() == fs::file_type::not_found) return;
    if (!ec && !fs::is_regular_file(status)) return;
    // Also when even its kind can't be told (a folder on the way that can't be searched): what can't be
    // seen can't be shown to be missing.
    file.unreadable_reason = reason;
    keep_aside(file, [](const fs::path& name) {
        std::error_code moved;
        fs::rename(SETTINGS_FILE_NAME, name, moved);
        return !moved;
    });
}

} // namespace

bool settings_equal(const AppSettings& a, const AppSettings& b) {
    // Floats compare as numbers: a NaN never equals, so a NaN typed into a field is saved (as its default).
#define TINDREL_SAME(name) &&a.name == b.name
    return true TINDREL_SETTINGS_FIELDS(TINDREL_SAME);
#undef TINDREL_SAME
}

AppSettings settings_for_save(AppSettings s) {
    // A float typed past a slider's range, or not a number at all, would otherwise reach the file as a
    // value the next start clamps anyway, or as null, which the reader rejects with every other setting.
    s.brush_size = clamp_for_save(s.brush_size, BRUSH_SIZE);
    s.eraser_size = clamp_for_save(s.eraser_size, ERASER_SIZE);
    s.canvas_reference_overlay_alpha = clamp_for_save(s.canvas_reference_overlay_alpha, OVERLAY_ALPHA);
    s.playback_fps = clamp_for_save(s.playback_fps, PLAYBACK_FPS);
    // A path with a NUL, or with bytes that are not UTF-8, would make the file unreadable or name a
    // folder other than the one meant.
    if (!savable_path(s.reference_folder)) s.reference_folder.clear();
    keep_savable_paths(s.recent_reference_folders);
    keep_savable_paths(s.favorite_reference_paths);
    keep_savable_paths(s.excluded_reference_paths);
    return s;
}

std::optional<std::string> read_settings_text(const fs::path& path) {
    // Only a regular file of sane size is a settings file: a pipe would hang the start and a link to a
    // device or a huge sparse file would take all the memory. Both count as unreadable.
    Result<std::vector<std::uint8_t>> bytes = read_regular_file(path, MAX_SETTINGS_FILE_BYTES);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

Status write_settings_text(const fs::path& path, const std::string& text) {
    // Replacing by rename would go straight past a read-only file on POSIX systems; the user who made it
    // read-only wants it left alone, as a direct write would.
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        return Error{"The settings file is read-only"};
    return write_file_atomic(path, text);
}

std::optional<AppSettings> load_settings_file(SettingsFileState& file) {
    Result<std::vector<std::uint8_t>> bytes = read_regular_file(SETTINGS_FILE_NAME, MAX_SETTINGS_FILE_BYTES);
    if (bytes) {
        std::string text(bytes->begin(), bytes->end());
        if (is_valid_utf8(text)) {
            // A rejected main file means defaults, never the legacy file.
            Result<AppSettings> parsed = settings_from_json(text);
            if (!parsed) {
                keep_rejected_settings(text, file);
                return std::nullopt;
            }
            return *parsed;
        }
        keep_unreadable_settings(NOT_UTF8_TEXT, file);
    } else {
        keep_unreadable_settings(bytes.error(), file);
    }

    std::optional<std::string> legacy = read_settings_text(LEGACY_SETTINGS_FILE_NAME);
    if (!legacy) return std::nullopt;
    Result<AppSettings> parsed = settings_from_json(*legacy);
    if (!parsed) return std::nullopt;
    if (file.writes_held) return *parsed;

    // The copy keeps the values as read, except that a float beyond the 32-bit range (read as an
    // infinity) is written as the bound it would be clamped to: written as null it would make the new
    // file unreadable.
    AppSettings copy = *parsed;
    copy.brush_size = finite_or_bound(copy.brush_size, BRUSH_SIZE);
    copy.eraser_size = finite_or_bound(copy.eraser_size, ERASER_SIZE);
    copy.canvas_reference_overlay_alpha = finite_or_bound(copy.canvas_reference_overlay_alpha, OVERLAY_ALPHA);
    copy.playback_fps = finite_or_bound(copy.playback_fps, PLAYBACK_FPS);
    // A failed copy is tried again next run.
    (void)write_settings_text(SETTINGS_FILE_NAME, settings_to_json(copy));
    return *parsed;
}

AppSettings snapshot_settings(const AppState& app) {
    AppSettings s;
// The reference folder is the session's path; the file holds its text.
#define TINDREL_TAKE(name)                                                                                    \
    [&](const auto& a) {                                                                                      \
        if constexpr (std::string_view(#name) == "reference_folder")                                          \
            s.reference_folder = a.session.reference_folder_text();                                           \
        else                                                                                                  \
            s.name = a.name;                                                                                  \
    }(app);
    TINDREL_SETTINGS_FIELDS(TINDREL_TAKE)
#undef TINDREL_TAKE
    return s;
}

void apply_loaded_settings(AppState& app, const std::optional<AppSettings>& loaded) {
    if (!loaded) {
        app.last_saved_settings = snapshot_settings(app);
        return;
    }
    const AppSettings& s = *loaded;
#define TINDREL_GIVE(name)                                                                                    \
    [&](auto& a) {                                                                                            \
        if constexpr (std::string_view(#name) != "reference_folder") a.name = s.name;                         \
    }(app);
    TINDREL_SETTINGS_FIELDS(TINDREL_GIVE)
#undef TINDREL_GIVE

    // What a hand-edited file may hold beyond what the interface can set is brought back into range.
    app.brush_size = clamp_on_load(s.brush_size, BRUSH_SIZE);
    app.eraser_size = clamp_on_load(s.eraser_size, ERASER_SIZE);
    app.canvas_reference_overlay_alpha = clamp_on_load(s.canvas_reference_overlay_alpha, OVERLAY_ALPHA);
    app.playback_fps = clamp_on_load(s.playback_fps, PLAYBACK_FPS);
    app.session.choose_folder(path_from_utf8(path_or_empty(s.reference_folder)));
    app.recent_reference_folders = paths_without_nul(s.recent_reference_folders);
    app.reference_cache_max_dim = std::clamp<std::uint32_t>(s.reference_cache_max_dim, 512, 1024);
    app.favorite_reference_paths = paths_without_nul(s.favorite_reference_paths);
    app.excluded_reference_paths = paths_without_nul(s.excluded_reference_paths);
    app.reference_rotation_quadrants = static_cast<std::uint8_t>(s.reference_rotation_quadrants & 3u);
    app.export_jpg_scale_percent = std::clamp<std::uint32_t>(s.export_jpg_scale_percent, 5, 100);
    app.export_gif_scale_percent = std::clamp<std::uint32_t>(s.export_gif_scale_percent, 10, 100);
    app.export_gif_fps = std::clamp<std::uint32_t>(s.export_gif_fps, 4, 24);
    app.export_sheet_width_px = std::clamp<std::uint32_t>(s.export_sheet_width_px, 256, 2000);

    // Ink may only be a colour whose layer is switched on; blue also needs red on.
    if (!app.red_layer_enabled)
        app.active_ink_color = InkColor::Black;
    else if (!app.blue_layer_enabled && app.active_ink_color == InkColor::Blue)
        app.active_ink_color = InkColor::Black;

    app.show_help = !app.help_seen;
    // As read, so that whatever the clamps changed is written back by the first auto-save.
    app.last_saved_settings = s;
}

Status write_settings_file(SettingsFileState& file, const AppSettings& settings) {
    if (file.writes_held) return Error{HELD_TEXT};
    Status written = write_settings_text(SETTINGS_FILE_NAME, settings_to_json(settings));
    // Said in the window at once: settings that silently stop being saved are lost at the close.
    if (!written)
        file.save_error = written.error();
    else
        file.save_error.reset();
    return written;
}

Status save_settings_now(AppState& app) {
    AppSettings s = settings_for_save(snapshot_settings(app));
    if (s == app.last_saved_settings) return {};
    if (Status written = write_settings_file(app.settings_file, s); !written) return written;
    app.last_saved_settings = std::move(s);
    app.last_settings_save = app.services.clock->now();
    return {};
}

void auto_save_settings(AppState& app) {
    AppSettings s = settings_for_save(snapshot_settings(app));
    if (s == app.last_saved_settings) {
        // A change undone after a failed write leaves nothing unsaved.
        app.settings_file.save_error.reset();
        return;
    }
    if (app.settings_file.writes_held) return;
    Instant now = app.services.clock->now();
    const auto since = now - app.last_settings_save;
    if (since < SAVE_INTERVAL) {
        // An idle window draws no frames of its own: wake when the write falls due.
        app.request_repaint(std::chrono::ceil<Millis>(SAVE_INTERVAL - since));
        return;
    }
    if (!write_settings_file(app.settings_file, s)) {
        app.request_repaint(SAVE_RETRY_INTERVAL); // tried again then, or at any update before
        return;
    }
    app.last_saved_settings = std::move(s);
    app.last_settings_save = now;
}

namespace {

std::string settings_path_text(const fs::path& name) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(name, ec);
    return path_display_text(ec ? name : absolute);
}

std::string unusable_reason(const SettingsFileState& file, Language language) {
    if (file.unreadable_reason) return *file.unreadable_reason;
    return tr(language, "not valid settings", "設定として読めません");
}

} // namespace

std::optional<PathNotice> settings_save_notice(const AppState& app) {
    const SettingsFileState& file = app.settings_file;
    const Language language = app.language;
    std::string text;
    if (file.writes_held) {
        text = tr(language, "Settings are not saved: their file can't be used (", "設定を保存していません。ファイルを使えないため（") +
               unusable_reason(file, language) + tr(language, ") and is left as it is: ", "）そのまま残しています: ");
    } else if (file.save_error) {
        text = tr(language, "Settings could not be saved (", "設定を保存できません（") + *file.save_error +
               tr(language, "): ", "）: ");
    } else {
        return std::nullopt;
    }
    const std::size_t path_start = text.size();
    return PathNotice{text + settings_path_text(SETTINGS_FILE_NAME), path_start};
}

std::optional<std::string> settings_kept_notice(const AppState& app) {
    const SettingsFileState& file = app.settings_file;
    if (!file.kept_as) return std::nullopt;
    const Language language = app.language;
    return tr(language, "The settings file could not be used (", "設定ファイルを使えません（") +
           unusable_reason(file, language) + tr(language, ") and was kept as: ", "）。次の名前で残しました: ") +
           settings_path_text(*file.kept_as);
}

} // namespace tindrel
