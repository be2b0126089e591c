/*
 * Creates a file through a POSIX descriptor, fills, flushes and closes it, and renames finished
 * files into place. write, set_mode and sync need the descriptor that close sets to -1; after that
 * they fail with EBADF. Failed system calls come back as an Error holding the system's text. The
 * fault hook and the moves of NewFile are compiled on Windows too, the rest only elsewhere.
 */
#include "platform/new_file.h"

#include <atomic>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#endif

namespace tindrel {

namespace fs = std::filesystem;

namespace {

std::atomic<FileFaultHook> file_fault_hook{nullptr};

} // namespace

void set_file_fault_hook(FileFaultHook hook) { file_fault_hook.store(hook); }

// The pointer is loaded once, so the null test and the call see the same hook even if another
// thread clears it in between.
bool injected_file_fault(FileStep step) {
    FileFaultHook hook = file_fault_hook.load();
    return hook && hook(step);
}

// The member initialisers run first, so the assignment's release finds no open file.
NewFile::NewFile(NewFile&& other) noexcept { *this = std::move(other); }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
        mode_ = std::exchange(other.mode_, std::nullopt);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
    }
    return *this;
}

NewFile::~NewFile() { release(); }

#ifndef _WIN32

namespace {

// A code of 0 becomes EIO, so a failure never carries the text for success.
Error errno_error(int code) { return Error{std::generic_category().message(code ? code : EIO)}; }

} // namespace

Result<NewFile> NewFile::create(const fs::path& path, fs::perms mode) {
    // O_NOFOLLOW as well: a dangling link under the name would otherwise not count as taken.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(mode) & 07777);
    if (fd < 0) return errno_error(errno);
    NewFile file;
    file.path_ = path;
    file.fd_ = fd;
    return file;
}

// The system may take fewer bytes than asked: of 10000, a first call that takes 4096 leaves 5904
// for the next. On failure, what was already written stays in the file. A size of 0 succeeds
// without a call.
Status NewFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) return errno_error(EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        // Without progress the loop would never end.
        if (n == 0) return errno_error(EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Status NewFile::set_mode(fs::perms mode) {
    if (fd_ < 0) return errno_error(EBADF);
    if (::fchmod(fd_, static_cast<mode_t>(mode) & 07777) != 0) return errno_error(errno);
    return {};
}

Status NewFile::sync() {
    if (fd_ < 0) return errno_error(EBADF);
    if (injected_file_fault(FileStep::Sync)) return errno_error(EIO);
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) return errno_error(errno);
    }
    return {};
}

Status NewFile::close() {
    if (fd_ < 0) return errno_error(EBADF);
    // Linux closes the descriptor even when close reports an error; never retry it.
    int result = ::close(std::exchange(fd_, -1));
    if (injected_file_fault(FileStep::Close)) return errno_error(EIO);
    if (result != 0 && errno != EINTR) return errno_error(errno);
    return {};
}

Status sync_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno_error(errno);
    int result = 0;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // Saved before the close below, which may overwrite errno.
    const int code = errno;
    ::close(fd);
    if (result != 0 || injected_file_fault(FileStep::Sync)) return errno_error(result != 0 ? code : EIO);
    return {};
}

Status sync_folder(const fs::path& folder) {
    // A bare name such as "a.png" has an empty parent path, which open would refuse; its folder is
    // the working one.
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write but not read can't be opened to flush; the rename in it stands as it is.
    if (fd < 0) return errno == EACCES ? Status{} : errno_error(errno);
    int result = 0;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int code = errno;
    ::close(fd);
    if (injected_file_fault(FileStep::FolderSync)) return errno_error(EIO);
    // Some file systems can't flush a folder at all (EINVAL): nothing more can be done there.
    if (result != 0 && code != EINVAL) return errno_error(code);
    return {};
}

// An error does not always mean that nothing moved: when the folder flush fails, the rename has
// already happened. A rename across file systems fails, as nothing is copied here.
Status move_into_place(const fs::path& from, const fs::path& to, bool sync) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error(errno);
    if (sync) return sync_folder(to.parent_path());
    return {};
}

// The result of this close is dropped, so a caller who must know of a failure calls close first.
void NewFile::release() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

#endif

} // namespace tindrel
