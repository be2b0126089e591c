/*
 * Feeds raw bytes to the settings parser, the image decoders and the reference cache, and aborts
 * when a result breaks a rule. Input that the tested code refuses is a normal outcome; the checks
 * apply to what it accepted. The image targets write their bytes to relative paths and read them
 * back, so enter_scratch_folder has to run first: without it they would overwrite and delete files
 * in the folder the process started in.
 */
#include "targets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "image/codecs.h"
#include "reference/small_copies.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"

namespace tindrel::fuzz {

namespace fs = std::filesystem;

namespace {

// A broken promise is a crash, so the fuzzer keeps the input.
void require(bool condition) {
    // Unlike assert, this check stays in builds that define NDEBUG.
    if (!condition) std::abort();
}

void write_input(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    // Truncating keeps the tail of a longer earlier input out of this one, as the file names are
    // reused. The destructor closes the file, so callers can open it right after the return.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void image_loader(const std::uint8_t* data, std::size_t size, const char* name, ImageFormat format) {
    write_input(name, data, size);
    if (format == ImageFormat::Jpeg) {
        // The Exif reader, from memory and from the file's head: the same answer, always one of the eight.
        const int orientation = jpeg_orientation(data, size);
        require(orientation >= 1 && orientation <= 8);
        Result<RegularFile> head = RegularFile::open(name, kMaxImageFileBytes);
        require(head.ok() && read_jpeg_orientation(*head) == orientation);
    }
    for (std::optional<std::uint32_t> max_dim : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(64)}) {
        Result<RegularFile> file = RegularFile::open(name, kMaxImageFileBytes);
        require(file.ok());
        const std::uint64_t need = decode_memory_need(format, *file, max_dim);
        Result<RgbaImage> decoded =
            format == ImageFormat::Jpeg ? decode_jpeg(data, size, max_dim) : decode_png(data, size);
        if (const RgbaImage* image = decoded ? &*decoded : nullptr) {
            // Four bytes per pixel: 64 x 48 needs exactly 12288. Widening the width first keeps
            // the product out of 32-bit arithmetic, where 65536 x 65536 would wrap to 0.
            require(image->pixels.size() == std::size_t{image->width} * image->height * 4);
            require(image->pixels.size() <= need);
        }
        // The whole loader path, with the budget and the scaling, as the reference cache runs it.
        Result<RgbaImage> loaded = decode_image_file(name, max_dim);
        if (const RgbaImage* image = loaded ? &*loaded : nullptr) {
            require(image->pixels.size() == std::size_t{image->width} * image->height * 4);
            // Only this path is held to max_dim; the direct decode above is checked for buffer
            // length and memory alone.
            if (max_dim) require(image->width <= *max_dim && image->height <= *max_dim);
        }
    }
}

fs::path make_scratch_folder() {
#ifdef _WIN32
    // No mkdtemp there: a name of this process's, taken only when the folder is new.
    for (unsigned n = 0; n < 1000; ++n) {
        fs::path folder = fs::temp_directory_path() / ("tindrel-fuzz-" + std::to_string(_getpid()) + "-" + std::to_string(n));
        std::error_code ec;
        // False for a folder that already exists, so a leftover one is passed over and the next n
        // is tried.
        if (fs::create_directory(folder, ec)) return folder;
    }
    std::abort();
#else
    std::string pattern = (fs::temp_directory_path() / "tindrel-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so the pattern must be writable and afterwards
    // holds the real path.
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
#endif
}
} // namespace

void enter_scratch_folder() {
    // The folder goes when the process ends normally; a crash leaves it for the post-mortem.
    static const fs::path folder = make_scratch_folder();
    fs::current_path(folder);
    // Registered after the static folder is built, so the handler runs before that path is
    // destroyed.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
}

void settings_reader(const std::uint8_t* data, std::size_t size) {
    Result<AppSettings> parsed = settings_from_json(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed) return;
    AppSettings saved = settings_for_save(*parsed);
    Result<AppSettings> again = settings_from_json(settings_to_json(saved));
    // Compared with saved, not parsed, so a change made by settings_for_save itself doesn't count
    // as a loss.
    require(again.ok());
    require(*again == saved);
}

void jpeg_loader(const std::uint8_t* data, std::size_t size) { image_loader(data, size, "in.jpg", ImageFormat::Jpeg); }

void png_loader(const std::uint8_t* data, std::size_t size) { image_loader(data, size, "in.png", ImageFormat::Png); }

void thumbnail(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // The low bit picks the name only: 0x03 gives in.png, 0x02 in.jpg. The content may be of the
    // other kind.
    const char* name = data[0] & 1 ? "F/in.png" : "F/in.jpg";
    std::error_code ec;
    // Output or cache entries left by an earlier input could otherwise decide this one's result.
    fs::remove_all("F", ec);
    fs::remove_all(kReferenceCacheFolder, ec);
    fs::create_directories("F", ec);
    write_input(name, data + 1, size - 1);
    std::string error = build_resized_reference(name, "F/Small", 64, true).error();
    if (!error.empty()) return;
    // The copy and thumbnail are looked up as .jpg even when the source was in.png.
    Result<RgbaImage> copy_file = decode_image_file("F/Small/in.jpg");
    Result<RgbaImage> thumb_file = decode_image_file("F/Small/_thumbs/in.jpg");
    require(copy_file.ok() && thumb_file.ok());
    const RgbaImage& copy = *copy_file;
    const RgbaImage& thumb = *thumb_file;
    require(copy.width <= 64 && copy.height <= 64 && copy.width > 0 && copy.height > 0);
    require(thumb.width == 64 && thumb.height == 64);
}

} // namespace tindrel::fuzz
