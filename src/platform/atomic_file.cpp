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

std::string commit_temp_file(const fs::path& temp, const fs::path& target) {
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return "cannot rename into place: " + target.string();
    }
    return {};
}

std::string write_file_atomic(const fs::path& target, const void* data, std::size_t size) {
    fs::path temp = temp_path_for(target);
    std::FILE* f = std::fopen(temp.string().c_str(), "wb");
    if (!f) return "cannot create " + temp.string() + ": " + std::strerror(errno);
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
        return "cannot write " + target.string();
    }
    return commit_temp_file(temp, target);
}

} // namespace tindrel
