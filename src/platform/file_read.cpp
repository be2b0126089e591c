#include "platform/file_read.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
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

namespace {

#ifdef _WIN32
std::string last_error_text() { return std::system_category().message(static_cast<int>(GetLastError())); }
#else
std::string errno_text(int code) { return std::generic_category().message(code); }
#endif

constexpr const char* NOT_REGULAR = "Not a regular file";

} // namespace

std::string file_too_large_text(std::uint64_t size, std::uint64_t max_bytes) {
    const std::uint64_t mb = 1024 * 1024;
    return "File too large (" + std::to_string((size + mb - 1) / mb) + " MB; at most " +
           std::to_string(max_bytes / mb) + " MB)";
}

RegularFile::RegularFile(RegularFile&& other) noexcept { *this = std::move(other); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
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

void RegularFile::close() {
#ifdef _WIN32
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

Result<RegularFile> RegularFile::open(const fs::path& path, std::uint64_t max_bytes) {
    RegularFile file;
    file.max_bytes_ = max_bytes;
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Error{last_error_text()};
    file.handle_ = h;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Error{NOT_REGULAR};
    file.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.perms_ = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? fs::perms::owner_read | fs::perms::group_read |
                                                                          fs::perms::others_read
                                                                    : fs::perms::all;
#else
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Error{errno_text(errno)};
    file.fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error{errno_text(errno)};
    // A directory keeps the system's own text, as a read of it would give.
    if (S_ISDIR(st.st_mode)) return Error{errno_text(EISDIR)};
    if (!S_ISREG(st.st_mode)) return Error{NOT_REGULAR};
    // Reads of a regular file never block anyway; clear the flag so nothing below has to think about it.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    file.perms_ = static_cast<fs::perms>(st.st_mode & 07777);
#endif
    if (file.size_ > max_bytes) return Error{file_too_large_text(file.size_, max_bytes)};
    return file;
}

long long RegularFile::read_at(std::uint64_t offset, void* buffer, std::size_t n) {
#ifdef _WIN32
    if (!handle_) return -1;
    std::size_t total = 0;
    while (total < n) {
        OVERLAPPED at{};
        const std::uint64_t pos = offset + total;
        at.Offset = static_cast<DWORD>(pos & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char*>(buffer) + total, want, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    return static_cast<long long>(total);
#else
    if (fd_ < 0) return -1;
    std::size_t total = 0;
    while (total < n) {
        ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + total, n - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(total);
#endif
}

Result<std::vector<std::uint8_t>> RegularFile::read_all() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    std::uint64_t total = 0;
    for (;;) {
        // Read on past the size seen at the open, so a file that grew since then is noticed.
        if (total == bytes.size()) {
            if (total >= max_bytes_) {
                std::uint8_t probe = 0;
                long long more = read_at(total, &probe, 1);
                if (more > 0) return Error{file_too_large_text(total + 1, max_bytes_)};
                break;
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes_, total + (1u << 16))));
        }
        errno = 0;
        long long got = read_at(total, bytes.data() + total, bytes.size() - static_cast<std::size_t>(total));
        if (got < 0) {
#ifdef _WIN32
            return Error{last_error_text()};
#else
            return Error{errno_text(errno ? errno : EIO)};
#endif
        }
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
