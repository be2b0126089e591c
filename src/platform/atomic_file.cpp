#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

namespace tindrel {

namespace fs = std::filesystem;

namespace {

// What a writer gathers before it hands the system a write.
constexpr std::size_t kGather = 256 * 1024;

// Taken when the program is loaded: temporaries last written before it belong to an earlier run.
const fs::file_time_type process_start = fs::file_time_type::clock::now();

std::atomic<BeforeCommitHook> before_commit_hook{nullptr};

std::string errno_text(int code) { return std::generic_category().message(code); }

fs::path temp_name_beside(const fs::path& final_path) {
    static std::atomic<unsigned long long> counter{0};
    unsigned long long n = counter.fetch_add(1);
    std::size_t tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
    fs::path name = final_path.filename();
    name += "." + std::to_string(current_process_id()) + "-" + std::to_string(tid % 1000000007ull) + "-" +
            std::to_string(n) + ".tmp";
    return final_path.parent_path() / name;
}

// The permission bits of an existing file, to carry over to the file that replaces it.
std::optional<fs::perms> existing_mode(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st)) return std::nullopt;
    return st.permissions() & fs::perms::mask;
}

Status rename_into_place(const fs::path& temp, const fs::path& final_path) {
    if (BeforeCommitHook hook = before_commit_hook.load()) hook(temp, final_path);
    std::error_code ec;
    fs::rename(temp, final_path, ec);
#ifdef _WIN32
    // Windows refuses to replace a file while another handle has it open (a reader of the previous
    // copy, or a writer of the same name committing at that moment); such handles are short-lived.
    for (int attempt = 0; ec == std::errc::permission_denied && attempt < 100; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ec.clear();
        fs::rename(temp, final_path, ec);
    }
#endif
    if (ec) {
        std::string reason = ec.message();
        fs::remove(temp, ec);
        return Error{reason};
    }
    return {};
}

} // namespace

void set_before_commit_hook(BeforeCommitHook hook) { before_commit_hook.store(hook); }

Result<fs::path> resolve_write_target(const fs::path& target) {
    fs::path path = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        fs::file_status st = fs::symlink_status(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return Error{ec.message()};
        if (st.type() == fs::file_type::not_found || fs::is_regular_file(st)) return path;
        if (!fs::is_symlink(st)) return Error{"Not a regular file"};
        fs::path link = fs::read_symlink(path, ec);
        if (ec) return Error{ec.message()};
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return Error{errno_text(ELOOP)};
}

fs::path temp_path_for(const fs::path& target) {
    Result<fs::path> resolved = resolve_write_target(target);
    // An unresolvable target fails at the commit; the temporary still lands beside the name given.
    return temp_name_beside(resolved ? *resolved : target);
}

Status commit_temp_file(const fs::path& temp, const fs::path& target) {
    Result<fs::path> resolved = resolve_write_target(target);
    if (!resolved) {
        std::error_code ec;
        fs::remove(temp, ec);
        return Error{resolved.error()};
    }
    if (std::optional<fs::perms> mode = existing_mode(*resolved)) {
        std::error_code ec;
        fs::permissions(temp, *mode, fs::perm_options::replace, ec);
    }
    return rename_into_place(temp, *resolved);
}

Status write_file_atomic(const fs::path& target, const void* data, std::size_t size, std::optional<fs::perms> mode) {
    Result<fs::path> resolved = resolve_write_target(target);
    if (!resolved) return Error{resolved.error()};
    const fs::path& final_path = *resolved;
    const std::optional<fs::perms> keep = mode ? std::optional<fs::perms>(*mode & fs::perms::mask) : existing_mode(final_path);
    const fs::path temp = temp_name_beside(final_path);

    // Created with the final mode from the start, so a private file is never readable by others, not
    // even as a temporary.
    Result<NewFile> file = NewFile::create(temp, keep ? *keep : fs::perms(0666));
    if (!file) return Error{file.error()};
    // Keep the first failure's reason: a full disk should say so.
    Status written = file->write(data, size);
    // The umask may have taken bits the replaced file had; it keeps them.
    if (written && keep) written = file->set_mode(*keep);
    Status closed = file->close();
    if (written && !closed) written = std::move(closed);
    if (!written) {
        std::error_code ec;
        fs::remove(temp, ec);
        return written;
    }
    return rename_into_place(temp, final_path);
}

bool is_temp_file_name(std::string_view name, unsigned long long* pid) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return false;
    std::string_view rest = name.substr(0, name.size() - suffix.size());
    // Three decimal numbers joined by '-', after the last '.' of what is left.
    std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view numbers = rest.substr(dot + 1);
    unsigned long long values[3] = {0, 0, 0};
    int field = 0;
    std::size_t digits = 0;
    for (char c : numbers) {
        if (c == '-') {
            if (digits == 0 || ++field > 2) return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 19) return false;
            values[field] = values[field] * 10 + static_cast<unsigned>(c - '0');
        } else {
            return false;
        }
    }
    if (field != 2 || digits == 0) return false;
    if (pid) *pid = values[0];
    return true;
}

std::size_t remove_stale_temporaries(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    const unsigned long long self = current_process_id();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        unsigned long long pid = 0;
        if (!is_temp_file_name(path_bytes(path.filename()), &pid)) continue;
        std::error_code e;
        if (!fs::is_regular_file(fs::symlink_status(path, e)) || e) continue;
        const fs::file_time_type written = fs::last_write_time(path, e);
        if (e) continue;
        // Our own id on an older file means an earlier run that had the same id; allow for file systems
        // whose times are coarse before calling it old.
        if (pid == self) {
            if (written >= process_start - std::chrono::seconds(2)) continue;
        } else if (written >= process_start || process_is_running(pid)) {
            continue;
        }
        if (fs::remove(path, e) && !e) ++removed;
    }
    return removed;
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

Status AtomicFileWriter::open() {
    discard();
    failure_ = {};
    fs::path temp = temp_path_for(target_);
    Result<NewFile> file = NewFile::create(temp);
    if (!file) return Error{file.error()};
    file_.emplace(std::move(*file));
    temp_ = std::move(temp);
    pending_.clear();
    pending_.reserve(kGather);
    return {};
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
    if (!failure_ || !file_) return false;
    const char* p = static_cast<const char*>(data);
    if (pending_.size() + size <= kGather) {
        pending_.insert(pending_.end(), p, p + size);
        return true;
    }
    flush();
    if (!failure_) return false;
    if (size < kGather) {
        pending_.insert(pending_.end(), p, p + size);
        return true;
    }
    failure_ = file_->write(p, size);
    return failure_.ok();
}

void AtomicFileWriter::flush() {
    if (pending_.empty()) return;
    Status written = file_->write(pending_.data(), pending_.size());
    pending_.clear();
    if (!written) failure_ = std::move(written);
}

Status AtomicFileWriter::commit() {
    if (!file_) return failure_ ? Status(Error{"The file is not open"}) : failure_;
    // Keep the first failure's reason: a full disk should say so, whether it shows at a write or the
    // close.
    if (failure_) flush();
    Status closed = file_->close();
    file_.reset();
    if (failure_ && !closed) failure_ = std::move(closed);
    if (!failure_) {
        discard();
        return failure_;
    }
    Status committed = commit_temp_file(temp_, target_);
    temp_.clear();
    return committed;
}

void AtomicFileWriter::discard() {
    file_.reset();
    pending_.clear();
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

} // namespace tindrel
