// The Windows half of RegularFile: a handle opened for shared reading, checked to be a disk file.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/file_read.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

std::string last_error_text() { return std::system_category().message(static_cast<int>(GetLastError())); }

} // namespace

// Has to run straight after the failed read, as another system call may replace the thread's last
// error.
std::string RegularFile::read_error_text() { return last_error_text(); }

void RegularFile::close() {
    // Null is the empty state here; open returns before storing INVALID_HANDLE_VALUE, so it never
    // reaches this call.
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

Result<RegularFile> RegularFile::open(const fs::path& path, std::uint64_t max_bytes) {
    RegularFile file;
    file.max_bytes_ = max_bytes;
    // Sharing all three ways lets other programs write, rename or delete the file while it is
    // open, so its size can change after the check.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Error{last_error_text()};
    file.handle_ = h;
    // Named pipes and devices are not disk files; a directory doesn't open without backup semantics.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Error{NOT_A_REGULAR_FILE};
    file.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Only the read-only attribute is consulted: with it set everyone may read, without it every
    // permission bit is given.
    file.perms_ = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                      ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                      : fs::perms::all;
    if (file.size_ > max_bytes) return Error{file_too_large_text(file.size_, max_bytes)};
    return file;
}

long long RegularFile::read_at(std::uint64_t offset, void* buffer, std::size_t n) {
    if (!handle_) return -1;
    std::size_t total = 0;
    while (total < n) {
        // The offset travels in the OVERLAPPED, so each read names its own position and doesn't
        // depend on where the last one ended.
        OVERLAPPED at{};
        const std::uint64_t pos = offset + total;
        at.Offset = static_cast<DWORD>(pos & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        // ReadFile takes a 32-bit count, so a request is cut to 1 GiB a turn; 3 GiB takes at least
        // three turns.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char*>(buffer) + total, want, &got, &at)) {
            // Reading at or past the end with an explicit offset can fail with this code; it
            // counts as the end, and the bytes gathered so far are returned.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    return static_cast<long long>(total);
}

} // namespace tindrel
