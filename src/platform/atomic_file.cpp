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

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

std::string AtomicFileWriter::open() {
    temp_ = temp_path_for(target_);
    errno = 0;
    file_ = open_file(temp_, "wb");
    if (!file_) {
        temp_.clear();
        return std::strerror(errno ? errno : EIO);
    }
    return {};
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
    if (failed_ || !file_) return false;
    if (size == 0 || std::fwrite(data, 1, size, file_) == size) return true;
    failed_ = true;
    error_ = errno ? errno : EIO;
    return false;
}

std::string AtomicFileWriter::commit() {
    if (!file_) return failed_ ? std::strerror(error_) : "The file is not open";
    // Keep the first failure's reason: a full disk should say so, whether it shows at a write, the flush
    // or the close.
    auto note = [&](bool ok) {
        if (!ok && !failed_) {
            failed_ = true;
            error_ = errno ? errno : EIO;
        }
    };
    note(std::fflush(file_) == 0);
    note(std::fclose(file_) == 0);
    file_ = nullptr;
    if (failed_) {
        discard();
        return std::strerror(error_);
    }
    std::string reason = commit_temp_file(temp_, target_);
    temp_.clear();
    return reason;
}

void AtomicFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

std::string write_file_atomic(const fs::path& target, const void* data, std::size_t size) {
    AtomicFileWriter writer(target);
    if (std::string reason = writer.open(); !reason.empty()) return reason;
    writer.write(data, size);
    return writer.commit();
}

} // namespace tindrel
