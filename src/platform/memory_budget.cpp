#include "platform/memory_budget.h"

#include <algorithm>

namespace tindrel {

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
    }
    return *this;
}

void MemoryBudget::Reservation::release() {
    if (budget_) budget_->give_back(bytes_);
    budget_ = nullptr;
}

MemoryBudget::Reservation MemoryBudget::acquire(std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An oversized request counts as the whole budget: it goes when nothing else is held and keeps
    // everyone else waiting while it runs.
    const std::uint64_t counted = std::min(bytes, capacity_);
    auto fits = [&] { return held_ == 0 || held_ + counted <= capacity_; };
    if (!fits()) {
        // Counted as waiting before the reclaimer runs, so nothing is put aside for reuse behind its back.
        ++waiting_;
        if (reclaimer_) {
            std::function<void()> reclaim = reclaimer_;
            lock.unlock();
            reclaim();
            lock.lock();
        }
        freed_.wait(lock, fits);
        --waiting_;
    }
    held_ += counted;
    peak_ = std::max(peak_, held_);
    return Reservation(this, counted);
}

std::optional<MemoryBudget::Reservation> MemoryBudget::try_acquire(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ > 0 || held_ + bytes > capacity_) return std::nullopt;
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    return Reservation(this, bytes);
}

void MemoryBudget::set_reclaimer(std::function<void()> reclaimer) {
    std::lock_guard<std::mutex> lock(mutex_);
    reclaimer_ = std::move(reclaimer);
}

void MemoryBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ -= std::min(bytes, held_);
    }
    freed_.notify_all();
}

std::uint64_t MemoryBudget::capacity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

std::uint64_t MemoryBudget::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

std::uint64_t MemoryBudget::peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

void MemoryBudget::reset_peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    peak_ = held_;
}

void MemoryBudget::set_capacity(std::uint64_t capacity) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        capacity_ = capacity;
    }
    freed_.notify_all();
}

MemoryBudget& decode_memory_budget() {
    // Never destroyed: a detached loader may still give its bytes back while the process exits.
    static MemoryBudget* budget = new MemoryBudget(kDecodeMemoryBudget);
    return *budget;
}

} // namespace tindrel
