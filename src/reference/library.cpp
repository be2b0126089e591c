/*
 * Carries a new folder, order or selection through the application state: the session decides
 * which image is current, and the shown reference, thumbnails, zoom and pan are then cleared to
 * match. A ready folder also passes through the recent list and the timer, and ends in a status
 * text. That text is chosen last, because it depends on what the session took over.
 */
#include "reference/library.h"

#include <algorithm>

#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

void remove_path_entry(std::vector<std::string>& list, const std::string& text) {
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
}

OrderRules order_rules(const AppState& app) {
    // The rules point at the application's exclusion list, so they are built for one call and not
    // kept.
    return OrderRules{app.reference_order_mode, app.reference_limit, app.reference_unlimited,
                      &app.excluded_reference_paths, app.services.clock};
}

// What every new order or list leaves of the view: nothing shown, no thumbnails, zoom and pan reset.
void reset_reference_view_state(AppState& app) {
    clear_shown_reference(app);
    app.thumbnail_textures.clear();
    app.reference_zoom = 1.0f;
    app.reference_pan = ImVec2(0.0f, 0.0f);
}

void build_reference_order(AppState& app) {
    app.session.build_order(order_rules(app));
    reset_reference_view_state(app);
}

void on_reference_list_ready(AppState& app, const fs::path& folder) {
    std::string text = path_display_text(folder);
    // Removing the text first moves a known folder to the front instead of listing it twice. With
    // A to F remembered, C gives C, A, B, D, E, F, while a new G pushes F out.
    remove_path_entry(app.recent_reference_folders, text);
    app.recent_reference_folders.insert(app.recent_reference_folders.begin(), text);
    if (app.recent_reference_folders.size() > MAX_RECENT_REFERENCE_FOLDERS)
        app.recent_reference_folders.resize(MAX_RECENT_REFERENCE_FOLDERS);

    app.timer.list_ready();

    Result<std::vector<fs::path>> listed = read_reference_images(folder);
    // An unreadable folder goes on as an empty list, so the previous folder's images do not stay;
    // the error itself is kept for the status below.
    const bool after_build = app.session.list_ready(folder, listed ? std::move(*listed) : std::vector<fs::path>{},
                                                    order_rules(app));
    reset_reference_view_state(app);

    const std::size_t listed_count = app.session.reference_paths().size();
    const std::string count = std::to_string(listed_count);
    // The error is tested before the count, since a failed listing has no images either.
    if (!listed) {
        app.status_message = reference_folder_error_text(app.language, folder, listed.error());
    } else if (listed_count == 0) {
        app.status_message = tr(app.language, "No reference images found.", "参照画像が見つかりません。");
    } else if (!after_build) {
        app.status_message = tr(app.language, "Loaded ", "参照画像を ") + count +
                             tr(app.language, " reference images. Preparing the first one...",
                                " 枚読み込みました。1枚目を準備しています…");
    } else if (app.reference_order_mode == ReferenceOrderMode::Random) {
        app.status_message = tr(app.language, "Conversion finished. Loading a random image... (",
                                "変換完了。ランダムの1枚を読み込み中… (") +
                             count + ")";
    } else {
        app.status_message =
            tr(app.language, "Conversion finished. Loading the first image... (", "変換完了。1枚目を読み込み中… (") +
            count + ")";
    }
}

std::string reference_folder_error_text(Language language, const fs::path& folder, const std::string& reason) {
    return tr(language, "Reference folder could not be read (", "参照フォルダーを読めません（") + reason +
           tr(language, "): ", "）: ") + path_display_text(folder);
}

void select_reference(AppState& app, std::uint64_t position) {
    if (!app.session.select(position)) return;
    // A reference the user chooses announces itself, also the one on screen when the session ended.
    clear_shown_reference(app);
    // Thumbnails stay, unlike after a new order, because the entries themselves have not changed.
    app.reference_zoom = 1.0f;
    app.reference_pan = ImVec2(0.0f, 0.0f);
}

void clear_shown_reference(AppState& app) { app.shown_reference.clear(); }

} // namespace tindrel
