#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_text.h"
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace tindrel {

namespace fs = std::filesystem;

namespace {

// What a writer gathers before it hands the system a write.
constexpr std::size_t kGather = 256 * 1024;

// Taken when the program is loaded: temporaries last written before it belong to an earlier run.
const fs::file_time_type process_start = fs::file_time_type::clock::now();

std::atomic<BeforeCommitHook> before_commit_hook{nullptr};

std::string errno_text(int code) { return std::generic_category().message(code); }

// Prefix of the temporaries' own names.
constexpr std::string_view kTempPrefix = ".tindrel-";
constexpr std::string_view kTempSuffix = ".tmp";
// Names tried when the one picked is taken (by a file a dead run with our id left, say).
constexpr int kTempNameTries = 64;

// A name of its own, at most 54 bytes, rather than the target's name lengthened: a target whose name is
// near the file system's limit must still get a temporary. It starts with a full stop, so file managers
// hide it, and never ends in an image extension, so no listing takes it for an image.
fs::path temp_name_beside(const fs::path& final_path) {
    static std::atomic<unsigned long long> counter{0};
    const std::string name = std::string(kTempPrefix) + std::to_string(current_process_id()) + "-" +
                             std::to_string(counter.fetch_add(1)) + std::string(kTempSuffix);
    return final_path.parent_path() / path_from_utf8(name);
}

bool name_taken(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A new temporary beside final_path, made by the system call that refuses a name that exists.
Result<NewFile> create_temp_beside(const fs::path& final_path, fs::perms mode, fs::path& temp) {
    for (int attempt = 0;; ++attempt) {
        temp = temp_name_beside(final_path);
        Result<NewFile> file = NewFile::create(temp, mode);
        if (file || attempt + 1 >= kTempNameTries || !name_taken(temp)) return file;
    }
}

// The permission bits of an existing file, to carry over to the file that replaces it.
std::optional<fs::perms> existing_mode(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st)) return std::nullopt;
    return st.permissions() & fs::perms::mask;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The temporary is on the disk already; a failed move leaves no trace of it.
Status rename_into_place(const fs::path& temp, const fs::path& final_path, DiskFlush flush) {
    if (BeforeCommitHook hook = before_commit_hook.load()) hook(temp, final_path);
    Status moved = move_into_place(temp, final_path, flush == DiskFlush::Now);
    if (!moved && name_taken(temp)) remove_quietly(temp);
    return moved;
}

// Writes the rest, flushes (unless told to skip it) and closes a temporary; the first failure's reason (a
// full disk should say so, whichever step it shows at). The file is closed whatever happened.
Status finish_temp(NewFile& file, Status so_far, DiskFlush flush) {
    if (so_far && flush != DiskFlush::Skip) so_far = file.sync();
    Status closed = file.close();
    if (so_far && !closed) so_far = std::move(closed);
    return so_far;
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

namespace {

// commit_temp_file for a temporary already on the disk.
Status commit_synced_temp(const fs::path& temp, const fs::path& target, DiskFlush flush) {
    Result<fs::path> resolved = resolve_write_target(target);
    if (!resolved) {
        remove_quietly(temp);
        return Error{resolved.error()};
    }
    if (std::optional<fs::perms> mode = existing_mode(*resolved)) {
        std::error_code ec;
        fs::permissions(temp, *mode, fs::perm_options::replace, ec);
    }
    return rename_into_place(temp, *resolved, flush);
}

} // namespace

Status commit_temp_file(const fs::path& temp, const fs::path& target, DiskFlush flush) {
    if (Status synced = flush == DiskFlush::Skip ? Status{} : sync_file(temp); !synced) {
        remove_quietly(temp);
        return synced;
    }
    return commit_synced_temp(temp, target, flush);
}

namespace {

// Fills a new temporary beside the file target resolves to and renames it over that file. The file gets
// mode when given, else the replaced file's bits, else the usual mode (less umask).
template <class Fill>
Status replace_file(const fs::path& target, std::optional<fs::perms> mode, DiskFlush flush, Fill fill) {
    Result<fs::path> resolved = resolve_write_target(target);
    if (!resolved) return Error{resolved.error()};
    const fs::path& final_path = *resolved;
    const std::optional<fs::perms> keep = mode ? std::optional<fs::perms>(*mode & fs::perms::mask) : existing_mode(final_path);

    fs::path temp;
    // Created with the final mode from the start, so a private file is never readable by others, not
    // even as a temporary.
    Result<NewFile> file = create_temp_beside(final_path, keep ? *keep : fs::perms(0666), temp);
    if (!file) return Error{file.error()};
    Status written = fill(*file);
    // The umask may have taken bits the replaced file had; it keeps them.
    if (written && keep) written = file->set_mode(*keep);
    written = finish_temp(*file, std::move(written), flush);
    if (!written) {
        remove_quietly(temp);
        return written;
    }
    return rename_into_place(temp, final_path, flush);
}

} // namespace

Status write_file_atomic(const fs::path& target, const void* data, std::size_t size, std::optional<fs::perms> mode,
                         DiskFlush flush) {
    return replace_file(target, mode, flush, [&](NewFile& file) { return file.write(data, size); });
}

namespace {

// Decimal numbers joined by '-', exactly count of them, each of at most 19 digits.
bool parse_numbers(std::string_view numbers, int count, unsigned long long* values) {
    int field = 0;
    std::size_t digits = 0;
    values[0] = 0;
    for (char c : numbers) {
        if (c == '-') {
            if (digits == 0 || ++field >= count) return false;
            values[field] = 0;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 19) return false;
            values[field] = values[field] * 10 + static_cast<unsigned>(c - '0');
        } else {
            return false;
        }
    }
    return field == count - 1 && digits > 0;
}

} // namespace

bool is_temp_file_name(std::string_view name, unsigned long long* pid) {
    unsigned long long values[2] = {0, 0};
    if (name.size() <= kTempPrefix.size() + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
        !name.ends_with(kTempSuffix))
        return false;
    if (!parse_numbers(name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size()), 2, values))
        return false;
    if (pid) *pid = values[0];
    return true;
}

bool is_earlier_temp_file_name(std::string_view name, unsigned long long* pid) {
    unsigned long long values[3] = {0, 0, 0};
    if (name.size() <= kTempSuffix.size() || !name.ends_with(kTempSuffix)) return false;
    std::string_view rest = name.substr(0, name.size() - kTempSuffix.size());
    std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    if (!parse_numbers(rest.substr(dot + 1), 3, values)) return false;
    if (pid) *pid = values[0];
    return true;
}

std::size_t remove_stale_temporaries(const fs::path& folder, FolderOwner owner) {
    // Through the one listing every folder goes through: on Windows a long folder is listed as itself, or
    // refused, never mistaken for another. A folder that can't be listed has nothing to clean. The names
    // are gathered first and removed after: a listing that files vanish from under may skip others.
    std::vector<std::pair<fs::path, unsigned long long>> ours;
    (void)visit_folder(folder, [&](const fs::path& path) {
        const std::string name = path_bytes(path.filename());
        unsigned long long pid = 0;
        if (is_temp_file_name(name, &pid) || (owner == FolderOwner::Program && is_earlier_temp_file_name(name, &pid)))
            ours.emplace_back(path, pid);
        return true;
    });
    std::size_t removed = 0;
    const unsigned long long self = current_process_id();
    for (const auto& [path, pid] : ours) {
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
    Result<fs::path> resolved = resolve_write_target(target_);
    fs::path temp;
    // An unresolvable target fails at the commit; the temporary still lands beside the name given.
    Result<NewFile> file = create_temp_beside(resolved ? *resolved : target_, fs::perms(0666), temp);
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

Status AtomicFileWriter::commit(DiskFlush disk_flush) {
    if (!file_) return failure_ ? Status(Error{"The file is not open"}) : failure_;
    if (failure_) flush();
    failure_ = finish_temp(*file_, std::move(failure_), disk_flush);
    file_.reset();
    if (!failure_) {
        discard();
        return failure_;
    }
    Status committed = commit_synced_temp(temp_, target_, disk_flush);
    temp_.clear();
    return committed;
}

void AtomicFileWriter::discard() {
    file_.reset();
    pending_.clear();
    if (!temp_.empty()) {
        remove_quietly(temp_);
        temp_.clear();
    }
}

} // namespace tindrel
