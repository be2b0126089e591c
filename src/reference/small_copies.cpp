// Stand-in until Small copies and the reference cache land.
#include "reference/small_copies.h"

namespace tindrel {

bool is_supported_image(const fs::path&) { return false; }
bool is_in_small_folder(const fs::path&) { return false; }
std::optional<fs::path> small_copy_path(const fs::path&) { return std::nullopt; }
bool has_small_folder(const fs::path&) { return false; }
fs::path resolve_reference_load_path(const fs::path& source) { return source; }
std::vector<fs::path> list_folder_entries(const fs::path&) { return {}; }
std::uint64_t count_image_entries(const fs::path&) { return 0; }
std::vector<fs::path> paths_missing_small_copy(std::vector<fs::path>) { return {}; }
std::vector<fs::path> list_reference_images(const fs::path&) { return {}; }
std::string build_resized_reference(const fs::path&, const fs::path&, std::uint32_t, bool) { return "not built"; }
std::variant<RgbaImage, ImageError> reference_cache_image(const fs::path&, std::uint32_t) {
    return ImageError{"not built"};
}
std::uint64_t reference_cache_key(const fs::path&, std::uint32_t) { return 0; }

} // namespace tindrel
