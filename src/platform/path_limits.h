#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tindrel {

// Why the system will not look at a path at all where its own answer would only be "not found": on
// Windows, a path of MAX_PATH (260) characters or more while long paths are not enabled for the program
// (the system's setting). Nothing where the system looks at the path; then its own answer stands.
std::optional<std::string> path_refusal(const std::filesystem::path& path);

} // namespace tindrel
