#include "reference/small_copies.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/memory_budget.h"
#include "platform/path_text.h"
#include "platform/siphash.h"
#include "platform/system.h"
#include "platform/text.h"

namespace tindrel {

namespace {

struct NameParts {
    fs::path parent;
    std::string name; // the file name's bytes
};

// The last component and what comes before it. A trailing separator is ignored ("a/b/" names b);
// a path whose last component is "." or ".." or that has none has no file name.
std::optional<NameParts> split_name(const fs::path& path) {
    fs::path p = path;
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    std::string name = path_bytes(p.filename());
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return NameParts{p.parent_path(), std::move(name)};
}

// The file name without its last extension; a name whose only full stop is its first character is all stem.
std::string stem_of(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool is_small_name(const std::string& name) {
    if (name.size() != 5) return false;
    static const char small[] = "small";
    for (std::size_t i = 0; i < 5; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != small[i]) return false;
    }
    return true;
}

bool parent_is_small(const fs::path& parent) {
    auto parts = split_name(parent);
    return parts && is_small_name(parts->name);
}

// The stem as text, or nothing when the path has no file name or its stem is not valid UTF-8.
std::optional<std::string> stem_text(const fs::path& path) {
    auto parts = split_name(path);
    if (!parts) return std::nullopt;
    std::string stem = stem_of(parts->name);
    if (!is_valid_utf8(stem)) return std::nullopt;
    return stem;
}

// "Exists" is: the file system gives metadata for the path, links followed. A directory counts.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

bool path_is_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec)) && !ec;
}

// Sorts paths component by component, each compared as bytes, so the order is the same everywhere.
bool path_bytes_less(const fs::path& a, const fs::path& b) {
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
#ifdef _WIN32
        const std::string ca = path_display_text(*ia);
        const std::string cb = path_display_text(*ib);
#else
        const std::string& ca = ia->native();
        const std::string& cb = ib->native();
#endif
        int c = ca.compare(cb); // char_traits<char> compares as unsigned bytes
        if (c != 0) return c < 0;
    }
    return ia == a.end() && ib != b.end();
}

void append_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A file of the Small folder as the user knows it: "Small/a.jpg", "Small/_thumbs/a.jpg".
std::string small_file_text(const fs::path& small_folder, const fs::path& tail) {
    return path_display_text(small_folder.filename() / tail);
}

// The error names the file as the user knows it (small_text).
Status write_jpeg(const fs::path& target, const std::string& small_text, const std::vector<std::uint8_t>& rgb,
                  std::uint32_t width, std::uint32_t height) {
    Result<std::vector<std::uint8_t>> encoded = encode_jpeg_rgb(rgb.data(), width, height, 75);
    if (!encoded) return Error{named_error_text(small_text, encoded.error())};
    // Readers on other threads may open the copy at any time: they must never see half a file.
    Status written = write_file_atomic(target, encoded->data(), encoded->size());
    if (!written) return Error{named_error_text(small_text, written.error())};
    return {};
}

} // namespace

bool is_named_small_folder(const fs::path& folder) {
    // "…/Small/" and "…/Small/." name the same folder as "…/Small".
    std::string name;
    for (const fs::path& part : folder.relative_path()) {
        const auto& native = part.native();
        if (native.empty() || part == ".") continue;
        name = path_display_text(part);
    }
    if (name.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "small"[i]) return false;
    }
    return true;
}

std::string named_error_text(const std::string& file, const std::string& error) { return file + ": " + error; }

std::string small_copy_stem(const fs::path& source) { return stem_text(source).value_or("image"); }

bool is_supported_image(const fs::path& path) { return image_format_for_path(path).has_value(); }

bool is_in_small_folder(const fs::path& path) {
    auto parts = split_name(path);
    return parts && parent_is_small(parts->parent);
}

std::optional<fs::path> small_copy_path(const fs::path& source) {
    auto parts = split_name(source);
    if (!parts) return std::nullopt;
    std::string stem = stem_of(parts->name);
    if (!is_valid_utf8(stem)) return std::nullopt;
    if (parent_is_small(parts->parent)) return source;
    return parts->parent / "Small" / path_from_utf8(stem + ".jpg");
}

bool has_small_folder(const fs::path& folder) {
    fs::path small = folder / "Small";
    if (!path_is_directory(small)) return false;
    bool found = false;
    // A folder that can't be listed has no image to offer.
    (void)visit_folder(small, [&](const fs::path& entry) {
        found = any_image_entry(entry);
        return !found; // the first image settles it
    });
    return found;
}

