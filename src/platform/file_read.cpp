/*
 * Opens a path, checks its kind and size on the open descriptor, and reads the content under a
 * byte limit fixed at the open. Moving, reading a whole file and the free function are common to
 * both platforms, while the open, close and positioned read here are the POSIX ones. In
 * read_regular_file, open records the size, limit and permissions, then read_all calls read_at
 * with rising offsets until the end or the limit. Failures come back as text in a Result.
 */
#include "platform/file_read.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tindrel {

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

} // namespace

// read_at returns -1 without setting errno when no file is open, so a zero errno is reported as
// EIO and not as success.
std::string RegularFile::read_error_text() { return errno_text(errno ? errno : EIO); }
#endif

std::string file_too_large_text(std::uint64_t size, std::uint64_t max_bytes) {
    const std::uint64_t mb = 1024 * 1024;
    // The size rounds up and the limit down, so one byte over a 10 MB limit shows as 11 MB against
    // 10 MB, never as two equal numbers.
    return "File too large (" + std::to_string((size + mb - 1) / mb) + " MB; at most " +
           std::to_string(max_bytes / mb) + " MB)";
}

RegularFile::RegularFile(RegularFile&& other) noexcept { *this = std::move(other); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, since overwriting it would leak it. The
        // exchange below then empties other, so its destructor doesn't close what now belongs
        // here.
        close();
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
        size_ = other.size_;
        max_bytes_ = other.max_bytes_;
        perms_ = other.perms_;
    }
    return *this;
}

RegularFile::~RegularFile() { close(); }

#ifndef _WIN32
void RegularFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<RegularFile> RegularFile::open(const fs::path& path, std::uint64_t max_bytes) {
    RegularFile file;
    file.max_bytes_ = max_bytes;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Error{errno_text(errno)};
    // Stored before the checks, so each early return below closes the descriptor through the
    // destructor of file.
    file.fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error{errno_text(errno)};
    // A directory keeps the system's own text, as a read of it would give.
    if (S_ISDIR(st.st_mode)) return Error{errno_text(EISDIR)};
    if (!S_ISREG(st.st_mode)) return Error{NOT_A_REGULAR_FILE};
    // Reads of a regular file never block anyway; clear the flag so nothing below has to think about it.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    file.perms_ = static_cast<fs::perms>(st.st_mode & 07777);
    if (file.size_ > max_bytes) return Error{file_too_large_text(file.size_, max_bytes)};
    return file;
}

long long RegularFile::read_at(std::uint64_t offset, void* buffer, std::size_t n) {
    if (fd_ < 0) return -1;
    std::size_t total = 0;
    while (total < n) {
        ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + total, n - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            // A signal came before any byte was read: the same range is asked for again.
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(total);
}
#endif

Result<std::vector<std::uint8_t>> RegularFile::read_all() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    std::uint64_t total = 0;
    for (;;) {
        // Read on past the size seen at the open, so a file that grew since then is noticed.
        if (total == bytes.size()) {
            // With the limit reached, a one-byte probe tells a file that ends exactly there from
            // one that goes on.
            if (total >= max_bytes_) {
                std::uint8_t probe = 0;
                long long more = read_at(total, &probe, 1);
                if (more > 0) return Error{file_too_large_text(total + 1, max_bytes_)};
                break;
            }
            // With 100 bytes read and a limit of 1000, the buffer grows to 1000; the next read
            // gives 0 and the final resize cuts it back to 100.
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes_, total + (1u << 16))));
        }
        // Cleared so that read_error_text can't report an older failure.
        errno = 0;
        long long got = read_at(total, bytes.data() + total, bytes.size() - static_cast<std::size_t>(total));
        if (got < 0) return Error{read_error_text()};
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
    }
    bytes.resize(static_cast<std::size_t>(total));
    return bytes;
}

Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
    Result<RegularFile> opened = RegularFile::open(path, max_bytes);
    if (!opened) return Error{opened.error()};
    return opened->read_all();
}

} // namespace tindrel
