// The Windows half of NewFile: CreateFileW with CREATE_NEW, which fails when the name exists.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/new_file.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

Error system_error(DWORD code) { return Error{std::system_category().message(static_cast<int>(code))}; }

} // namespace

Result<NewFile> NewFile::create(const fs::path& path, fs::perms) {
    // No sharing: nobody reads a temporary before it is renamed into place.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return system_error(GetLastError());
    NewFile file;
    file.path_ = path;
    file.handle_ = handle;
    return file;
}

Status NewFile::write(const void* data, std::size_t size) {
    if (!handle_) return system_error(ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
        DWORD written = 0;
        if (!WriteFile(handle_, p, chunk, &written, nullptr)) return system_error(GetLastError());
        if (written == 0) return system_error(ERROR_WRITE_FAULT);
        p += written;
        size -= written;
    }
    return {};
}

Status NewFile::set_mode(fs::perms mode) {
    // Only the read-only attribute follows from the bits. It is set by name, so after the handle is closed:
    // nothing else may open a file this handle holds unshared.
    if (!handle_) return system_error(ERROR_INVALID_HANDLE);
    mode_ = mode;
    return {};
}

Status NewFile::sync() {
    if (!handle_) return system_error(ERROR_INVALID_HANDLE);
    if (injected_file_fault(FileStep::Sync)) return system_error(ERROR_WRITE_FAULT);
    if (!FlushFileBuffers(handle_)) return system_error(GetLastError());
    return {};
}

Status NewFile::close() {
    if (!handle_) return system_error(ERROR_INVALID_HANDLE);
    const BOOL closed = CloseHandle(std::exchange(handle_, nullptr));
    if (injected_file_fault(FileStep::Close)) return system_error(ERROR_WRITE_FAULT);
    if (!closed) return system_error(GetLastError());
    if (mode_) {
        std::error_code ec;
        fs::permissions(path_, *mode_, fs::perm_options::replace, ec);
        if (ec) return Error{ec.message()};
    }
    return {};
}

Status move_into_place(const fs::path& from, const fs::path& to, bool) {
    // Write-through: the move is on the disk when the call returns, so no folder flush follows.
    constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return {};
    DWORD code = GetLastError();
    // Windows refuses to replace a file while another handle has it open (a reader of the previous
    // copy, or a writer of the same name committing at that moment); such handles are short-lived.
    for (int attempt = 0; (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) && attempt < 100;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return {};
        code = GetLastError();
    }
    return system_error(code);
}

Status sync_file(const fs::path& path) {
    // Flushing needs write access; sharing lets a handle the encoder still holds be.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return system_error(GetLastError());
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (!flushed) return system_error(code);
    if (injected_file_fault(FileStep::Sync)) return system_error(ERROR_WRITE_FAULT);
    return {};
}

Status sync_folder(const fs::path&) { return {}; }

void NewFile::release() {
    if (handle_) CloseHandle(std::exchange(handle_, nullptr));
}

} // namespace tindrel
