#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "settings/enums.h"

namespace tindrel {

struct AppState;

// The order never grows past this many entries, whatever count the settings file holds: a count read
// from a hand-edited file could otherwise make the UI thread allocate without end.
constexpr std::uint64_t MAX_REFERENCE_ORDER_LENGTH = 100000;

// At most this many folders are remembered in the Recent menu.
constexpr std::size_t MAX_RECENT_REFERENCE_FOLDERS = 6;

// Records the folder, lists its images, builds the order and resets what was shown.
void on_reference_list_ready(AppState& app, const std::filesystem::path& folder);
// The status for a reference folder the system refuses (a path too long for it, no permission): the
// reason first, so a long path cut by the status line's width still shows it, then the folder.
std::string reference_folder_error_text(Language language, const std::filesystem::path& folder,
                                        const std::string& reason);

// Rebuilds the order from the listed images and the count and order settings; position 0 becomes current.
void build_reference_order(AppState& app);

// The index names a listed image that no exclusion entry matches.
bool is_reference_allowed(const AppState& app, std::uint64_t index);
// Ascending indices of the allowed images.
std::vector<std::uint64_t> matching_indices(const AppState& app);
// Removes every entry equal to text, byte for byte, keeping the order of the rest.
void remove_path_entry(std::vector<std::string>& list, const std::string& text);

// Makes an order position current; a position past the end is ignored.
void select_reference(AppState& app, std::uint64_t position);
// Drops the shown, pending and prefetched reference with their channels.
void clear_shown_reference(AppState& app);

// Seed of one shuffled pass, taken from the wall clock.
std::uint64_t shuffle_seed(WallTime wall);
// Shuffles one pass of candidates in place with the xorshift sequence started at seed.
void shuffle_pass(std::vector<std::uint64_t>& pass, std::uint64_t seed);

// A path as UTF-8 text; whatever cannot be read as text becomes U+FFFD.
std::string path_display_text(const std::filesystem::path& path);
// Full Unicode lower-case mapping of valid UTF-8 text (root locale).
std::string unicode_lower(std::string_view text);
// Removes leading and trailing Unicode white space from valid UTF-8 text.
std::string trim_unicode_space(std::string_view text);
// The last component of a path names a folder called "small" in any ASCII letter case
// (trailing separators are ignored).
bool is_named_small_folder(const std::filesystem::path& folder);

} // namespace tindrel
