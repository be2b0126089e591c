// Stand-in until Small copies land.
#include "reference/small_copies.h"

namespace tindrel {

bool has_small_folder(const std::filesystem::path&) { return false; }

} // namespace tindrel
