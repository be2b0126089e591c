#pragma once
#include <filesystem>

namespace tindrel {

// The folder has a Small sub-folder holding at least one supported image.
bool has_small_folder(const std::filesystem::path& folder);

} // namespace tindrel
