#include "reference/small_build.h"

#include <algorithm>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_limits.h"
#include "platform/system.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "reference/croquis_session.h"
#include "reference/library.h"
#include "reference/reference_threads.h"
#include "reference/small_copies.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

// refused receives the system's reason when it would not look at the path at all (too long a path, no
// permission on a folder above it), as against a path that names nothing.
bool is_existing_directory(const fs::path& path, std::optional<std::string>* refused = nullptr) {
    if (path.empty()) return false;
    // Windows with long paths off: refused up front, whatever a look at it would say (Wine's answers it).
    if (std::optional<std::string> too_long = path_refusal(path)) {
        if (refused) *refused = std::move(too_long);
        return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && refused) {
        if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            *refused = ec.message();
        else
            *refused = path_refusal(path);
    }
    return !ec && fs::is_directory(status);
}

// A running build that nobody will take up any more: its threads run on, their sends fail, and
// nothing here waits for it.
void abandon_build(AppState& app) {
    if (app.session.abandon_build()) app.timer.stop_waiting();
}

std::thread start_pool_thread(SmallBuildPool pool) { return std::thread(small_cache_pool_worker, std::move(pool)); }

std::string conversion_failure(const std::string& name, const char* why) {
    return "Failed to build resized reference image " + name + ": " + why;
}

void record_error(SmallBuildShared& shared, const std::string& error) {
    std::lock_guard<std::mutex> lock(shared.error_mutex);
    if (!shared.first_error) shared.first_error = error;
}

// One image of a converter's job: the message before, the conversion, the count and the message after.
// False when the converter must end (out of memory outside the conversion).
bool convert_one(SmallBuildPool& pool, const fs::path& path) {
    ConvertReference convert = pool.convert ? pool.convert : &build_resized_reference;
    SmallBuildShared& shared = *pool.shared;
    {
        std::string name;
        try {
            name = progress_name(path);
            if (pool.progress) pool.progress->send(SmallBuildProgress{name, shared.done.load(), pool.total});

            // A conversion that throws (a huge image that exhausts memory, say) is that image's failure:
            // it must fail the build, not vanish from it.
            Status converted;
            try {
                converted = convert(path, pool.small_folder, pool.max_dim, pool.overwrite);
            } catch (const std::bad_alloc&) {
                converted = Error{conversion_failure(name, "out of memory")};
            } catch (const std::exception& e) {
                converted = Error{conversion_failure(name, e.what())};
            } catch (...) {
                converted = Error{conversion_failure(name, "unexpected error")};
            }
            // A failure that came without a text is a failure all the same, and the status names its image.
            if (!converted)
                record_error(shared, converted.error().empty() ? conversion_failure(name, "unexpected error")
                                                               : converted.error());

            std::uint64_t done = shared.done.fetch_add(1) + 1;
            if (pool.progress) pool.progress->send(SmallBuildProgress{name, done, pool.total});
        } catch (...) {
            // Out of memory outside the conversion itself: still fail the build rather than end quietly.
            try {
                record_error(shared, conversion_failure(name.empty() ? "image" : name, "out of memory"));
            } catch (...) {
            }
            return false;
        }
    }
    return true;
}


} // namespace

std::string progress_name(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty()) return "image";
#ifdef _WIN32
    try {
        auto text = name.u8string();
        return std::string(text.begin(), text.end());
    } catch (...) {
        return "image";
    }
#else
    if (!is_valid_utf8(name.native())) return "image";
    return name.native();
#endif
}

