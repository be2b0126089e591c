#ifndef _WIN32
#include <system_error>

#include "platform/folders.h"

namespace tindrel {

namespace fs = std::filesystem;

Status visit_folder(const fs::path& folder, const std::function<bool(const fs::path& entry)>& visit) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return {};
    if (ec) return Error{ec.message()};
    // An entry that fails to read ends what the iterator can give; the ones before it stand.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (!visit(it->path())) break;
    }
    return {};
}

} // namespace tindrel
#endif
