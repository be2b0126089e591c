#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tindrel {

// A decoded reference ready for upload.
struct LoadedReference {
    std::string key;
    std::filesystem::path source;
    std::vector<std::uint8_t> pixels; // RGBA, unmultiplied
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The one message of a loader thread: the decoded image, or why it could not be decoded. A failure needs
// no key: every load has a channel of its own, and its receiver is kept with the key it was started for.
using ReferenceLoadResult = Result<LoadedReference>;

struct SmallBuildProgress {
    std::string name;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// The one result of a Small build: the prepared folder, or an error text.
using SmallBuildResult = Result<std::filesystem::path>;

} // namespace tindrel
