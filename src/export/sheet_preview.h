#pragma once
#include <optional>

#include "image/image.h"
#include "platform/result.h"
#include "platform/texture_store.h"

namespace tindrel {

// The sprite-sheet preview: its texture and the composed sheet the texture shows. Nothing else holds that
// picture (the frames may have changed since it was composed), so it is kept to be uploaded again when
// the renderer loses its textures.
class SheetPreview {
public:
    const std::optional<TextureHandle>& texture() const { return sheet_preview_texture; }

    // Shows a newly composed sheet in place of the one shown. When the renderer refuses it, the one shown
    // stays and the reason comes back.
    Status show(TextureStore& store, RgbaImage sheet);
    // The renderer lost every texture: the kept sheet is uploaded again. Refused, the window shows no
    // preview until the next one.
    void texture_lost(TextureStore& store);

private:
    static TextureHandle upload(TextureStore& store, const RgbaImage& sheet);

    std::optional<TextureHandle> sheet_preview_texture;
    RgbaImage sheet_;
};

} // namespace tindrel
