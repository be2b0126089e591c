// The helpers themselves build paths from text.
#include <filesystem>
#include <string>
#include <string_view>

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }
