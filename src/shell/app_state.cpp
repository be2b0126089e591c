#include "shell/app_state.h"

#include <ctime>

#include "drawing/raster.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "settings/settings_file.h"
#include "shell/shell.h"
#include "shell/tr.h"

namespace tindrel {

namespace {

std::string format_local_time(const std::tm& tm, const char* pattern) {
    char buffer[128];
    std::size_t n = std::strftime(buffer, sizeof(buffer), pattern, &tm);
    return std::string(buffer, n);
}

std::string trim(const std::string& text) {
    const char* space = " \t\n\r\f\v";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

bool is_named_small(const std::filesystem::path& folder) {
    std::string name = folder.filename().string();
    if (name.empty()) name = folder.parent_path().filename().string(); // "…/Small/" with a trailing slash
    if (name.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "small"[i]) return false;
    }
    return true;
}

} // namespace

std::unique_ptr<AppState> AppState::create(const Services& services, PenHandle pen) {
    auto app = std::make_unique<AppState>();
    app->services = services;

    setup_japanese_font(*services.environment);

    std::optional<AppSettings> loaded = load_settings_file();

    app->language = loaded ? loaded->language : detect_language(*services.environment);

    Instant start = services.clock->now();
    app->frames.push_back(new_bitmap_frame(1));
    app->frame_textures.push_back(FrameTextureSlot{std::nullopt, true});
    app->playback_last_step = start;
    app->timer_deadline = start;

    app->export_base_name = format_local_time(services.clock->local_now(), "Tindrel_%y%m%d_%H%M");

    app->status_message = tr(app->language, "Bitmap mode ready. B pen, E erase, Z fill, X lasso fill, F new frame.",
                             "ビットマップモード準備完了。B: ペン / E: 消し / Z: 塗り / X: 投縄塗 / F: 新規フレーム");

    app->last_settings_save = start;
    app->show_help = true;
    app->pen_state = std::move(pen);

    apply_loaded_settings(*app, loaded);

    std::string folder = trim(app->reference_folder);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::path path(folder);
        if (std::filesystem::is_directory(path, ec) && (is_named_small(path) || has_small_folder(path)))
            open_reference_folder(*app, path);
    }
    return app;
}

} // namespace tindrel
