#include "platform/folders.h"

#include <system_error>

#include "platform/new_file.h"

namespace tindrel {

namespace fs = std::filesystem;

Result<std::vector<fs::path>> list_folder(const fs::path& folder) {
    std::vector<fs::path> entries;
    Status visited = visit_folder(folder, [&](const fs::path& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!visited) return Error{visited.error()};
    return entries;
}

Result<std::vector<fs::path>> create_folders(const fs::path& folder) {
    fs::path target = folder;
    // "a/b/" names the folder b.
    while (!target.has_filename() && target.has_relative_path()) target = target.parent_path();
    if (target.empty()) return Error{std::make_error_code(std::errc::invalid_argument).message()};

    // The folders that are not there yet, innermost first. A folder above that can't be looked at ends
    // the walk: making the ones below it then fails with the system's reason.
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty();) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(p, ec);
        if (status.type() != fs::file_type::not_found) break;
        missing.push_back(p);
        fs::path parent = p.parent_path();
        if (parent == p) break;
        p = std::move(parent);
    }

    std::vector<fs::path> made;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        // False without an error when another writer made it first: then it is not ours to flush or remove.
        if (!fs::create_directory(*it, ec)) {
            if (ec) return Error{ec.message()};
            continue;
        }
        made.push_back(*it);
        // The new folder's entry lives in the folder above: until that is on the disk, a power cut can
        // take the folder away with every file written into it since.
        if (Status flushed = sync_folder(it->parent_path()); !flushed) return Error{flushed.error()};
    }
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (ec) return Error{ec.message()};
    if (!fs::is_directory(status)) return Error{std::make_error_code(std::errc::not_a_directory).message()};
    return made;
}

void remove_empty_folders(const std::vector<fs::path>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ec;
        // Only a folder still: a file put under its name since is somebody's.
        if (!fs::is_directory(fs::symlink_status(*it, ec)) || ec) continue;
        // Removing a folder fails while anything is in it, so a folder someone filled stays. (No listing
        // first: a file can come between the two.)
        fs::remove(*it, ec);
    }
}

} // namespace tindrel
