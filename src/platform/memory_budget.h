#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tindrel {

// Bytes that work on many threads may hold at once. Each piece of work reserves what it will need before
// it allocates, and waits while the reservations of others leave too little. A request larger than the
// whole budget waits until nothing else is held and then runs alone, so what is held at once never
// exceeds max(capacity, the largest single request), however many threads there are.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
            other.budget_ = nullptr;
        }
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation() { release(); }
        void release();
        std::uint64_t bytes() const { return budget_ ? bytes_ : 0; }

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Blocks until the bytes fit, then holds them until the reservation is released or destroyed. Before
    // it waits, the reclaimer (if any) is asked to let go of memory that is only kept for reuse.
    Reservation acquire(std::uint64_t bytes);
    // Holds the bytes only if they fit at once and nobody is waiting; never waits, never oversized. For
    // memory kept for reuse, which must never stand in the way of work.
    std::optional<Reservation> try_acquire(std::uint64_t bytes);
    // Called without the budget's lock by an acquire that would wait; it should release reservations of
    // memory held only for reuse.
    void set_reclaimer(std::function<void()> reclaimer);

    std::uint64_t capacity() const;
    // For tests and benchmarks: what is held now, the most held at once since the last reset, and a new
    // capacity (which applies to requests that arrive after it).
    std::uint64_t held() const;
    std::uint64_t peak() const;
    void reset_peak();
    void set_capacity(std::uint64_t capacity);

private:
    void give_back(std::uint64_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t capacity_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
    int waiting_ = 0;
    std::function<void()> reclaimer_;
};

// What image decodes in this process may hold at once: the file's bytes, the decoded pixels and the
// decoder's own buffers, the encodes of the Small build, and the buffers kept for reuse between them. 512 MiB lets ordinary photographs decode on every processor side by side,
// while a few crafted 100-megapixel files wait for each other instead of adding up.
inline constexpr std::uint64_t kDecodeMemoryBudget = 512ull * 1024 * 1024;
MemoryBudget& decode_memory_budget();

} // namespace tindrel
