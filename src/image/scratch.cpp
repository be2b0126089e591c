#include <array>
#include <mutex>
#include <utility>

#include "image/codecs.h"

namespace tindrel {

namespace {

// Buffers larger than this are let go after use, so one huge image does not pin its memory for the
// rest of the thread's life.
constexpr std::size_t kScratchKeepLimit = std::size_t{48} << 20;

#ifdef _WIN32
// MinGW's threads run the destructors of thread_local objects after the thread's storage is gone, which
// faults or hangs as a worker ends: there the buffers wait in one pool the threads share.
constexpr std::size_t kPooledPerSlot = 4;
std::mutex pool_mutex;
std::array<std::vector<std::vector<std::uint8_t>>, 5> pool;
#else
thread_local std::array<std::vector<std::uint8_t>, 5> scratch;
#endif

} // namespace

#ifdef _WIN32
std::vector<std::uint8_t> take_scratch(ScratchSlot slot) {
    std::lock_guard lock(pool_mutex);
    auto& kept = pool[static_cast<std::size_t>(slot)];
    if (kept.empty()) return {};
    std::vector<std::uint8_t> bytes = std::move(kept.back());
    kept.pop_back();
    return bytes;
}

void return_scratch(ScratchSlot slot, std::vector<std::uint8_t> bytes) {
    if (bytes.capacity() > kScratchKeepLimit || bytes.capacity() == 0) return;
    std::lock_guard lock(pool_mutex);
    auto& kept = pool[static_cast<std::size_t>(slot)];
    if (kept.size() < kPooledPerSlot) kept.push_back(std::move(bytes));
}
#else
std::vector<std::uint8_t> take_scratch(ScratchSlot slot) {
    return std::exchange(scratch[static_cast<std::size_t>(slot)], {});
}

void return_scratch(ScratchSlot slot, std::vector<std::uint8_t> bytes) {
    if (bytes.capacity() > kScratchKeepLimit) return;
    std::vector<std::uint8_t>& kept = scratch[static_cast<std::size_t>(slot)];
    if (bytes.capacity() >= kept.capacity()) kept = std::move(bytes);
}
#endif

} // namespace tindrel
