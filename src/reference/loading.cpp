#include "reference/loading.h"

#include <atomic>
#include <new>
#include <thread>
#include <utility>

#include "reference/library.h"
#include "reference/small_build.h"
#include "reference/small_copies.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

std::atomic<int> running_threads{0};
std::atomic<std::uint64_t> started_threads{0};

void set_load_failed_status(AppState& app, const std::string& error) {
    app.status_message =
        tr(app.language, "Reference load failed: ", "参照画像の読み込みに失敗しました: ") + error;
}

// Step 2 of the poll: the result of the current entry's loader thread.
void take_current_load_result(AppState& app) {
    if (!app.reference_load_rx) return;
    ReferenceLoadResult message;
    switch (app.reference_load_rx->try_recv(message)) {
    case RecvStatus::Empty:
        return;
    case RecvStatus::Disconnected:
        app.reference_load_rx.reset();
        app.pending_reference_key.reset();
        return;
    case RecvStatus::Message:
        break;
    }
    if (auto* loaded = std::get_if<LoadedReference>(&message)) {
        if (app.pending_reference_key && loaded->key == *app.pending_reference_key) {
            show_reference_image(app, std::move(*loaded));
            prefetch_next_reference(app);
        } else {
            // Stale: the receiver stays and the next poll finds its sender gone.
            prefetch_next_reference(app);
        }
        return;
    }
    const auto& failed = std::get<ReferenceLoadFailed>(message);
    if (app.pending_reference_key && failed.key == *app.pending_reference_key) {
        app.reference_texture.reset();
        app.shown_reference_key.reset();
        set_load_failed_status(app, failed.error);
    }
    app.reference_load_rx.reset();
    app.pending_reference_key.reset();
}

// Step 3 of the poll: the result of the prefetch thread.
void take_prefetch_result(AppState& app) {
    if (!app.prefetch_rx) return;
    ReferenceLoadResult message;
    RecvStatus status = app.prefetch_rx->try_recv(message);
    if (status == RecvStatus::Empty) return;
    if (status == RecvStatus::Message) {
        if (auto* loaded = std::get_if<LoadedReference>(&message)) {
            if (app.prefetch_key && loaded->key == *app.prefetch_key) app.prefetched_reference = std::move(*loaded);
        } else {
            app.prefetched_reference.reset();
        }
    } else {
        app.prefetched_reference.reset();
    }
    app.prefetch_rx.reset();
    app.prefetch_key.reset();
}

void write_reference_cache_later(fs::path cached, LoadedReference loaded) {
    RgbaImage image{loaded.width, loaded.height, std::move(loaded.pixels)};
    // A thread that can't be started leaves the cache unwritten: the next load decodes again.
    (void)start_reference_thread([cached = std::move(cached), image = std::move(image)] {
        write_reference_cache_file(cached, image);
    });
}

void start_loader(AppState& app, const fs::path& source, const std::string& key, bool prefetch) {
    auto [tx, rx] = make_channel<ReferenceLoadResult>();
    if (prefetch) {
        app.prefetch_key = key;
        app.prefetch_rx = std::move(rx);
    } else {
        app.pending_reference_key = key;
        app.reference_load_rx = std::move(rx);
    }
    ReferenceLoadRequest request{std::move(tx), source, key, app.reference_cache_max_dim};
    // A refused thread drops the request's sender with it: the next poll sees the sender gone, clears
    // the pending fields and tries again.
    start_reference_thread([request = std::move(request)]() mutable { load_reference_worker(std::move(request)); });
}

// Step 4 of the poll: makes sure the current entry is shown, loading it when it is not.
void ensure_current_reference_shown(AppState& app) {
    const fs::path* current = current_reference_source(app);
    if (!current) {
        clear_shown_reference(app);
        return;
    }
    const fs::path source = *current;
    const std::string key = reference_key(source, app.reference_cache_max_dim);
    const fs::path resolved = resolve_reference_load_path(source);
    const bool in_small = is_in_small_folder(source);

    if (app.prefetched_reference && app.prefetched_reference->key == key) {
        LoadedReference held = std::move(*app.prefetched_reference);
        app.prefetched_reference.reset();
        show_reference_image(app, std::move(held));
    }
    if (app.reference_texture && app.shown_reference_key == key) {
        prefetch_next_reference(app);
        return;
    }

    if (in_small || resolved != source) {
        // A Small copy decodes fast enough to show in this very frame; a loader thread still running
        // for this entry is forgotten.
        app.pending_reference_key.reset();
        app.reference_load_rx.reset();
        bool shown = false;
        try {
            // The cache file of a miss is written by a thread of its own: encoding and writing it would
            // cost this frame more than the decode.
            std::optional<fs::path> unwritten_cache;
            auto decoded = reference_cache_image(resolve_reference_load_path(source), app.reference_cache_max_dim,
                                                 &unwritten_cache);
            if (auto* image = std::get_if<RgbaImage>(&decoded)) {
                LoadedReference loaded{key, source, std::move(image->pixels), image->width, image->height};
                show_reference_image(app, loaded);
                shown = app.reference_texture && app.shown_reference_key == key;
                if (unwritten_cache) write_reference_cache_later(std::move(*unwritten_cache), std::move(loaded));
            } else {
                set_load_failed_status(app, std::get<ImageError>(decoded).text);
            }
        } catch (const std::bad_alloc&) {
            set_load_failed_status(app, "out of memory");
        } catch (const std::exception& e) {
            set_load_failed_status(app, e.what());
        }
        if (shown) {
            prefetch_next_reference(app);
            return;
        }
        app.reference_texture.reset();
        app.shown_reference_key.reset();
        app.waiting_for_reference = false;
        app.reference_failed_key = key;
    }

    if (app.pending_reference_key == key) return;
    start_loader(app, source, key, false);
}

} // namespace

