#include "settings/settings_file.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/app_state.h"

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

// A settings file the reader rejected is written over by the first auto-save; a hand edit with one typo
// would lose the recent folders, favourites and exclusions without a trace. Its text is kept beside it
// first, with its mode, replacing the copy an earlier rejection left. An empty file holds nothing to keep.
void keep_rejected_settings(const std::string& text) {
    if (text.empty()) return;
    std::error_code ec;
    fs::perms mode = fs::status(SETTINGS_FILE_NAME, ec).permissions();
    std::optional<fs::perms> keep_mode;
    if (!ec && mode != fs::perms::unknown) keep_mode = mode & fs::perms::mask;
    // Without the copy the file is still replaced: the settings in use are worth more than a typo's
    // neighbours, and there is no one to tell at start-up.
    (void)write_file_atomic(REJECTED_SETTINGS_FILE_NAME, text, keep_mode);
}

// A file the reader turned away before parsing (bytes that are not UTF-8, more than it reads) is as
// much a user's file, and the legacy copy or the first auto-save would write over it. It is moved aside
// whole rather than copied: it may be gigabytes. Missing, unreadable and not a regular file are left as
// they are: there is nothing to keep, or nothing will be written over it.
void keep_turned_away_settings() {
    std::error_code ec;
    const fs::file_status status = fs::status(SETTINGS_FILE_NAME, ec);
    if (ec || !fs::is_regular_file(status)) return;
    const std::uintmax_t size = fs::file_size(SETTINGS_FILE_NAME, ec);
    if (ec) return;
    bool turned_away = size > MAX_SETTINGS_FILE_BYTES;
    if (!turned_away) {
        Result<std::vector<std::uint8_t>> bytes = read_regular_file(SETTINGS_FILE_NAME, MAX_SETTINGS_FILE_BYTES);
        turned_away = bytes && !is_valid_utf8(std::string(bytes->begin(), bytes->end()));
    }
    if (!turned_away) return;
    // A failed move (a read-only folder) leaves it where it is; the writes that follow fail there too.
    fs::rename(SETTINGS_FILE_NAME, REJECTED_SETTINGS_FILE_NAME, ec);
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

std::optional<AppSettings> load_settings_file() {
    if (std::optional<std::string> text = read_settings_text(SETTINGS_FILE_NAME)) {
        // A rejected main file means defaults, never the legacy file.
        Result<AppSettings> parsed = settings_from_json(*text);
        if (!parsed) {
            keep_rejected_settings(*text);
            return std::nullopt;
        }
        return *parsed;
    }
    keep_turned_away_settings();

    std::optional<std::string> legacy = read_settings_text(LEGACY_SETTINGS_FILE_NAME);
    if (!legacy) return std::nullopt;
    Result<AppSettings> parsed = settings_from_json(*legacy);
    if (!parsed) return std::nullopt;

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
#define TINDREL_TAKE(name) s.name = app.name;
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
#define TINDREL_GIVE(name) app.name = s.name;
    TINDREL_SETTINGS_FIELDS(TINDREL_GIVE)
#undef TINDREL_GIVE

    // What a hand-edited file may hold beyond what the interface can set is brought back into range.
    app.brush_size = clamp_on_load(s.brush_size, BRUSH_SIZE);
    app.eraser_size = clamp_on_load(s.eraser_size, ERASER_SIZE);
    app.canvas_reference_overlay_alpha = clamp_on_load(s.canvas_reference_overlay_alpha, OVERLAY_ALPHA);
    app.playback_fps = clamp_on_load(s.playback_fps, PLAYBACK_FPS);
    app.reference_folder = path_or_empty(s.reference_folder);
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

Status save_settings_now(AppState& app) {
    AppSettings s = settings_for_save(snapshot_settings(app));
    if (s == app.last_saved_settings) return {};
    Status written = write_settings_text(SETTINGS_FILE_NAME, settings_to_json(s));
    if (!written) return written;
    app.last_saved_settings = std::move(s);
    app.last_settings_save = app.services.clock->now();
    return {};
}

void auto_save_settings(AppState& app) {
    AppSettings s = settings_for_save(snapshot_settings(app));
    if (s == app.last_saved_settings) return;
    Instant now = app.services.clock->now();
    const auto since = now - app.last_settings_save;
    if (since < SAVE_INTERVAL) {
        // An idle window draws no frames of its own: wake when the write falls due.
        app.request_repaint(std::chrono::ceil<Millis>(SAVE_INTERVAL - since));
        return;
    }
    if (!write_settings_text(SETTINGS_FILE_NAME, settings_to_json(s))) {
        app.request_repaint(SAVE_RETRY_INTERVAL); // tried again then, or at any update before
        return;
    }
    app.last_saved_settings = std::move(s);
    app.last_settings_save = now;
}

} // namespace tindrel
