#pragma once
// The bytes of an ink layer, shared between copies until one of them writes. An export takes a copy of
// every frame when it starts; sharing makes that copy a matter of counters instead of gigabytes of fresh
// memory, and only a layer that is drawn on while the export runs is duplicated, by the drawing.
//
// Reading through a const object never copies. Any access through a non-const object (data(), [], begin,
// end) first makes the bytes this object's own when another copy still holds them, so a writer never
// changes what another copy sees. The counter is atomic: the copies may live on other threads, which only
// read. Only the thread that owns an object may touch it, as with any other value.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace tindrel {

class LayerPixels {
public:
    LayerPixels() = default;
    explicit LayerPixels(std::size_t count, std::uint8_t value = 0) : block_(make(std::vector<std::uint8_t>(count, value))) {}
    LayerPixels(std::vector<std::uint8_t> bytes) : block_(make(std::move(bytes))) {} // NOLINT: a layer is made from bytes
    LayerPixels(std::initializer_list<std::uint8_t> bytes) : block_(make(std::vector<std::uint8_t>(bytes))) {}
    LayerPixels(const LayerPixels& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    LayerPixels(LayerPixels&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    LayerPixels& operator=(const LayerPixels& other) noexcept {
        LayerPixels copy(other);
        std::swap(block_, copy.block_);
        return *this;
    }
    LayerPixels& operator=(LayerPixels&& other) noexcept {
        if (this != &other) {
            drop();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~LayerPixels() { drop(); }

    std::size_t size() const { return block_ ? block_->bytes.size() : 0; }
    bool empty() const { return size() == 0; }
    std::size_t capacity() const { return block_ ? block_->bytes.capacity() : 0; }

    const std::uint8_t* data() const { return block_ ? block_->bytes.data() : nullptr; }
    std::uint8_t* data() { return own().data(); }
    const std::uint8_t& operator[](std::size_t i) const { return block_->bytes[i]; }
    std::uint8_t& operator[](std::size_t i) { return own()[i]; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size(); }
    const std::uint8_t* cbegin() const { return begin(); }
    const std::uint8_t* cend() const { return end(); }
    const std::uint8_t& back() const { return block_->bytes.back(); }
    std::uint8_t& back() { return own().back(); }

    void assign(std::size_t count, std::uint8_t value) { replace(std::vector<std::uint8_t>(count, value)); }
    template <class It>
    void assign(It first, It last) {
        replace(std::vector<std::uint8_t>(first, last));
    }
    void resize(std::size_t count, std::uint8_t value = 0) { own().resize(count, value); }
    void clear() { drop(); }

    // Whether another copy holds these bytes too (a write would duplicate them first).
    bool shared() const { return block_ && block_->refs.load(std::memory_order_acquire) > 1; }
    std::vector<std::uint8_t> to_vector() const { return std::vector<std::uint8_t>(begin(), end()); }

    friend bool operator==(const LayerPixels& a, const LayerPixels& b) {
        return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
    friend bool operator==(const LayerPixels& a, const std::vector<std::uint8_t>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    struct Block {
        std::atomic<std::size_t> refs{1};
        std::vector<std::uint8_t> bytes;
    };
    static Block* make(std::vector<std::uint8_t> bytes) {
        Block* block = new Block;
        block->bytes = std::move(bytes);
        return block;
    }
    void drop() {
        // The last owner deletes; the release orders every earlier read of the bytes by other owners
        // before it, the acquire makes those reads happen before the delete.
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
        block_ = nullptr;
    }
    void replace(std::vector<std::uint8_t> bytes) {
        Block* fresh = make(std::move(bytes));
        drop();
        block_ = fresh;
    }
    // The bytes made this object's own. The acquire pairs with the release of a copy on another thread
    // that was dropped: its last reads are done before this object writes.
    std::vector<std::uint8_t>& own() {
        if (!block_) block_ = make({});
        else if (block_->refs.load(std::memory_order_acquire) != 1) replace(block_->bytes);
        return block_->bytes;
    }

    Block* block_ = nullptr;
};

} // namespace tindrel
