/*
 * Builds a stamp from a single stat call, so length and time describe the same moment.
 */
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/file_stamp.h"

namespace tindrel {

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path) {
    // stat's own times: the library clock's epoch is not 1970 everywhere.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.length = static_cast<std::uint64_t>(st.st_size);
    // The unsigned seconds can't hold a time before 1970: modified then stays empty while the
    // length is still given.
    if (st.st_mtim.tv_sec >= 0 && st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < 1000000000)
        stamp.modified = FileStamp::Time{static_cast<std::uint64_t>(st.st_mtim.tv_sec),
                                         static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    return stamp;
}

} // namespace tindrel
#endif