void open_reference_folder(AppState& app, const fs::path& folder_path) {
    app.session.choose_folder(folder_path);

    if (app.timer.active()) stop_croquis_timer(app);
    // A build of the folder shown before must not take over this one when it ends.
    abandon_build(app);

    const fs::path folder = app.session.trimmed_folder();
    std::optional<std::string> refused;
    if (!is_existing_directory(folder, &refused)) {
        app.session.reset(SessionReset::List);
        clear_shown_reference(app);
        app.status_message = refused ? reference_folder_error_text(app.language, folder, *refused)
                                     : tr(app.language, "Reference folder not found.", "参照フォルダが見つかりません。");
        return;
    }

    if (is_named_small_folder(folder) || has_small_folder(folder)) {
        // Conversion failures only cost speed here: images without a copy load from their sources.
        try {
            (void)prepare_small_folder(folder, app.reference_cache_max_dim, false, false, std::nullopt, 1);
        } catch (...) {
        }
        on_reference_list_ready(app, folder);
        return;
    }

    const YesNoQuestion english{"Create Small folder",
                                "Create Small first, then load this folder?\n"
                                "\n"
                                "Yes: build Small, then load.\n"
                                "No: cancel loading for now.",
                                {"Yes", "No"}};
    const YesNoQuestion japanese{"Small フォルダー作成",
                                 "Small を作成してから読み込みますか？\n"
                                 "\n"
                                 "はい: Small を作成してから読み込みます。\n"
                                 "いいえ: 今回の読み込みは中止します。",
                                 {"はい", "いいえ"}};
    const YesNoAnswer answer =
        app.services.dialogs->ask_yes_no(app.language == Language::Japanese ? japanese : english, english);
    if (answer && *answer)
        start_small_build(app, folder, false);
    else if (!answer)
        app.status_message = tr(app.language, "Could not ask about the Small folder: ",
                                "Small フォルダーの確認ができませんでした: ") + answer.error();
    else
        app.status_message = tr(app.language, "Loading cancelled because no Small folder exists.",
                                "Small フォルダーが無いので読み込みを中止しました。");
}

void request_small_build(AppState& app, bool rebuild) {
    fs::path folder = app.session.trimmed_folder();
    if (is_existing_directory(folder))
        start_small_build(app, std::move(folder), rebuild);
    else
        app.status_message = tr(app.language, "Choose a reference folder first.", "先に参照フォルダーを選んでください。");
}

void start_small_build(AppState& app, fs::path folder, bool rebuild) {
    const std::uint64_t total = count_image_entries(folder);

    auto [result_tx, result_rx] = make_channel<SmallBuildResult>();
    auto [progress_tx, progress_rx] = make_channel<SmallBuildProgress>();
    app.session.start_build(total, std::move(result_rx), std::move(progress_rx));
    clear_shown_reference(app);
    app.timer.wait_for_build();

    app.status_message = rebuild ? tr(app.language, "Rebuilding Small folder...", "Small フォルダーを再生成中です…")
                                 : tr(app.language, "Building Small folder...", "Small フォルダーを変換中です…");

    unsigned workers = app.services.system->processor_count();
    if (workers == 0) workers = 4;

    SmallBuildRequest request{std::move(progress_tx), std::move(result_tx), std::move(folder),
                              app.reference_cache_max_dim, rebuild, workers};
    if (!start_reference_thread(
            [request = std::move(request)]() mutable { prepare_references_worker(std::move(request)); })) {
        // The system refused the build's thread: the build ends here, as one that gave no result.
        abandon_build(app);
        app.status_message = tr(app.language, "Small build failed.", "Small 変換に失敗しました。");
    }
}

void poll_small_build(AppState& app) {
    SmallBuildPoll poll = app.session.poll_build(tr(app.language, "Small build failed.", "Small 変換に失敗しました。"));
    if (!poll.result) return;
    if (*poll.result) {
        on_reference_list_ready(app, **poll.result);
    } else {
        app.timer.stop_waiting();
        app.status_message = poll.result->error();
    }
}

