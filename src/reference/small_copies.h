#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "platform/file_stamp.h"
#include "platform/path_text.h"
#include "platform/result.h"

namespace tindrel {

namespace fs = std::filesystem;

// Extension jpg, jpeg or png in any ASCII letter case.
bool is_supported_image(const fs::path& path);
// The parent folder is named "small" in any ASCII letter case.
bool is_in_small_folder(const fs::path& path);
// <parent>/Small/<stem>.jpg (the source itself inside a Small folder), or nothing when the path has no
// file name or its stem is not valid text.
std::optional<fs::path> small_copy_path(const fs::path& source);
// The last component of a path names a folder called "small" in any ASCII letter case
// (trailing separators are ignored).
bool is_named_small_folder(const fs::path& folder);
// <folder>/Small is a directory holding at least one supported image.
bool has_small_folder(const fs::path& folder);
// The file to decode for a source: its Small .jpg copy, else its Small .png copy, else the source.
fs::path resolve_reference_load_path(const fs::path& source);
// The folder's readable entries in file-system order; none when the folder can't be read.
std::vector<fs::path> list_folder_entries(const fs::path& folder);
// Readable entries that are supported images; 0 when the folder can't be read.
std::uint64_t count_image_entries(const fs::path& folder);
// One directory entry, or nothing for an entry that could not be read: true when it is a supported image.
bool any_image_entry(const std::optional<fs::path>& entry);
// The sources, in order, that have a Small .jpg copy path where no file exists yet.
std::vector<fs::path> paths_missing_small_copy(std::vector<fs::path> sources);
// The folder's supported images, sorted component by component as bytes.
std::vector<fs::path> list_reference_images(const fs::path& folder);
// The same, or the system's reason when the folder itself can't be opened for listing (a path too long
// for it, no permission): such a folder is not one without images.
Result<std::vector<fs::path>> read_reference_images(const fs::path& folder);
// Where the 64 x 64 thumbnail of a listed image lives: <parent>/Small/_thumbs/<stem>.jpg, or
// <parent>/_thumbs/<stem>.jpg inside a Small folder. A bare file name uses the folder ".".
fs::path thumbnail_path(const fs::path& listed);

// The name (without ".jpg") of the Small copy and thumbnail a conversion of source writes: its stem, or
// "image" when the stem is not valid text.
std::string small_copy_stem(const fs::path& source);

// Writes the Small copy and the 64 x 64 thumbnail of one source; an error names the file it is about.
Status build_resized_reference(const fs::path& source, const fs::path& small_folder, std::uint32_t max_dim,
                               bool overwrite);

// Decodes an image (through the reference cache) at most max_dim on its longer side; an error names the
// file. Given unwritten_cache, a miss writes no cache file: its path (absolute, as the working folder may
// change before it is written) comes back there for write_reference_cache_file.
Result<RgbaImage> reference_cache_image(const fs::path& path, std::uint32_t max_dim,
                                        std::optional<fs::path>* unwritten_cache = nullptr);
// Writes a decoded image as the cache file at that path, ignoring any failure: a cache that can't be
// written only costs the next load a decode.
void write_reference_cache_file(const fs::path& cached, const RgbaImage& image);

// The cache file name's key for a path and size.
std::uint64_t reference_cache_key(const fs::path& path, std::uint32_t max_dim);

// What the key is made of besides the path and size: the file's length, and its last-write time when
// that is not before 1970.
// The bytes the key hashes: the path text, 0xFF, max_dim (LE 32), 0x00, then the stamp when the file's
// metadata could be read (length LE 64, seconds LE 64, nanoseconds LE 32), then for a JPEG whose Exif
// orientation is not 1 the bytes 0xFE and the orientation.
std::string reference_cache_key_bytes(std::string_view path_text, std::uint32_t max_dim,
                                      const std::optional<FileStamp>& stamp, int orientation = 1);
// reference_cache/<16 lowercase hex digits>.png
fs::path reference_cache_path(const fs::path& path, std::uint32_t max_dim);
inline constexpr const char* kReferenceCacheFolder = "reference_cache";

// "<file>: <error>", the form of every error text here, so the status says which file failed.
std::string named_error_text(const std::string& file, const std::string& error);


} // namespace tindrel
