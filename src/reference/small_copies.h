#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "image/image.h"

namespace tindrel {

namespace fs = std::filesystem;

// Extension jpg, jpeg or png in any ASCII letter case.
bool is_supported_image(const fs::path& path);
// The parent folder is named "small" in any ASCII letter case.
bool is_in_small_folder(const fs::path& path);
// <parent>/Small/<stem>.jpg, or nothing when the stem is missing or not valid text.
std::optional<fs::path> small_copy_path(const fs::path& source);
// <folder>/Small is a directory holding at least one supported image.
bool has_small_folder(const fs::path& folder);
// The file to decode for a source: its Small .jpg copy, else its Small .png copy, else the source.
fs::path resolve_reference_load_path(const fs::path& source);
// The folder's readable entries in file-system order; none when the folder can't be read.
std::vector<fs::path> list_folder_entries(const fs::path& folder);
std::uint64_t count_image_entries(const fs::path& folder);
std::vector<fs::path> paths_missing_small_copy(std::vector<fs::path> sources);
// The folder's supported images, sorted component by component as bytes.
std::vector<fs::path> list_reference_images(const fs::path& folder);

// Writes the Small copy and the 64 x 64 thumbnail of one source. Returns an error text, empty on success.
std::string build_resized_reference(const fs::path& source, const fs::path& small_folder, std::uint32_t max_dim,
                                    bool overwrite);

// Decodes an image (through the reference cache) at most max_dim on its longer side.
struct ImageError {
    std::string text;
};
std::variant<RgbaImage, ImageError> reference_cache_image(const fs::path& path, std::uint32_t max_dim);

// The cache file name's key for a path and size.
std::uint64_t reference_cache_key(const fs::path& path, std::uint32_t max_dim);

} // namespace tindrel
