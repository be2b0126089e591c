#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace tindrel {

// A file this program has just created under a name nobody had: the system call itself refuses a name
// that exists (POSIX O_EXCL, Win32 CREATE_NEW), so a write never goes through a file or link planted
// under a temporary name, and never truncates one. C runtimes disagree on fopen's "x" mode (msvcrt has
// none), hence the system calls.
class NewFile {
public:
    // Creates path for writing. On POSIX the file starts with mode (less the umask), so a private file is
    // never readable by others, not even for a moment; Windows has no such bits.
    static Result<NewFile> create(const std::filesystem::path& path,
                                  std::filesystem::perms mode = std::filesystem::perms(0666));

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Closes the file if close was not called; the file stays on disk.
    ~NewFile();

    // Writes all of data, or fails with the system's text (a full disk says so).
    Status write(const void* data, std::size_t size);
    // Gives the file exactly these permission bits, whatever the umask took (on Windows, its read-only
    // attribute, when it is closed).
    Status set_mode(std::filesystem::perms mode);
    // Closes the file; a failure here can mean data that never reached the disk.
    Status close();

private:
    NewFile() = default;
    void release();
    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
    std::optional<std::filesystem::perms> mode_; // given at the close
#else
    int fd_ = -1;
#endif
};

} // namespace tindrel
