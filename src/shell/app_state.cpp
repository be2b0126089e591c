#include "shell/app_state.h"

#include <ctime>

#include "drawing/frame_textures.h"
#include "drawing/frames.h"
#include "drawing/raster.h"
#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "reference/library.h"
#include "reference/loading.h"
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

} // namespace

std::unique_ptr<AppState> AppState::create(const Services& services, PenHandle pen) {
    auto app = std::make_unique<AppState>();
    app->services = services;

    app->fonts = setup_japanese_font(*services.environment);

    // Temporaries of writes that a killed earlier run never renamed into place. The working folder is
    // the user's (a launcher starts the program in the home folder): only our own names go there.
    remove_stale_temporaries(".", FolderOwner::User);
    remove_stale_temporaries(kReferenceCacheFolder, FolderOwner::Program);

    std::optional<AppSettings> loaded = load_settings_file(app->settings_file);

    app->language = loaded ? loaded->language : detect_language(*services.environment);

    Instant start = services.clock->now();
    app->frames.push_back(new_bitmap_frame(1));
    app->frame_textures.push_back(FrameTextureSlot{std::nullopt, true});
    app->playback_last_step = start;
    app->timer.start_up(start);

    app->export_base_name = format_local_time(services.clock->local_now(), "Tindrel_%y%m%d_%H%M");

    app->status_message = tr(app->language, "Bitmap mode ready. B pen, E erase, Z fill, X lasso fill, F new frame.",
                             "ビットマップモード準備完了。B: ペン / E: 消し / Z: 塗り / X: 投縄塗 / F: 新規フレーム");
    // Settings back at their defaults with no word of why would send the user looking in vain.
    if (std::optional<std::string> kept = settings_kept_notice(*app)) app->status_message = *kept;

    app->last_settings_save = start;
    app->show_help = true;
    app->pen_state = std::move(pen);

    apply_loaded_settings(*app, loaded);

    const std::filesystem::path path = app->session.trimmed_folder();
    if (!path.empty()) {
        std::error_code ec;
        // Also when the folder is not opened now: its copies may have been half-written when the last
        // run was killed. A folder named Small is the user's own and gets nothing written into it.
        if (!is_named_small_folder(path)) {
            remove_stale_temporaries(path / "Small", FolderOwner::Program);
            remove_stale_temporaries(path / "Small" / "_thumbs", FolderOwner::Program);
        }
        if (std::filesystem::is_directory(path, ec) && (is_named_small_folder(path) || has_small_folder(path)))
            open_reference_folder(*app, path);
    }
    return app;
}

void AppState::textures_lost() {
    frame_textures_lost(*this);
    reference_texture_lost(*this);
    // The cells in view load theirs again from the reference cache in the coming frame.
    thumbnail_textures.clear();
    sheet_preview.texture_lost(*services.textures);
    request_repaint(Millis(0));
}

} // namespace tindrel
