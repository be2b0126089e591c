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
    // Waits until what was written is on the disk itself (fsync, FlushFileBuffers): a power cut after a
    // rename that nothing flushed can leave the new name on an empty file.
    Status sync();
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

// Renames from over to, replacing what to names. With sync_folder the folder's own entry is flushed too
// (POSIX; on Windows the move itself is write-through), so the new name survives a power cut; a run of
// many files may instead flush the folder once at its end with sync_folder().
Status move_into_place(const std::filesystem::path& from, const std::filesystem::path& to, bool sync_folder);
// Flushes a file that is already written and closed (one an encoder wrote itself) to disk.
Status sync_file(const std::filesystem::path& path);
// Flushes a folder's entries to disk (renames and creations in it). Nothing to do on Windows, whose
// moves are write-through, nor on file systems that can't flush a folder.
Status sync_folder(const std::filesystem::path& folder);

// Test seam: the steps of a write that only a failing disk fails. A hook that returns true makes that
// step fail as an I/O error would (a close still closes). FolderSync is sync_folder's flush, where the
// system has one to do.
enum class FileStep { Sync, Close, FolderSync };
using FileFaultHook = bool (*)(FileStep step);
void set_file_fault_hook(FileFaultHook hook);
// Whether the seam fails this step now (for the writers of both systems).
bool injected_file_fault(FileStep step);

} // namespace tindrel
