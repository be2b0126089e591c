#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tindrel {

// A file's length and last-write time, as the reference cache key records them.
struct FileStamp {
    std::uint64_t length = 0;
    struct Time {
        std::uint64_t seconds = 0; // since 1970
        std::uint32_t nanoseconds = 0;
    };
    std::optional<Time> modified;
};

// The stamp of the file (links followed), or nothing when its metadata can't be read. A folder has
// length 0 on Windows.
std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path);

} // namespace tindrel
