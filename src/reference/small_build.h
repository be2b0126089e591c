#pragma once
#include <filesystem>

namespace tindrel {

struct AppState;

void open_reference_folder(AppState& app, const std::filesystem::path& folder);

} // namespace tindrel
