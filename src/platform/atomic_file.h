#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/new_file.h"
#include "platform/result.h"

namespace tindrel {

// Where a write to target lands: target itself, or, when it is a symbolic link, the file its chain of
// links ends at (so a linked settings file stays a link and its target gets the new text). An error
// when the chain loops, or when what it names exists but is not a regular file: a directory, pipe or
// device is never replaced.
Result<std::filesystem::path> resolve_write_target(const std::filesystem::path& target);

// How a finished write reaches the disk before it counts as done.
enum class DiskFlush {
    // The file, and then its folder's entry: a power cut leaves the old file or the new one.
    Now,
    // The file; its folder's entry is left to one sync_folder() call at the end of a run of files (an
    // export of many frames).
    FolderLater,
    // Neither: for a file that is only a copy of what the program can make again, whose readers find a
    // torn or empty one and make it again (the reference cache). Still renamed into place whole, so no
    // reader sees it half-written while the system runs.
    Skip,
};

// Writes data to a temporary file beside the file target resolves to and renames it over that file, so
// readers and crashes never see a half-written file under the real name; the data is on the disk before
// the rename (unless flush says Skip), so a power cut leaves the old file or the new one, never an empty one. The file gets mode
// when given; otherwise an existing file keeps its permission bits and a new one gets the usual mode
// (less umask). Fails with the system's text and leaves no temporary behind.
Status write_file_atomic(const std::filesystem::path& target, const void* data, std::size_t size,
                         std::optional<std::filesystem::perms> mode = std::nullopt,
                         DiskFlush flush = DiskFlush::Now);
inline Status write_file_atomic(const std::filesystem::path& target, std::string_view data,
                                     std::optional<std::filesystem::perms> mode = std::nullopt) {
    return write_file_atomic(target, data.data(), data.size(), mode);
}

// A unique temporary name beside the file target resolves to, short whatever the target's name, not
// ending in an image extension, for encoders that write files themselves. Rename it into place with
// commit_temp_file, which flushes it to disk (as flush says) and gives it the mode of the file it replaces.
std::filesystem::path temp_path_for(const std::filesystem::path& target);
Status commit_temp_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                        DiskFlush flush = DiskFlush::Now);

// True for a name temp_path_for makes, ".tindrel-<pid>-<n>.tmp"; pid receives the writer's id.
bool is_temp_file_name(std::string_view name, unsigned long long* pid = nullptr);
// True for the form earlier versions made, "<name>.<pid>-<thread>-<n>.tmp"; pid receives the writer's id.
// Anybody's file can have such a name (taxes.2024-04-15.tmp), so it proves nothing outside our own folders.
bool is_earlier_temp_file_name(std::string_view name, unsigned long long* pid = nullptr);

// Whose folder a cleanup works in.
enum class FolderOwner {
    // A folder the user keeps files in: the working folder, the folder an export goes to. Only what this
    // program can prove it made goes: the ".tindrel-<pid>-<n>.tmp" names.
    User,
    // A folder this program made and fills alone (Small, its _thumbs, reference_cache): what earlier
    // versions left there under their own form of name goes too.
    Program,
};

// Removes the temporaries that a killed or crashed run of this program left in folder: files whose name
// is ours (as owner allows), last written before this process started, by a process that is no longer
// running. Anything else, and anything that can't be read, is left alone. Returns how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, FolderOwner owner);

// Test seam: called with the finished temporary and its final name just before the rename.
using BeforeCommitHook = void (*)(const std::filesystem::path& temp, const std::filesystem::path& target);
void set_before_commit_hook(BeforeCommitHook hook);

} // namespace tindrel

namespace tindrel {

// A file written piece by piece under a temporary name beside its target and renamed into place by
// commit. Until then the target, if it exists, is untouched; a writer dropped without a commit removes
// its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; fails with the system's reason.
    Status open();
    // False once any write has failed; the first failure's reason is kept for commit. Small writes are
    // gathered into larger ones.
    bool write(const void* data, std::size_t size);
    // Writes what is gathered, flushes it to disk, closes the file and renames it over the target; the
    // first failure's reason when anything failed on the way, and then no temporary is left.
    Status commit(DiskFlush disk_flush = DiskFlush::Now);

private:
    // Writes what is gathered; a failure is kept as the first one.
    void flush();
    void discard();
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::optional<NewFile> file_;
    std::vector<char> pending_;
    // The first failure since open; commit reports it.
    Status failure_;
};

} // namespace tindrel
