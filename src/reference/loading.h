#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "reference/reference_threads.h"
#include "reference/reference_types.h"
#include "reference/shown_reference.h"

namespace tindrel {

struct AppState;

// How long the "Loaded" badge stays after a reference is shown.
constexpr Millis LOADED_BADGE_DURATION{1200};

// Identifies a decoded reference: "<source path>|<size limit>".
std::string reference_key(const std::filesystem::path& source, std::uint32_t max_dim);

// Takes up what background threads sent, then makes sure the current reference is shown.
void poll_background_jobs(AppState& app);
// Uploads a decoded reference and makes it the shown one; its pixels are only read.
void show_reference_image(AppState& app, const LoadedReference& loaded);
// The renderer lost every texture: the shown reference is decoded and uploaded again (from its cache
// file), or, when that fails, loaded again as after a failed load. The prefetch holds pixels, no texture.
void reference_texture_lost(AppState& app);
// Starts, keeps or drops the prefetch of the entry after the current one.
void prefetch_next_reference(AppState& app);
// Body of a loader thread: decodes one reference and sends exactly one result.
void load_reference_worker(ReferenceLoadRequest request);

// A texture is shown and it is the current entry's.
bool is_current_reference_shown(const AppState& app);
// The current entry lies in a Small folder or has a Small copy, so it loads on the UI thread.
bool current_reference_has_small_copy(const AppState& app);
// The "Loaded" badge is still due at the given instant.
bool is_loaded_badge_due(const AppState& app, Instant now);

// The listed path of the current entry, or null when the position or its entry is out of range.
const std::filesystem::path* current_reference_source(const AppState& app);

// Hands a request to a detached thread running load_reference_worker; fails when the system refuses it.
Status launch_reference_loader(ReferenceLoadRequest request);

} // namespace tindrel
