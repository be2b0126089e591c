#include <array>
#include <utility>

#include "image/codecs.h"

namespace tindrel {

namespace {

// Buffers larger than this are let go after use, so one huge image does not pin its memory for the
// rest of the thread's life.
constexpr std::size_t kScratchKeepLimit = std::size_t{48} << 20;

thread_local std::array<std::vector<std::uint8_t>, 5> scratch;

} // namespace

std::vector<std::uint8_t> take_scratch(ScratchSlot slot) {
    return std::exchange(scratch[static_cast<std::size_t>(slot)], {});
}

void return_scratch(ScratchSlot slot, std::vector<std::uint8_t> bytes) {
    if (bytes.capacity() > kScratchKeepLimit) return;
    std::vector<std::uint8_t>& kept = scratch[static_cast<std::size_t>(slot)];
    if (bytes.capacity() >= kept.capacity()) kept = std::move(bytes);
}

} // namespace tindrel
