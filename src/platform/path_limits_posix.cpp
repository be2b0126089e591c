#ifndef _WIN32
#include "platform/path_limits.h"

namespace tindrel {

// A path too long for a POSIX system fails with its own reason (ENAMETOOLONG), never as "not found".
std::optional<std::string> path_refusal(const std::filesystem::path&) { return std::nullopt; }

} // namespace tindrel
#endif
