#include "platform/texture_store_sdl.h"

#include <optional>
#include <type_traits>
#include <utility>

#include <imgui.h>

namespace tindrel {

void blend_untextured_draws(SDL_Renderer* renderer) { SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND); }

static_assert(std::is_same_v<ImTextureID, TextureId>, "the toolkit's texture id is a plain pointer here");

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
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, filter == TextureFilter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture, nullptr, rgba, static_cast<int>(width * 4));
    std::uint64_t id = next_id_++;
    live_[id] = texture;
    return TextureHandle(this, id, static_cast<ImTextureID>(texture), width, height);
}

SDL_Texture* SdlTextureStore::make_texture(std::uint32_t width, std::uint32_t height) {
    return SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, static_cast<int>(width),
                             static_cast<int>(height));
}

bool SdlTextureStore::make_spare(std::uint32_t width, std::uint32_t height) {
    SDL_Texture* texture = make_texture(width, height);
    if (!texture) return false;
    pool_.add_spare(texture, width, height);
    return true;
}

void SdlTextureStore::update(const TextureHandle& handle, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                             std::uint32_t h, const std::uint8_t* rgba) {
    auto it = live_.find(handle.id());
    if (it == live_.end()) return;
    SDL_Rect rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    SDL_UpdateTexture(it->second, &rect, rgba, static_cast<int>(w * 4));
}

void SdlTextureStore::release(std::uint64_t id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    int w = 0, h = 0;
    if (SDL_QueryTexture(it->second, nullptr, nullptr, &w, &h) == 0)
        pool_.retire(it->second, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    else
        pool_.retire(it->second, 0, 0);
    live_.erase(it);
}

void SdlTextureStore::collect_released() {
    for (SDL_Texture* texture : pool_.frame_rendered()) SDL_DestroyTexture(texture);
}

} // namespace tindrel
