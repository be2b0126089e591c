#pragma once
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/result.h"

namespace tindrel {

// Every listing of a folder goes through here. Calls visit with each entry of folder (folder / name), in
// the order the system gives them, until visit returns false; an entry that can't be read is skipped. A
// folder that is not there, or is not a folder, has none. A folder the system won't open (no permission;
// on Windows a path longer than the system allows the program) is an error with the system's reason,
// given before anything in it is looked at.
//
// On Windows the system's own calls list the long (\\?\) form of the path: the MinGW runtime's
// std::filesystem iteration copies a long path into a buffer of 260 characters and then lists whatever
// the cut path names, the working folder among others.
Status visit_folder(const std::filesystem::path& folder,
                    const std::function<bool(const std::filesystem::path& entry)>& visit);
// The same entries, all of them.
Result<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder);

// Makes folder and its missing parents, and flushes the folder above each one it made, so that a new
// folder, and the files then written and flushed into it, survive a power cut. Gives the folders it made,
// outermost first (none when folder was there already), or the system's reason.
Result<std::vector<std::filesystem::path>> create_folders(const std::filesystem::path& folder);

// Removes the folders a failed write made, innermost first, each only while it is empty: a folder that
// was there before, or that holds anything at all, stays.
void remove_empty_folders(const std::vector<std::filesystem::path>& made);

} // namespace tindrel
