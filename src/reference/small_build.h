#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel.h"
#include "reference/reference_types.h"

namespace tindrel {

struct AppState;

// The open mode brings this many leading images up to date on the UI thread before the list shows.
constexpr std::size_t OPEN_MODE_FOREGROUND_IMAGES = 6;

// Makes the folder the session's, then opens it: at once when it has a Small folder (or
// is one), else after asking whether to build one first.
void open_reference_folder(AppState& app, const std::filesystem::path& folder);

// "Update Small" (rebuild false) and "Rebuild Small" (rebuild true) of the current folder.
void request_small_build(AppState& app, bool rebuild);

// Empties the list and starts a background build of the folder's Small copies.
void start_small_build(AppState& app, std::filesystem::path folder, bool rebuild);

// The result and progress half of the per-frame poll: takes up the build's result, then drains its
// progress messages.
void poll_small_build(AppState& app);

// Converts the folder's images into its Small folder. Open mode (build false): the first few images on
// the calling thread, the missing rest on one detached filler thread; errors are dropped. Build mode:
// every image on a pool of converter threads, progress sent as it goes; the first error fails the build.
// When the system refuses a converter thread it throws, leaving the converters already started to finish
// the queue, so the build thread ends without a result.
// `workers` is the pool size (at least 1 is used); `convert` replaces build_resized_reference in tests.
// One image conversion; fails with the text naming the file.
using ConvertReference = Status (*)(const std::filesystem::path& source, const std::filesystem::path& small,
                                         std::uint32_t max_dim, bool overwrite);
struct SmallBuildPool;
// Starts one converter thread running small_cache_pool_worker; throws when the system refuses it. Tests
// swap it to play a system that runs out of threads.
using StartConverter = std::thread (*)(SmallBuildPool pool);

SmallBuildResult prepare_small_folder(const std::filesystem::path& folder, std::uint32_t max_dim, bool build,
                                      bool overwrite, std::optional<Sender<SmallBuildProgress>> progress,
                                      unsigned workers, ConvertReference convert = nullptr,
                                      StartConverter start_converter = nullptr);

// The build thread's start record.
struct SmallBuildRequest {
    Sender<SmallBuildProgress> progress;
    Sender<SmallBuildResult> result;
    std::filesystem::path folder;
    std::uint32_t max_dim = 0;
    bool rebuild = false;
    unsigned workers = 1;
};
void prepare_references_worker(SmallBuildRequest request);

// What the converters of one build share.
struct SmallBuildShared {
    std::mutex queue_mutex;
    // One job per Small copy name: the sources that write it, in listing order.
    std::deque<std::vector<std::filesystem::path>> queue;
    std::atomic<std::uint64_t> done{0};
    std::mutex error_mutex;
    std::optional<std::string> first_error;
};

// What each converter thread is given.
struct SmallBuildPool {
    std::shared_ptr<SmallBuildShared> shared;
    std::optional<Sender<SmallBuildProgress>> progress;
    std::filesystem::path small_folder;
    std::uint64_t total = 0;
    std::uint32_t max_dim = 0;
    bool overwrite = false;
    ConvertReference convert = nullptr; // build_resized_reference unless a test swaps it
};
void small_cache_pool_worker(SmallBuildPool pool);
// The build's jobs: the images in listing order, those whose Small copies share a name in one job.
std::deque<std::vector<std::filesystem::path>> group_by_copy_name(const std::vector<std::filesystem::path>& images);

// The open mode's filler: converts the given images one after another, reporting nothing.
void small_cache_sequential_worker(std::vector<std::filesystem::path> sources, std::filesystem::path small_folder,
                                   std::uint32_t max_dim);

// The file name of a path as text, or "image" when it has none or it is not valid text.
std::string progress_name(const std::filesystem::path& path);

} // namespace tindrel