SmallBuildResult prepare_small_folder(const fs::path& folder, std::uint32_t max_dim, bool build, bool overwrite,
                                      std::optional<Sender<SmallBuildProgress>> progress, unsigned workers,
                                      ConvertReference convert, StartConverter start_converter) {
    if (is_named_small_folder(folder)) return folder;
    if (!convert) convert = &build_resized_reference;
    if (!start_converter) start_converter = &start_pool_thread;

    const fs::path small = folder / "Small";
    // Named, as every failure of a build is: "Permission denied" alone says nothing of where. A path the
    // system won't take is refused before anything is made.
    if (std::optional<std::string> refused = path_refusal(small))
        return Error{named_error_text(path_display_text(small), *refused)};
    if (Result<std::vector<fs::path>> made = create_folders(small); !made)
        return Error{named_error_text(path_display_text(small), made.error())};
    // What a killed earlier run left half-written would otherwise lie there for good. Both folders are
    // the program's own, so the names earlier versions wrote go too.
    remove_stale_temporaries(small, FolderOwner::Program);
    remove_stale_temporaries(small / "_thumbs", FolderOwner::Program);

    const std::vector<fs::path> images = list_reference_images(folder);
    const std::size_t n = images.size();

    if (!build) {
        const std::size_t k = std::min(n, OPEN_MODE_FOREGROUND_IMAGES);
        for (std::size_t i = 0; i < k; ++i) {
            try {
                (void)convert(images[i], small, max_dim, overwrite);
            } catch (...) {
                // Dropped like any other open-mode failure: the image loads from its source.
            }
        }
        std::vector<fs::path> rest = paths_missing_small_copy(
            std::vector<fs::path>(images.begin() + static_cast<std::ptrdiff_t>(k), images.end()));
        if (rest.empty()) return folder;
        Status filler = start_reference_thread([rest = std::move(rest), small, max_dim]() mutable {
            small_cache_sequential_worker(std::move(rest), std::move(small), max_dim);
        });
        if (!filler) {
            // A refused filler costs only speed, as a failed conversion above does: the rest load from
            // their sources, and the next open fills them in. Converting them here instead would hold the
            // window for as long as the whole folder takes.
        }
        return folder;
    }

    if (n == 0) return folder;
    if (progress) progress->send(SmallBuildProgress{progress_name(images.front()), 0, n});

    auto shared = std::make_shared<SmallBuildShared>();
    shared->queue = group_by_copy_name(images);

    const unsigned count = std::max(1u, workers);
    std::vector<std::thread> converters;
    converters.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i)
            converters.push_back(start_converter(SmallBuildPool{shared, progress, small, n, max_dim, overwrite, convert}));
    } catch (...) {
        // The system refused a converter: the build ends here without a result, which the UI reports as a
        // failed build. The converters already started own their share of the queue and run on to its end.
        for (std::thread& converter : converters) converter.detach();
        throw;
    }
    for (std::thread& converter : converters) converter.join();

    progress.reset();
    std::lock_guard<std::mutex> lock(shared->error_mutex);
    if (shared->first_error) return Error{*shared->first_error};
    return folder;
}

void prepare_references_worker(SmallBuildRequest request) {
    try {
        SmallBuildResult result = prepare_small_folder(request.folder, request.max_dim, true, request.rebuild,
                                                       std::move(request.progress), request.workers);
        request.result.send(std::move(result));
    } catch (...) {
        // The result sender goes unsent; the UI reports the vanished build as "Small build failed." in the
        // user's language.
    }
}

std::deque<std::vector<fs::path>> group_by_copy_name(const std::vector<fs::path>& images) {
    // Sources whose copies share a name (a.jpg and a.png; ASCII case folded, for file systems that fold
    // it) are one job, converted in listing order by one converter, so the copy and the thumbnail always
    // come from the same source. A group stands where its first member is listed.
    std::deque<std::vector<fs::path>> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const fs::path& image : images) {
        std::string key = small_copy_stem(image);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        auto [it, added] = index.emplace(std::move(key), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(image);
    }
    return groups;
}

void small_cache_pool_worker(SmallBuildPool pool) {
    SmallBuildShared& shared = *pool.shared;
    for (;;) {
        std::vector<fs::path> group;
        {
            std::lock_guard<std::mutex> lock(shared.queue_mutex);
            if (shared.queue.empty()) return;
            group = std::move(shared.queue.front());
            shared.queue.pop_front();
        }
        for (const fs::path& path : group)
            if (!convert_one(pool, path)) return;
    }
}


void small_cache_sequential_worker(std::vector<fs::path> sources, fs::path small_folder, std::uint32_t max_dim) {
    for (const fs::path& source : sources) {
        try {
            (void)build_resized_reference(source, small_folder, max_dim, false);
        } catch (...) {
            // The filler reports nothing; a copy it could not write is tried again at the next open.
        }
    }
}

} // namespace tindrel
