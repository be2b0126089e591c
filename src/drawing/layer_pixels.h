#pragma once
// The bytes of an ink layer, shared between copies until one of them writes. An export takes a copy of
// every frame when it starts; sharing makes that copy a matter of counters instead of gigabytes of fresh
// memory, and only a layer that is drawn on while the export runs is duplicated, by the drawing.
//
// Reading through a const object never copies. Any access through a non-const object (data(), [], begin,
// end) first makes the bytes this object's own when another copy still holds them, so a writer never
// changes what another copy sees. The counter is atomic: the copies may live on other threads, which only
// read. Only the thread that owns an object may touch it, as with any other value.
//
// A blank layer has no bytes of its own either: every blank layer of one size reads the same zeros, kept
// for the life of the process, and gets fresh bytes at its first write. A layer's own zeros would cost
// their whole size as soon as anything read them (the frame textures do, an export does), and sooner
// still when the allocator hands out reused memory, which it must clear.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tindrel {

class LayerPixels {
public:
    LayerPixels() = default;
    // count bytes of value. Zeros are the shared ones, so a blank layer costs no time and no memory until
    // it is drawn on.
    explicit LayerPixels(std::size_t count, std::uint8_t value = 0)
        : block_(value == 0 ? shared_zeros(count) : make(count, nullptr)) {
        if (value != 0 && count != 0) std::memset(block_->bytes, value, count);
    }
    LayerPixels(const std::vector<std::uint8_t>& bytes) // NOLINT: a layer is made from bytes
        : block_(make(bytes.size(), bytes.data())) {}
    LayerPixels(std::initializer_list<std::uint8_t> bytes) : block_(make(bytes.size(), bytes.begin())) {}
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

    std::size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    std::size_t capacity() const { return size(); }

    const std::uint8_t* data() const { return block_ ? block_->bytes : nullptr; }
    std::uint8_t* data() { return own(); }
    const std::uint8_t& operator[](std::size_t i) const { return block_->bytes[i]; }
    std::uint8_t& operator[](std::size_t i) { return own()[i]; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size(); }
    const std::uint8_t* cbegin() const { return begin(); }
    const std::uint8_t* cend() const { return end(); }
    const std::uint8_t& back() const { return block_->bytes[size() - 1]; }
    std::uint8_t& back() { return own()[size() - 1]; }

    void assign(std::size_t count, std::uint8_t value) { *this = LayerPixels(count, value); }
    template <class It>
    void assign(It first, It last) {
        *this = LayerPixels(std::vector<std::uint8_t>(first, last));
    }
    void clear() { drop(); }

    // Whether another copy holds these bytes too (a write would duplicate them first).
    bool shared() const {
        return block_ && !block_->zeros && block_->refs.load(std::memory_order_acquire) > 1;
    }
    // Made blank and not written since: the bytes read are the shared zeros.
    bool untouched() const { return block_ && block_->zeros; }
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
        std::size_t size = 0;
        std::uint8_t* bytes = nullptr;
        // The shared zeros of this size: read only, and held for good by the list below.
        bool zeros = false;
        ~Block() { std::free(bytes); }
    };
    // The zeros every blank layer of count bytes reads, with a hold for the new layer. Made at the first
    // blank layer of a size (a drawing has one size; tests a few) and never given back.
    static Block* shared_zeros(std::size_t count) {
        if (count == 0) return nullptr;
        static std::mutex mutex;
        // Never destroyed: layers may outlive the statics of the thread that ends the process.
        static std::vector<Block*>* const all = new std::vector<Block*>;
        std::lock_guard<std::mutex> lock(mutex);
        for (Block* block : *all) {
            if (block->size != count) continue;
            block->refs.fetch_add(1, std::memory_order_relaxed);
            return block;
        }
        Block* block = make(count, nullptr);
        block->zeros = true;
        all->push_back(block);
        block->refs.fetch_add(1, std::memory_order_relaxed);
        return block;
    }
    // A block of count bytes: a copy of from, or zeros when from is null.
    static Block* make(std::size_t count, const std::uint8_t* from) {
        std::unique_ptr<Block> block(new Block);
        if (count != 0) {
            void* bytes = from ? std::malloc(count) : std::calloc(count, 1);
            if (!bytes) throw std::bad_alloc();
            block->bytes = static_cast<std::uint8_t*>(bytes);
            block->size = count;
            if (from) std::memcpy(block->bytes, from, count);
        }
        return block.release();
    }
    void drop() {
        // The last owner deletes; the release orders every earlier read of the bytes by other owners
        // before it, the acquire makes those reads happen before the delete.
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
        block_ = nullptr;
    }
    // The bytes made this object's own. The acquire pairs with the release of a copy on another thread
    // that was dropped: its last reads are done before this object writes.
    std::uint8_t* own() {
        if (!block_) return nullptr;
        if (block_->zeros || block_->refs.load(std::memory_order_acquire) != 1) {
            // Zeros need no copying: fresh zeroed bytes are the same picture.
            Block* mine = make(block_->size, block_->zeros ? nullptr : block_->bytes);
            drop();
            block_ = mine;
        }
        return block_->bytes;
    }

    Block* block_ = nullptr;
};

} // namespace tindrel
