#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tindrel {

// The error text for a pipe, device or anything else that is neither a file nor a directory.
inline constexpr const char* NOT_A_REGULAR_FILE = "Not a regular file";

// A file opened for reading that is known to be a regular file. The open never blocks (a FIFO named like
// an image must not stall the thread that opens it) and the kind of file is checked on the open handle,
// so a path swapped between a check and the open can't slip a device or a pipe past it.
class RegularFile {
public:
    // The file, or the error text: the system's text for a failed open, "Not a regular file" for a
    // directory, pipe or device, or a "too large" text when it holds more than max_bytes.
    static Result<RegularFile> open(const std::filesystem::path& path, std::uint64_t max_bytes);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }
    // Permission bits as the file system reports them.
    std::filesystem::perms permissions() const { return perms_; }

    // Up to n bytes from offset; fewer at the end of the file. -1 on a read error (errno is kept).
    long long read_at(std::uint64_t offset, void* buffer, std::size_t n);
    // The system's text for the read error that just happened.
    static std::string read_error_text();
    // The whole file, read up to its end; a file that grew past the limit since the open fails too.
    Result<std::vector<std::uint8_t>> read_all();

private:
    RegularFile() = default;
    void close();
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
    std::uint64_t max_bytes_ = 0;
    std::filesystem::perms perms_ = std::filesystem::perms::unknown;
};

// "File too large (N MB; at most M MB)".
std::string file_too_large_text(std::uint64_t size, std::uint64_t max_bytes);

// Opens and reads a regular file whole; the error is its text, as RegularFile::open gives it.
Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

} // namespace tindrel
