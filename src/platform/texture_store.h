#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tindrel {

// What the interface toolkit draws a texture by (its TextureId, which this program leaves as void*;
// the main loop checks that). Kept apart so code that only holds textures needs no toolkit.
using TextureId = void*;

class TextureStore;

// An uploaded texture. Move-only; dropping it asks the store to release the texture, which the
// store defers until the frame that may still draw it has been rendered.
class TextureHandle {
public:
    TextureHandle() = default;
    TextureHandle(TextureStore* store, std::uint64_t id, TextureId imgui_id, std::uint32_t width,
                  std::uint32_t height)
        : store_(store), id_(id), imgui_id_(imgui_id), width_(width), height_(height) {}
    TextureHandle(const TextureHandle&) = delete;
    TextureHandle& operator=(const TextureHandle&) = delete;
    TextureHandle(TextureHandle&& other) noexcept { take(other); }
    TextureHandle& operator=(TextureHandle&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    ~TextureHandle() { reset(); }

    explicit operator bool() const { return store_ != nullptr; }
    std::uint64_t id() const { return id_; }
    TextureId imgui_id() const { return imgui_id_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    void reset();

private:
    void take(TextureHandle& other) {
        store_ = other.store_;
        id_ = other.id_;
        imgui_id_ = other.imgui_id_;
        width_ = other.width_;
        height_ = other.height_;
        other.store_ = nullptr;
    }
    TextureStore* store_ = nullptr;
    std::uint64_t id_ = 0;
    TextureId imgui_id_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

enum class TextureFilter { Linear, Nearest };

class TextureStore {
public:
    virtual ~TextureStore() = default;
    // rgba: width * height * 4 bytes, unmultiplied, rows top to bottom. The name is for diagnostics. An
    // empty handle when the renderer refused the texture or its pixels.
    virtual TextureHandle create(std::string_view name, std::uint32_t width, std::uint32_t height,
                                 const std::uint8_t* rgba, TextureFilter filter = TextureFilter::Linear) = 0;
    // Replaces a sub-rectangle; rgba holds w * h * 4 tightly packed bytes. On a failure the texture may
    // show the rectangle's old pixels, or none: its owner makes it again whole.
    virtual Status update(const TextureHandle& texture, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                        std::uint32_t h, const std::uint8_t* rgba) = 0;

    // A store may keep textures for reuse: create() of a size it holds a spare of fills that one, which
    // costs an upload; making a texture costs as much again on a software renderer, which writes all of
    // the new texture's fresh memory. A store that keeps none answers false to all three.
    virtual bool keeps_spares() const { return false; }
    virtual bool has_spare(std::uint32_t /*width*/, std::uint32_t /*height*/) const { return false; }
    // Makes a texture of this size ahead of need, as a spare for the next create() of it; false when
    // the store keeps no spares or the renderer refused.
    virtual bool make_spare(std::uint32_t /*width*/, std::uint32_t /*height*/) { return false; }

protected:
    friend class TextureHandle;
    virtual void release(std::uint64_t id) = 0;
};

inline void TextureHandle::reset() {
    if (store_) {
        store_->release(id_);
        store_ = nullptr;
    }
}

} // namespace tindrel
