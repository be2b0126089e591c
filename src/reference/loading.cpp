#include "reference/loading.h"

#include <memory>
#include <new>
#include <utility>

#include "reference/library.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

void set_load_failed_status(AppState& app, const std::string& error) {
    app.status_message =
        tr(app.language, "Reference load failed: ", "参照画像の読み込みに失敗しました: ") + error;
}

// Steps 2 and 3 of the poll: what the current load and the prefetch sent.
void take_load_results(AppState& app) {
    ReferencePollResult taken = app.shown_reference.poll(app.now());
    if (taken.loaded) show_reference_image(app, *taken.loaded);
    if (taken.failed) set_load_failed_status(app, *taken.failed);
    if (taken.prefetch_next) prefetch_next_reference(app);
}

// The cache file a decode on the UI thread leaves to write.
struct CacheWrite {
    fs::path cached;
    RgbaImage image;
};

void write_reference_cache_later(fs::path cached, LoadedReference loaded) {
    auto job = std::make_shared<const CacheWrite>(
        CacheWrite{std::move(cached), RgbaImage{loaded.width, loaded.height, std::move(loaded.pixels)}});
    if (start_reference_thread([job] { write_reference_cache_file(job->cached, job->image); })) return;
    // No thread to spare: the file is written here, at the cost of this one frame, rather than left for
    // every later load of the image to decode it again. As on a thread, a write that fails costs only that.
    try {
        write_reference_cache_file(job->cached, job->image);
    } catch (...) {
    }
}

// Decodes the current entry on the UI thread; true when it shows.
bool show_decoded_here(AppState& app, const fs::path& source, const std::string& key) {
    try {
        // The cache file of a miss is written by a thread of its own: encoding and writing it would cost
        // this frame more than the decode.
        std::optional<fs::path> unwritten_cache;
        Result<RgbaImage> decoded =
            reference_cache_image(resolve_reference_load_path(source), app.reference_cache_max_dim, &unwritten_cache);
        if (RgbaImage* image = decoded ? &*decoded : nullptr) {
            LoadedReference loaded{key, source, std::move(image->pixels), image->width, image->height};
            show_reference_image(app, loaded);
            const bool shown = app.shown_reference.shows(key);
            if (shown && unwritten_cache) write_reference_cache_later(std::move(*unwritten_cache), std::move(loaded));
            return shown;
        }
        set_load_failed_status(app, decoded.error());
    } catch (const std::bad_alloc&) {
        set_load_failed_status(app, "out of memory");
    } catch (const std::exception& e) {
        set_load_failed_status(app, e.what());
    }
    return false;
}

// An empty handle when the renderer refuses the texture or the buffer does not match its size.
TextureHandle upload_reference(AppState& app, const fs::path& source, std::uint32_t width, std::uint32_t height,
                               const std::vector<std::uint8_t>& pixels) {
    if (width == 0 || height == 0 || pixels.size() != static_cast<std::size_t>(width) * height * 4) return {};
    return app.services.textures->create("reference-" + path_display_text(source), width, height, pixels.data(),
                                         TextureFilter::Linear);
}

// Step 4 of the poll: makes sure the current entry is shown, loading it when it is not.
void ensure_current_reference_shown(AppState& app) {
    ShownReference& shown = app.shown_reference;
    const fs::path* current = current_reference_source(app);
    if (!current) {
        shown.clear();
        return;
    }
    const fs::path source = *current;
    const std::string key = reference_key(source, app.reference_cache_max_dim);

    if (std::optional<LoadedReference> held = shown.take_prefetched(key)) show_reference_image(app, *held);
    if (shown.shows(key)) {
        prefetch_next_reference(app);
        return;
    }
    // A failed entry is loaded again, but not at every frame: its retry asks for a frame of its own.
    const Instant now = app.now();
    if (!shown.load_due(key, now, *app.services.repaint)) return;

    if (is_in_small_folder(source) || resolve_reference_load_path(source) != source) {
        // A Small copy decodes fast enough to show in this very frame; a loader thread still running for
        // this entry is forgotten.
        shown.forget_pending();
        if (show_decoded_here(app, source, key)) {
            prefetch_next_reference(app);
            return;
        }
        // A loader thread would decode the same file and fail the same way: the retry comes instead, in
        // a frame of its own.
        shown.fail_on_ui_thread(key, now);
        app.timer.stop_waiting();
        (void)shown.load_due(key, now, *app.services.repaint);
        return;
    }

    if (!shown.request(source, key, app.reference_cache_max_dim, now, launch_reference_loader)) {
        set_load_failed_status(app, tr(app.language, "could not start a loader thread",
                                       "読み込みスレッドを開始できませんでした"));
        (void)shown.load_due(key, now, *app.services.repaint);
    }
}

} // namespace

