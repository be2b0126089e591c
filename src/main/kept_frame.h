#pragma once
#include <imgui.h>

#include <vector>

#include "platform/texture_store.h"

namespace tindrel {

// The last drawn frame's draw lists, kept so the window can be painted again while a dialog holds the
// loop in the middle of building the next frame (whose lists are half made by then). The textures they
// draw must outlive them: the store is told textures() whenever it collects released ones.
class KeptFrame {
public:
    KeptFrame() = default;
    KeptFrame(const KeptFrame&) = delete;
    KeptFrame& operator=(const KeptFrame&) = delete;
    ~KeptFrame() { forget(); }

    void keep(const ImDrawData* data);
    void forget();
    // The kept lists to draw; null when there are none.
    ImDrawData* data() { return data_.Valid ? &data_ : nullptr; }
    // Every texture the kept lists draw, each once.
    const std::vector<TextureId>& textures() const { return textures_; }

private:
    std::vector<ImDrawList*> lists_;
    ImDrawData data_;
    std::vector<TextureId> textures_;
};

} // namespace tindrel
