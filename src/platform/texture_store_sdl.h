#pragma once
#include <SDL.h>

#include <span>
#include <unordered_map>
#include <vector>

#include "platform/texture_pool.h"
#include "platform/texture_store.h"

namespace tindrel {

// The toolkit draws shapes that carry no texture (the pose-end veil) with the renderer's draw blend mode,
// which SDL starts at "none": a translucent colour would cover the window opaque. Call once per renderer.
void blend_untextured_draws(SDL_Renderer* renderer);

// Textures of the SDL renderer. A released texture is out of use from the second collect_released() after
// its release on (the main loop calls it after each presented frame): the frame that released it may still
// draw it, and the loop keeps that frame's draw lists to paint again while a dialog is open. From then on
// it is a spare that the next create() of its size fills instead of making a texture (see TexturePool).
class SdlTextureStore final : public TextureStore {
public:
    // How pixels go into a texture: SDL_UpdateTexture, or a stand-in that fails for the tests.
    using Fill = int(SDLCALL*)(SDL_Texture*, const SDL_Rect*, const void*, int);

    explicit SdlTextureStore(SDL_Renderer* renderer, Fill fill = SDL_UpdateTexture) : renderer_(renderer), fill_(fill) {}
    ~SdlTextureStore() override;
    TextureHandle create(std::string_view name, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                         TextureFilter filter) override;
    Status update(const TextureHandle& texture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  const std::uint8_t* rgba) override;
    bool keeps_spares() const override { return true; }
    bool has_spare(std::uint32_t width, std::uint32_t height) const override { return pool_.has_spare(width, height); }
    bool make_spare(std::uint32_t width, std::uint32_t height) override;
    // After each presented frame, and after each update of a hidden window. still_drawn: the textures the
    // draw lists kept for painting under a dialog refer to; none of them is refilled or destroyed.
    void collect_released(std::span<const TextureId> still_drawn);
    // The renderer lost its device (SDL_RENDER_DEVICE_RESET): every texture made before is unusable, and
    // drawing one reads freed memory. All are destroyed; handles still held name nothing any more (their
    // update fails, their release does nothing) and their owners make them again. The spares are made
    // again at their sizes.
    void device_lost();

protected:
    void release(std::uint64_t id) override;

private:
    SDL_Texture* make_texture(std::uint32_t width, std::uint32_t height);

    // About four textures of a canvas frame: what playback, a step to the next frame or a pose end drops
    // and asks for again within a few frames.
    static constexpr std::size_t SPARE_BYTES = std::size_t{4} * 1080 * 1440 * 4;
    // Destroying a canvas texture frees its memory, up to a millisecond or two each; the two dozen that
    // playback drops when it wraps around go a few at a time.
    static constexpr std::size_t DESTROYED_PER_FRAME = 2;

    SDL_Renderer* renderer_;
    Fill fill_;
    std::uint64_t next_id_ = 1;
    std::unordered_map<std::uint64_t, SDL_Texture*> live_;
    TexturePool<SDL_Texture*> pool_{SPARE_BYTES, DESTROYED_PER_FRAME};
};

} // namespace tindrel
