#include "export/sheet_preview.h"

#include <utility>

namespace tindrel {

TextureHandle SheetPreview::upload(TextureStore& store, const RgbaImage& sheet) {
    if (sheet.width == 0 || sheet.height == 0 ||
        sheet.pixels.size() != static_cast<std::size_t>(sheet.width) * sheet.height * 4)
        return TextureHandle();
    return store.create("sheet-preview", sheet.width, sheet.height, sheet.pixels.data(), TextureFilter::Linear);
}

Status SheetPreview::show(TextureStore& store, RgbaImage sheet) {
    TextureHandle texture = upload(store, sheet);
    if (!texture) return Error{"the sheet could not be uploaded"};
    sheet_preview_texture = std::move(texture);
    sheet_ = std::move(sheet);
    return {};
}

void SheetPreview::texture_lost(TextureStore& store) {
    if (!sheet_preview_texture) return;
    // The lost texture goes first: a store that reuses textures may hand out its slot to the new one.
    sheet_preview_texture.reset();
    TextureHandle texture = upload(store, sheet_);
    if (texture) sheet_preview_texture = std::move(texture);
}

} // namespace tindrel
