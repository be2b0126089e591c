#pragma once
// Textures kept for reuse. Making a texture the size of a frame costs far more than filling one that
// exists: the renderer's storage for it is fresh memory, and memory touched for the first time is written
// an order of magnitude slower than memory in use. Playback, frame navigation and every pose end drop
// one texture and make another of the same size within a few frames, so a dropped texture is kept a
// little while and handed out again to the next request of its size.
//
// A dropped texture may still be drawn: by the frame being built when it was dropped, and by that frame's
// draw lists, which the loop keeps to paint again while a dialog is open. So it becomes a spare only at
// the second frame_rendered() after its retirement, exactly when it would otherwise be destroyed. A
// hidden window runs updates that draw nothing and keeps the lists of the last frame it drew: a texture
// those lists draw stays retired, however many updates pass, until a drawn frame replaces them.
//
// Playback leaving a stretch of frames drops dozens of textures at once, far more than the spares keep;
// destroying them all in one frame would hold it as long as making them did. What lies beyond the limit
// is given back a few per frame instead, and may still be handed out meanwhile.
//
// A texture made ahead of need (add_spare) has never been drawn and is a spare at once.
//
// Generic over the renderer's texture type so the bookkeeping is tested without a renderer.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace tindrel {

template <class Texture>
class TexturePool {
public:
    // Spares beyond this many bytes (4 per pixel) are given back, the longest unused first, at most
    // max_given_back_per_frame of them after each rendered frame.
    explicit TexturePool(std::size_t max_spare_bytes, std::size_t max_given_back_per_frame = SIZE_MAX)
        : max_spare_bytes_(max_spare_bytes), max_given_back_per_frame_(max_given_back_per_frame) {}

    // Whether take() of this size would hand one out.
    bool has_spare(std::uint32_t width, std::uint32_t height) const {
        for (const Entry& entry : spares_)
            if (entry.width == width && entry.height == height) return true;
        return false;
    }

    // A spare of exactly this size, the most recently retired first; none when there is none.
    std::optional<Texture> take(std::uint32_t width, std::uint32_t height) {
        for (auto it = spares_.rbegin(); it != spares_.rend(); ++it) {
            if (it->width != width || it->height != height) continue;
            Texture texture = std::move(it->texture);
            spare_bytes_ -= bytes(*it);
            spares_.erase(std::next(it).base());
            return texture;
        }
        return std::nullopt;
    }

    // A texture its owner no longer wants; it may still be drawn until two frames have been rendered.
    void retire(Texture texture, std::uint32_t width, std::uint32_t height) {
        retired_.push_back(Entry{std::move(texture), width, height});
    }

    // A texture made ahead of need, never drawn: a spare from now on, the most recent of its size.
    void add_spare(Texture texture, std::uint32_t width, std::uint32_t height) {
        Entry entry{std::move(texture), width, height};
        spare_bytes_ += bytes(entry);
        spares_.push_back(std::move(entry));
    }

    // Called after each rendered frame, and after each update of a hidden window. Textures retired before
    // the previous call become spares, but those still_drawn(texture) names, which wait for a later call;
    // what the spares hold beyond the limit comes back to be destroyed.
    template <class StillDrawn>
    std::vector<Texture> frame_rendered(StillDrawn still_drawn) {
        std::vector<Texture> surplus;
        std::deque<Entry> held;
        for (Entry& entry : retired_before_) {
            if (still_drawn(std::as_const(entry.texture))) {
                held.push_back(std::move(entry));
                continue;
            }
            // A texture of no size is never asked for again.
            if (bytes(entry) == 0) {
                surplus.push_back(std::move(entry.texture));
                continue;
            }
            spare_bytes_ += bytes(entry);
            spares_.push_back(std::move(entry));
        }
        retired_before_ = std::move(held);
        for (Entry& entry : retired_) retired_before_.push_back(std::move(entry));
        retired_.clear();
        for (std::size_t given = 0; spare_bytes_ > max_spare_bytes_ && !spares_.empty() &&
                                    given < max_given_back_per_frame_;
             ++given) {
            spare_bytes_ -= bytes(spares_.front());
            surplus.push_back(std::move(spares_.front().texture));
            spares_.pop_front();
        }
        return surplus;
    }

    std::vector<Texture> frame_rendered() {
        return frame_rendered([](const Texture&) { return false; });
    }

    // The sizes of the spares, one entry per spare.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spare_sizes() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
        for (const Entry& entry : spares_) sizes.emplace_back(entry.width, entry.height);
        return sizes;
    }

    // Everything held, retired or spare, for destruction when the renderer goes.
    std::vector<Texture> drain() {
        std::vector<Texture> all;
        for (auto* list : {&retired_, &retired_before_, &spares_})
            for (Entry& entry : *list) all.push_back(std::move(entry.texture));
        retired_.clear();
        retired_before_.clear();
        spares_.clear();
        spare_bytes_ = 0;
        return all;
    }

    std::size_t spare_count() const { return spares_.size(); }
    std::size_t spare_bytes() const { return spare_bytes_; }

private:
    struct Entry {
        Texture texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    static std::size_t bytes(const Entry& entry) { return std::size_t{entry.width} * entry.height * 4; }

    std::size_t max_spare_bytes_;
    std::size_t max_given_back_per_frame_;
    std::size_t spare_bytes_ = 0;
    std::deque<Entry> retired_;
    std::deque<Entry> retired_before_;
    std::deque<Entry> spares_;
};

} // namespace tindrel
