/*
 * Builds a stamp from one attribute query by path, without opening the file, joining the 32-bit
 * halves of size and time.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/file_stamp.h"

namespace tindrel {

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path) {
    // The file's own FILETIME (100 ns ticks since 1601), taken to 1970 here.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FileStamp stamp;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        stamp.length = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    else
        stamp.length = 0;
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    const std::uint64_t unix_epoch_ticks = 116444736000000000ull;
    // An earlier time would wrap round in the unsigned subtraction, so modified stays empty for
    // it.
    if (ticks >= unix_epoch_ticks) {
        const std::uint64_t since = ticks - unix_epoch_ticks;
        // 25000001 ticks since 1970 give 2 seconds, and the remaining 5000001 ticks give 500000100
        // nanoseconds.
        stamp.modified = FileStamp::Time{since / 10000000ull, static_cast<std::uint32_t>((since % 10000000ull) * 100)};
    }
    return stamp;
}

} // namespace tindrel
