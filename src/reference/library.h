#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "platform/text.h"
#include "reference/reference_session.h"
#include "reference/small_copies.h"
#include "platform/clock.h"
#include "settings/enums.h"

namespace tindrel {

struct AppState;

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
// What the application's settings give an order build.
OrderRules order_rules(const AppState& app);

// Removes every entry equal to text, byte for byte, keeping the order of the rest.
void remove_path_entry(std::vector<std::string>& list, const std::string& text);

// Makes an order position current; a position past the end is ignored.
void select_reference(AppState& app, std::uint64_t position);
// Drops the shown, pending and prefetched reference with their channels.
void clear_shown_reference(AppState& app);

} // namespace tindrel
