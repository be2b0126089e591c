/*
 * Moves SDL textures between two sets: live_, keyed by the id a handle carries, and pool_, which
 * takes a texture once its handle is dropped. create() draws on the pool before it makes a new
 * texture, release() hands the texture back, and collect_released() destroys what the pool gives
 * up after a frame. Handles hold a plain pointer to the store, so they must be dropped before the
 * store goes.
 */
#include "platform/texture_store_sdl.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tindrel {

void blend_untextured_draws(SDL_Renderer* renderer) { SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND); }

// The two sets never share a texture, so nothing is destroyed twice. The renderer must still exist
// at this point.
SdlTextureStore::~SdlTextureStore() {
    for (SDL_Texture* texture : pool_.drain()) SDL_DestroyTexture(texture);
    for (auto& [id, texture] : live_) SDL_DestroyTexture(texture);
}

TextureHandle SdlTextureStore::create(std::string_view, std::uint32_t width, std::uint32_t height,
                                      const std::uint8_t* rgba, TextureFilter filter) {
    SDL_Texture* texture = nullptr;
    if (std::optional<SDL_Texture*> spare = pool_.take(width, height)) {
        texture = *spare;
    } else {
        texture = make_texture(width, height);
        if (!texture) return TextureHandle();
    }
    // Both modes are set on every create, because a spare may come from a texture that was made
    // with the other filter.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, filter == TextureFilter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // The last argument is the bytes per row: 1080 pixels give 4320.
    if (fill_(texture, nullptr, rgba, static_cast<int>(width * 4)) != 0) {
        // What it shows now is what it held before: a spare's is another frame's picture, a fresh one's
        // whatever the driver left there. It is not handed out.
        SDL_DestroyTexture(texture);
        return TextureHandle();
    }
    // Ids start at 1 and are not reused, even after device_lost(). An empty handle's 0 and the ids
    // of lost textures therefore match nothing in live_.
    std::uint64_t id = next_id_++;
    live_[id] = texture;
    return TextureHandle(this, id, static_cast<TextureId>(texture), width, height);
}

SDL_Texture* SdlTextureStore::make_texture(std::uint32_t width, std::uint32_t height) {
    // On a little-endian machine this packed format lies in memory as R, G, B, A bytes, the order
    // callers pass.
    return SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, static_cast<int>(width),
                             static_cast<int>(height));
}

// The spare's pixels stay unset until create() fills them. A second call for the same size makes a
// second texture.
bool SdlTextureStore::make_spare(std::uint32_t width, std::uint32_t height) {
    SDL_Texture* texture = make_texture(width, height);
    if (!texture) return false;
    pool_.add_spare(texture, width, height);
    return true;
}

Status SdlTextureStore::update(const TextureHandle& handle, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                               std::uint32_t h, const std::uint8_t* rgba) {
    auto it = live_.find(handle.id());
    if (it == live_.end()) return Error{"the texture is gone"};
    SDL_Rect rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    if (fill_(it->second, &rect, rgba, static_cast<int>(w * 4)) != 0) return Error{SDL_GetError()};
    return {};
}

void SdlTextureStore::release(std::uint64_t id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    // The pool gets the size along with the texture. If SDL can't tell it, the texture is still
    // handed over, as 0 by 0, so it isn't lost from both sets.
    int w = 0, h = 0;
    if (SDL_QueryTexture(it->second, nullptr, nullptr, &w, &h) == 0)
        pool_.retire(it->second, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    else
        pool_.retire(it->second, 0, 0);
    live_.erase(it);
}

void SdlTextureStore::collect_released(std::span<const TextureId> still_drawn) {
    auto drawn = [&](SDL_Texture* texture) {
        return std::find(still_drawn.begin(), still_drawn.end(), static_cast<TextureId>(texture)) != still_drawn.end();
    };
    for (SDL_Texture* texture : pool_.frame_rendered(drawn)) SDL_DestroyTexture(texture);
}

void SdlTextureStore::device_lost() {
    // The sizes are read first, since drain() empties the pool.
    const auto spares = pool_.spare_sizes();
    for (SDL_Texture* texture : pool_.drain()) SDL_DestroyTexture(texture);
    for (auto& [id, texture] : live_) SDL_DestroyTexture(texture);
    live_.clear();
    // Spares are only a head start: one the renderer refuses now is made when it is needed.
    for (const auto& [width, height] : spares) (void)make_spare(width, height);
}

} // namespace tindrel