std::string reference_key(const fs::path& source, std::uint32_t max_dim) {
    return path_display_text(source) + "|" + std::to_string(max_dim);
}

const fs::path* current_reference_source(const AppState& app) {
    if (app.reference_position >= app.reference_order.size()) return nullptr;
    std::uint64_t index = app.reference_order[app.reference_position];
    if (index >= app.reference_paths.size()) return nullptr;
    return &app.reference_paths[index];
}

void poll_background_jobs(AppState& app) {
    poll_small_build(app);
    take_current_load_result(app);
    take_prefetch_result(app);
    ensure_current_reference_shown(app);
}

void show_reference_image(AppState& app, const LoadedReference& loaded) {
    const std::size_t expected = static_cast<std::size_t>(loaded.width) * loaded.height * 4;
    TextureHandle texture;
    if (loaded.width != 0 && loaded.height != 0 && loaded.pixels.size() == expected)
        texture = app.services.textures->create("reference-" + path_display_text(loaded.source), loaded.width,
                                                loaded.height, loaded.pixels.data(), TextureFilter::Linear);
    if (!texture) {
        // The renderer refused the texture (or the buffer does not match its size): nothing is shown,
        // and the entry is loaded again at the next poll.
        app.reference_texture.reset();
        app.shown_reference_key.reset();
        app.pending_reference_key.reset();
        app.reference_load_rx.reset();
        set_load_failed_status(app, "the image could not be uploaded");
        return;
    }
    app.reference_texture = std::move(texture);
    app.shown_reference_key = loaded.key;
    app.reference_failed_key.reset();
    app.pending_reference_key.reset();
    app.reference_load_rx.reset();

    if (!app.timer_running) {
        app.waiting_for_reference = false;
        app.next_phase = TimerPhase::None;
    }
    const bool end_reloaded = app.session_end_reference_key == loaded.key;
    app.session_end_reference_key.reset();
    if (end_reloaded) return;
    app.loaded_badge_until = app.now() + LOADED_BADGE_DURATION;

    const std::string shown = std::to_string(app.reference_position + 1);
    const std::string listed = std::to_string(app.reference_paths.size());
    const bool japanese = app.language == Language::Japanese;
    if (app.reference_order_mode == ReferenceOrderMode::Sequential)
        app.status_message = japanese ? "読み込み完了。" + shown + " / " + listed + " を表示中。"
                                      : "Loaded. Showing " + shown + "/" + listed + ".";
    else
        app.status_message = japanese ? "読み込み完了。ランダムの1枚を表示中 (" + shown + "/" + listed + ")。"
                                      : "Loaded. Showing a random image (" + shown + "/" + listed + ").";
}

void prefetch_next_reference(AppState& app) {
    const std::uint64_t next = app.reference_position + 1;
    if (app.reference_position == UINT64_MAX || next >= app.reference_order.size() ||
        app.reference_order[next] >= app.reference_paths.size()) {
        app.prefetched_reference.reset();
        app.prefetch_key.reset();
        app.prefetch_rx.reset();
        return;
    }
    const fs::path& source = app.reference_paths[app.reference_order[next]];
    std::string key = reference_key(source, app.reference_cache_max_dim);
    if (app.shown_reference_key == key || app.pending_reference_key == key || app.prefetch_key == key ||
        (app.prefetched_reference && app.prefetched_reference->key == key))
        return;
    start_loader(app, source, key, true);
}

void load_reference_worker(ReferenceLoadRequest request) {
    try {
        // A Small copy may have appeared since the request was made.
        fs::path path = resolve_reference_load_path(request.source);
        auto decoded = reference_cache_image(path, request.max_dim);
        if (auto* image = std::get_if<RgbaImage>(&decoded))
            request.tx.send(LoadedReference{request.key, request.source, std::move(image->pixels), image->width,
                                            image->height});
        else
            request.tx.send(ReferenceLoadFailed{request.key, std::get<ImageError>(decoded).text});
    } catch (const std::bad_alloc&) {
        try {
            request.tx.send(ReferenceLoadFailed{request.key, "out of memory"});
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            request.tx.send(ReferenceLoadFailed{request.key, e.what()});
        } catch (...) {
        }
    } catch (...) {
        // Nothing to say: dropping the sender tells the UI the load is gone.
    }
}

bool is_current_reference_shown(const AppState& app) {
    const fs::path* source = current_reference_source(app);
    if (!source || !app.reference_texture || !app.shown_reference_key) return false;
    return *app.shown_reference_key == reference_key(*source, app.reference_cache_max_dim);
}

bool current_reference_has_small_copy(const AppState& app) {
    const fs::path* source = current_reference_source(app);
    if (!source) return false;
    return is_in_small_folder(*source) || resolve_reference_load_path(*source) != *source;
}

bool is_loaded_badge_due(const AppState& app, Instant now) {
    return app.loaded_badge_until && now < *app.loaded_badge_until;
}

bool start_reference_thread(std::function<void()> body) {
    running_threads.fetch_add(1);
    try {
        std::thread([body = std::move(body)]() mutable {
            {
                // Everything the body owns (its channel ends above all) is gone before the count drops.
                std::function<void()> own = std::move(body);
                try {
                    own();
                } catch (...) {
                }
            }
            running_threads.fetch_sub(1);
        }).detach();
        started_threads.fetch_add(1);
        return true;
    } catch (...) {
        running_threads.fetch_sub(1);
        return false;
    }
}

int reference_threads_running() { return running_threads.load(); }

std::uint64_t reference_threads_started() { return started_threads.load(); }

} // namespace tindrel
