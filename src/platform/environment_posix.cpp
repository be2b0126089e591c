#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sched.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/system.h"
#include "platform/text.h"

namespace tindrel {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A regular file is read in one piece into a string of its size (a font file is some 20 MB: no
    // doubling copies); anything whose size can't be told is streamed.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (!ec && size > 0 && size < std::string().max_size()) {
        std::string data(static_cast<std::size_t>(size), '\0');
        in.read(data.data(), static_cast<std::streamsize>(size));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) return std::nullopt;
        data.resize(got);
        if (in.peek() == std::char_traits<char>::eof()) return data;
        // The file grew while it was read: the rest follows.
        in.clear();
        std::ostringstream rest;
        rest << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return data + std::move(rest).str();
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

namespace {

class CopiedBytes final : public FileBytes {
public:
    explicit CopiedBytes(std::string data) : data_(std::move(data)) {}
    std::string_view bytes() const override { return data_; }

private:
    std::string data_;
};

} // namespace

std::unique_ptr<FileBytes> Environment::keep_file(const std::filesystem::path& path) {
    std::optional<std::string> data = read_file(path);
    if (!data) return nullptr;
    return std::make_unique<CopiedBytes>(std::move(*data));
}

#ifndef _WIN32
namespace {

// A read-only private mapping: the pages come in as they are used and count as file pages, which the
// system can drop and read again. Font files are replaced by new files on upgrade, not rewritten in
// place, so the mapping keeps the file it was made from.
class MappedBytes final : public FileBytes {
public:
    MappedBytes(void* data, std::size_t size) : data_(data), size_(size) {}
    ~MappedBytes() override { munmap(data_, size_); }
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    std::string_view bytes() const override { return std::string_view(static_cast<const char*>(data_), size_); }

private:
    void* data_;
    std::size_t size_;
};

} // namespace

std::unique_ptr<FileBytes> SystemEnvironment::keep_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    void* data = MAP_FAILED;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        data = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (data == MAP_FAILED) return Environment::keep_file(path); // what can't be mapped may still read
    return std::make_unique<MappedBytes>(data, static_cast<std::size_t>(info.st_size));
}

void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::optional<std::string> SystemEnvironment::var(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::uint16_t> SystemEnvironment::user_default_ui_language() { return std::nullopt; }

std::optional<std::uint32_t> SystemEnvironment::apps_use_light_theme() { return std::nullopt; }

std::optional<Environment::FontFace> SystemEnvironment::fallback_japanese_font() {
    if (!FcInit()) return std::nullopt;
    std::optional<FontFace> result;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    if (!pattern) return std::nullopt;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        FcLangSet* langs = nullptr;
        bool japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        if (japanese && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            result = FontFace{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

unsigned SystemInfoImpl::processor_count() {
    // The processors this process may run on, which a CPU mask or a container can make fewer than the
    // machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}
#endif

std::optional<std::string> SystemEnvironment::read_file(const std::filesystem::path& path) {
    return read_whole_file(path);
}

void SystemInfoImpl::bell() {
    std::fputc(0x07, stderr);
    std::fflush(stderr);
}

} // namespace tindrel
