#include "platform/atomic_file.h"

#include <atomic>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tindrel {

namespace fs = std::filesystem;

fs::path temp_path_for(const fs::path& target) {
    static std::atomic<unsigned long long> counter{0};
    unsigned long long n = counter.fetch_add(1);
#ifdef _WIN32
    unsigned long long pid = static_cast<unsigned long long>(_getpid());
#else
    unsigned long long pid = static_cast<unsigned long long>(::getpid());
#endif
    std::size_t tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
    fs::path name = target.filename();
    name += "." + std::to_string(pid) + "-" + std::to_string(tid % 1000000007ull) + "-" + std::to_string(n) + ".tmp";
    return target.parent_path() / name;
}

std::FILE* open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::string commit_temp_file(const fs::path& temp, const fs::path& target) {
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::string reason = ec.message();
        fs::remove(temp, ec);
        return reason;
    }
    return {};
}

std::string write_file_atomic(const fs::path& target, const void* data, std::size_t size) {
    fs::path temp = temp_path_for(target);
    std::FILE* f = open_file(temp, "wb");
    if (!f) return std::strerror(errno);
    // Keep the first failure's reason: a full disk should say so.
    bool failed = false;
    int error = 0;
    auto note = [&](bool ok) {
        if (!ok && !failed) {
            failed = true;
            error = errno;
        }
    };
    note(size == 0 || std::fwrite(data, 1, size, f) == size);
    note(std::fflush(f) == 0);
    note(std::fclose(f) == 0);
    if (failed) {
        std::error_code ec;
        fs::remove(temp, ec);
        return error != 0 ? std::strerror(error) : "write failed";
    }
    return commit_temp_file(temp, target);
}

} // namespace tindrel