std::string reference_key(const fs::path& source, std::uint32_t max_dim) {
    return path_display_text(source) + "|" + std::to_string(max_dim);
}

const fs::path* current_reference_source(const AppState& app) { return app.session.current_source(); }

void poll_background_jobs(AppState& app) {
    poll_small_build(app);
    take_load_results(app);
    ensure_current_reference_shown(app);
}

void show_reference_image(AppState& app, const LoadedReference& loaded) {
    TextureHandle texture = upload_reference(app, loaded.source, loaded.width, loaded.height, loaded.pixels);
    if (!texture) {
        // The renderer refused the texture (or the buffer does not match its size): nothing is shown,
        // and the entry is loaded again after a while.
        app.shown_reference.fail_on_ui_thread(loaded.key, app.now());
        set_load_failed_status(app, "the image could not be uploaded");
        return;
    }
    const bool announce = app.shown_reference.show(std::move(texture), loaded.key);

    app.timer.reference_shown();
    if (!announce) return;
    app.loaded_badge_until = app.now() + LOADED_BADGE_DURATION;

    const std::string shown = std::to_string(app.session.reference_position() + 1);
    const std::string listed = std::to_string(app.session.reference_paths().size());
    const bool japanese = app.language == Language::Japanese;
    if (app.reference_order_mode == ReferenceOrderMode::Sequential)
        app.status_message = japanese ? "読み込み完了。" + shown + " / " + listed + " を表示中。"
                                      : "Loaded. Showing " + shown + "/" + listed + ".";
    else
        app.status_message = japanese ? "読み込み完了。ランダムの1枚を表示中 (" + shown + "/" + listed + ")。"
                                      : "Loaded. Showing a random image (" + shown + "/" + listed + ").";
}

void reference_texture_lost(AppState& app) {
    ShownReference& shown = app.shown_reference;
    if (!shown.reference_texture()) return;
    std::optional<TextureHandle> again;
    const fs::path* current = current_reference_source(app);
    // A shown image that is no longer the current entry's goes; the current one's load is under way.
    if (current && shown.shows(reference_key(*current, app.reference_cache_max_dim))) {
        try {
            // Its first load left the cache file (or it is a Small copy), which decodes in a few
            // milliseconds here; a miss is not written again.
            std::optional<fs::path> unwritten_cache;
            Result<RgbaImage> decoded = reference_cache_image(resolve_reference_load_path(*current),
                                                              app.reference_cache_max_dim, &unwritten_cache);
            if (decoded) again = upload_reference(app, *current, decoded->width, decoded->height, decoded->pixels);
        } catch (const std::exception&) {
            // Shown again by the ordinary load, which reports what keeps it.
        }
    }
    shown.texture_lost(std::move(again));
}

void prefetch_next_reference(AppState& app) {
    const fs::path* next = app.session.next_source();
    if (!next) {
        app.shown_reference.drop_prefetch();
        return;
    }
    const fs::path& source = *next;
    app.shown_reference.prefetch(source, reference_key(source, app.reference_cache_max_dim),
                                 app.reference_cache_max_dim, launch_reference_loader);
}

void load_reference_worker(ReferenceLoadRequest request) {
    try {
        // A Small copy may have appeared since the request was made.
        fs::path path = resolve_reference_load_path(request.source);
        Result<RgbaImage> decoded = reference_cache_image(path, request.max_dim);
        if (RgbaImage* image = decoded ? &*decoded : nullptr)
            request.tx.send(LoadedReference{request.key, request.source, std::move(image->pixels), image->width,
                                            image->height});
        else
            request.tx.send(Error{decoded.error()});
    } catch (const std::bad_alloc&) {
        try {
            request.tx.send(Error{"out of memory"});
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            request.tx.send(Error{e.what()});
        } catch (...) {
        }
    } catch (...) {
        // Nothing to say: dropping the sender tells the UI the load is gone.
    }
}

bool is_current_reference_shown(const AppState& app) {
    const fs::path* source = current_reference_source(app);
    return source && app.shown_reference.reference_texture() &&
           app.shown_reference.shows(reference_key(*source, app.reference_cache_max_dim));
}

bool current_reference_has_small_copy(const AppState& app) {
    const fs::path* source = current_reference_source(app);
    if (!source) return false;
    return is_in_small_folder(*source) || resolve_reference_load_path(*source) != *source;
}

bool is_loaded_badge_due(const AppState& app, Instant now) {
    return app.loaded_badge_until && now < *app.loaded_badge_until;
}

Status launch_reference_loader(ReferenceLoadRequest request) {
    return start_reference_thread(
        [request = std::move(request)]() mutable { load_reference_worker(std::move(request)); });
}

} // namespace tindrel
