#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tindrel {

// fopen by path, wide on Windows so names outside the system code page open too.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Where a write to target lands: target itself, or, when it is a symbolic link, the file its chain of
// links ends at (so a linked settings file stays a link and its target gets the new text). The error
// text when the chain loops, or when what it names exists but is not a regular file: a directory, pipe
// or device is never replaced.
std::variant<std::filesystem::path, std::string> resolve_write_target(const std::filesystem::path& target);

// Writes data to a temporary file beside the file target resolves to and renames it over that file, so
// readers and crashes never see a half-written file under the real name. The file gets mode when given;
// otherwise an existing file keeps its permission bits and a new one gets the usual mode (less umask).
// Returns the system's error text, empty on success.
std::string write_file_atomic(const std::filesystem::path& target, const void* data, std::size_t size,
                              std::optional<std::filesystem::perms> mode = std::nullopt);
inline std::string write_file_atomic(const std::filesystem::path& target, std::string_view data,
                                     std::optional<std::filesystem::perms> mode = std::nullopt) {
    return write_file_atomic(target, data.data(), data.size(), mode);
}

// A unique temporary name beside the file target resolves to, not ending in an image extension, for
// encoders that write files themselves. Rename it into place with commit_temp_file, which also gives it
// the mode of the file it replaces.
std::filesystem::path temp_path_for(const std::filesystem::path& target);
std::string commit_temp_file(const std::filesystem::path& temp, const std::filesystem::path& target);

// True for a name temp_path_for makes: "<name>.<pid>-<thread>-<n>.tmp"; pid receives the writer's id.
bool is_temp_file_name(std::string_view name, unsigned long long* pid = nullptr);

// Removes the temporaries that a killed or crashed run of this program left in folder: files whose name
// temp_path_for made, last written before this process started, by a process that is no longer running.
// Anything else, and anything that can't be read, is left alone. Returns how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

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

    // The system's reason when the temporary file can't be created, empty otherwise.
    std::string open();
    // False once any write has failed; the first failure's reason is kept for commit.
    bool write(const void* data, std::size_t size);
    // Flushes and closes the file and renames it over the target. The first failure's reason, or empty.
    std::string commit();

private:
    void discard();
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool failed_ = false;
};

} // namespace tindrel
