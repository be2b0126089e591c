#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "image/codecs.h"
#include "platform/memory_budget.h"

namespace tindrel {

namespace {

// Buffers larger than this are let go after use: reusing them saves little beside decoding that much.
constexpr std::size_t kScratchKeepLimit = std::size_t{48} << 20;
// Enough kept buffers of one kind for every converter thread of a large machine.
constexpr std::size_t kKeptPerSlot = 64;

struct Kept {
    std::vector<std::uint8_t> bytes;
    MemoryBudget::Reservation reservation;
};

// One pool for the process rather than one a thread: what is kept is bounded by the decode budget, not
// by the number of threads, and a decode that would wait for room can let all of it go at once.
class ScratchPool {
public:
    ScratchPool() {
        decode_memory_budget().set_reclaimer([this] { drop_all(); });
    }

    std::vector<std::uint8_t> take(ScratchSlot slot, std::size_t least, std::size_t most) {
        Kept found;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<Kept>& kept = slots_[static_cast<std::size_t>(slot)];
            // The smallest that serves, so larger ones stay for larger needs.
            auto best = kept.end();
            for (auto it = kept.begin(); it != kept.end(); ++it) {
                const std::size_t capacity = it->bytes.capacity();
                if (capacity >= least && capacity <= most &&
                    (best == kept.end() || capacity < best->bytes.capacity()))
                    best = it;
            }
            if (best == kept.end()) return {};
            found = std::move(*best);
            *best = std::move(kept.back());
            kept.pop_back();
        }
        // From here the memory is counted by the taker's own reservation.
        found.reservation.release();
        return std::move(found.bytes);
    }

    void give(ScratchSlot slot, std::vector<std::uint8_t> bytes) {
        const std::size_t capacity = bytes.capacity();
        if (capacity == 0 || capacity > kScratchKeepLimit) return;
        Kept dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Under the pool's lock, so a reclaim that starts after this can't miss the buffer.
            std::optional<MemoryBudget::Reservation> reservation = decode_memory_budget().try_acquire(capacity);
            if (!reservation) return;
            std::vector<Kept>& kept = slots_[static_cast<std::size_t>(slot)];
            kept.push_back(Kept{std::move(bytes), std::move(*reservation)});
            if (kept.size() > kKeptPerSlot) {
                auto smallest = std::min_element(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
                    return a.bytes.capacity() < b.bytes.capacity();
                });
                dropped = std::move(*smallest);
                *smallest = std::move(kept.back());
                kept.pop_back();
            }
        }
    }

    void drop_all() {
        std::array<std::vector<Kept>, kSlots> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped.swap(slots_);
        }
        // Freed, and their reservations given back, outside the lock.
    }

    std::uint64_t kept_bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::uint64_t total = 0;
        for (const auto& kept : slots_)
            for (const Kept& k : kept) total += k.bytes.capacity();
        return total;
    }

private:
    static constexpr std::size_t kSlots = 5;
    std::mutex mutex_;
    std::array<std::vector<Kept>, kSlots> slots_;
};

ScratchPool& pool() {
    // Never destroyed: a detached loader may still hand a buffer back while the process exits.
    static ScratchPool* instance = new ScratchPool;
    return *instance;
}

} // namespace

std::vector<std::uint8_t> take_scratch(ScratchSlot slot, std::size_t least, std::size_t most) {
    return pool().take(slot, least, most);
}

void return_scratch(ScratchSlot slot, std::vector<std::uint8_t> bytes) { pool().give(slot, std::move(bytes)); }

void drop_scratch() { pool().drop_all(); }

std::uint64_t scratch_kept_bytes() { return pool().kept_bytes(); }

} // namespace tindrel