fs::path resolve_reference_load_path(const fs::path& source) {
    if (auto copy = small_copy_path(source); copy && path_exists(*copy)) return *copy;
    auto parts = split_name(source);
    if (parts) {
        std::string stem = stem_of(parts->name);
        if (is_valid_utf8(stem)) {
            fs::path candidate = parent_is_small(parts->parent) ? source : parts->parent / "Small" / path_from_utf8(stem + ".png");
            if (path_exists(candidate)) return candidate;
        }
    }
    return source;
}

std::vector<fs::path> list_folder_entries(const fs::path& folder) {
    Result<std::vector<fs::path>> entries = list_folder(folder);
    return entries ? std::move(*entries) : std::vector<fs::path>{};
}

bool any_image_entry(const std::optional<fs::path>& entry) { return entry && is_supported_image(*entry); }

std::uint64_t count_image_entries(const fs::path& folder) {
    std::uint64_t count = 0;
    for (const fs::path& entry : list_folder_entries(folder))
        if (any_image_entry(entry)) ++count;
    return count;
}

std::vector<fs::path> paths_missing_small_copy(std::vector<fs::path> sources) {
    std::vector<fs::path> missing;
    for (fs::path& source : sources) {
        auto copy = small_copy_path(source);
        if (copy && !path_exists(*copy)) missing.push_back(std::move(source));
    }
    return missing;
}

Result<std::vector<fs::path>> read_reference_images(const fs::path& folder) {
    Result<std::vector<fs::path>> entries = list_folder(folder);
    if (!entries) return Error{entries.error()};
    std::vector<fs::path> images;
    for (fs::path& entry : *entries)
        if (is_supported_image(entry)) images.push_back(std::move(entry));
    std::sort(images.begin(), images.end(), path_bytes_less);
    return images;
}

std::vector<fs::path> list_reference_images(const fs::path& folder) {
    Result<std::vector<fs::path>> images = read_reference_images(folder);
    return images ? std::move(*images) : std::vector<fs::path>{};
}

fs::path thumbnail_path(const fs::path& listed) {
    auto parts = split_name(listed);
    fs::path parent = parts && !parts->parent.empty() ? parts->parent : fs::path(".");
    std::string stem = stem_text(listed).value_or("image");
    if (parent_is_small(parent)) return parent / "_thumbs" / path_from_utf8(stem + ".jpg");
    return parent / "Small" / "_thumbs" / path_from_utf8(stem + ".jpg");
}

Status build_resized_reference(const fs::path& source, const fs::path& small_folder, std::uint32_t max_dim,
                               bool overwrite) {
    if (!is_supported_image(source)) return {};
    const std::string stem = small_copy_stem(source);
    const fs::path copy = small_folder / path_from_utf8(stem + ".jpg");
    const fs::path alternative = small_folder / path_from_utf8(stem + ".png");
    const fs::path thumbs = small_folder / "_thumbs";
    const fs::path thumbnail = thumbs / path_from_utf8(stem + ".jpg");

    if (!overwrite && (path_exists(copy) || path_exists(alternative)) && path_exists(thumbnail)) return {};

    // Every error names the file it is about, so a failed build says which image or which output.
    if (Result<std::vector<fs::path>> made = create_folders(thumbs); !made)
        return Error{named_error_text(small_file_text(small_folder, "_thumbs"), made.error())};

    Result<RgbaImage> loaded = reference_cache_image(source, max_dim);
    if (!loaded) return Error{loaded.error()};
    RgbaImage& image = *loaded;
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4)
        return Error{named_error_text(path_display_text(source.filename()), "Failed to build resized reference image")};

    // Alpha is dropped without blending; every channel is filtered on its own, so the thumbnail can be
    // made from the colour channels alone.
    // The colour bytes, the encoder's output and the thumbnail count against the decode budget while they
    // are held, like the decode before them.
    const std::uint64_t rgb_bytes = std::uint64_t{image.width} * image.height * 3;
    MemoryBudget::Reservation encoding =
        decode_memory_budget().acquire(scratch_share(rgb_bytes) + jpeg_encode_bound(image.width, image.height));
    // A converter thread goes through image after image of one size: its buffers go back for the next.
    std::vector<std::uint8_t> rgb = take_scratch(ScratchSlot::Rgb, rgb_bytes, scratch_share(rgb_bytes));
    rgba_to_rgb(image, rgb);
    Status written = write_jpeg(copy, small_file_text(small_folder, path_from_utf8(stem + ".jpg")), rgb,
                                image.width, image.height);
    if (written) {
        // Squeezed to a square without keeping the aspect ratio, as the thumbnail strip shows it.
        std::vector<std::uint8_t> thumb(64 * 64 * 3);
        resize_pixels(rgb.data(), image.width, image.height, 3, thumb.data(), 64, 64, 3);
        written = write_jpeg(thumbnail, small_file_text(small_folder, fs::path("_thumbs") / path_from_utf8(stem + ".jpg")),
                             thumb, 64, 64);
    }
    encoding.release();
    return_scratch(ScratchSlot::Rgb, std::move(rgb));
    return_scratch(ScratchSlot::Result, std::move(image.pixels));
    return written;
}

