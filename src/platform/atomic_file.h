#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tindrel {

// fopen by path, wide on Windows so names outside the system code page open too.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Writes data to a temporary file in the target's folder and renames it over the target, so readers
// and crashes never see a half-written file under the real name. Returns the system's error text, empty
// on success.
std::string write_file_atomic(const std::filesystem::path& target, const void* data, std::size_t size);
inline std::string write_file_atomic(const std::filesystem::path& target, std::string_view data) {
    return write_file_atomic(target, data.data(), data.size());
}

// A unique temporary name next to target, not ending in an image extension, for encoders that write
// files themselves. Rename it into place with commit_temp_file.
std::filesystem::path temp_path_for(const std::filesystem::path& target);
std::string commit_temp_file(const std::filesystem::path& temp, const std::filesystem::path& target);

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
