// The Windows half of NewFile: CreateFileW with CREATE_NEW, which fails when the name exists.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#include <system_error>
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

Status NewFile::close() {
    if (!handle_) return system_error(ERROR_INVALID_HANDLE);
    if (!CloseHandle(std::exchange(handle_, nullptr))) return system_error(GetLastError());
    if (mode_) {
        std::error_code ec;
        fs::permissions(path_, *mode_, fs::perm_options::replace, ec);
        if (ec) return Error{ec.message()};
    }
    return {};
}

void NewFile::release() {
    if (handle_) CloseHandle(std::exchange(handle_, nullptr));
}

} // namespace tindrel