std::string reference_cache_key_bytes(std::string_view path_text, std::uint32_t max_dim,
                                      const std::optional<FileStamp>& stamp, int orientation) {
    std::string bytes(path_text);
    bytes.push_back(static_cast<char>(0xFF));
    append_le(bytes, max_dim, 4);
    bytes.push_back('\0');
    if (stamp) {
        append_le(bytes, stamp->length, 8);
        if (stamp->modified) {
            append_le(bytes, stamp->modified->seconds, 8);
            append_le(bytes, stamp->modified->nanoseconds, 4);
        }
    }
    // Two bytes, so no key of another layout (0, 8 or 20 bytes after the size) hashes the same bytes.
    if (orientation != kUprightOrientation) {
        bytes.push_back(static_cast<char>(0xFE));
        bytes.push_back(static_cast<char>(orientation));
    }
    return bytes;
}

std::uint64_t reference_cache_key(const fs::path& path, std::uint32_t max_dim) {
    const std::optional<FileStamp> stamp = read_file_stamp(path);
    // Cache files of turned photos written before they were decoded upright lie on their side under the
    // plain key: a turned photo gets a key of its own. Every other file keeps its key and its cache file.
    const int orientation = stamp && image_format_for_path(path) == ImageFormat::Jpeg ? read_jpeg_orientation(path)
                                                                                    : kUprightOrientation;
    return siphash_1_3(reference_cache_key_bytes(path_display_text(path), max_dim, stamp, orientation));
}

fs::path reference_cache_path(const fs::path& path, std::uint32_t max_dim) {
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".png", reference_cache_key(path, max_dim));
    return fs::path(kReferenceCacheFolder) / name;
}

void write_reference_cache_file(const fs::path& cached, const RgbaImage& image) {
    (void)create_folders(cached.parent_path()); // a folder that can't be made fails the write below, ignored too
    MemoryBudget::Reservation encoding =
        decode_memory_budget().acquire(png_fast_encode_bound(image.width, image.height));
    // Compressed: the cache keeps a file of every image ever loaded and is never pruned.
    Result<std::vector<std::uint8_t>> png = encode_png_rgba(image, PngCompression::Fast);
    if (png) {
        // Not flushed to the disk: a file that a power cut leaves torn or empty fails its decode, goes and
        // is made again from the source, so a flush would only slow every build down. A failure only
        // costs the next load a decode (see the header).
        (void)write_file_atomic(cached, png->data(), png->size(), std::nullopt, DiskFlush::Skip);
        encoding.release();
        return_scratch(ScratchSlot::Stream, std::move(*png));
    }
}

Result<RgbaImage> reference_cache_image(const fs::path& path, std::uint32_t max_dim,
                                        std::optional<fs::path>* unwritten_cache) {
    const fs::path cached = reference_cache_path(path, max_dim);
    if (path_exists(cached)) {
        Result<RgbaImage> hit = decode_image_file(cached, max_dim);
        if (hit) return hit;
        // A cache file that does not decode would fail every later load of this image at this size;
        // it is only a copy, so it goes and the source is decoded again.
        std::error_code ec;
        fs::remove(cached, ec);
    }

    Result<RgbaImage> decoded = decode_image_file(path, max_dim);
    if (!decoded) return Error{named_error_text(path_display_text(path.filename()), decoded.error())};
    RgbaImage& image = *decoded;
    if (unwritten_cache) {
        std::error_code ec;
        fs::path absolute = fs::absolute(cached, ec);
        *unwritten_cache = ec ? cached : absolute;
    } else {
        write_reference_cache_file(cached, image);
    }
    return std::move(image);
}

} // namespace tindrel
