/*
 * Clones a frame's draw lists into copies owned here, freeing the previous set first.
 */
#include "main/kept_frame.h"

#include <algorithm>

namespace tindrel {

void KeptFrame::keep(const ImDrawData* data) {
    forget();
    if (!data || !data->Valid) return;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        lists_.push_back(data->CmdLists[i]->CloneOutput());
        for (const ImDrawCmd& cmd : lists_.back()->CmdBuffer)
            if (std::find(textures_.begin(), textures_.end(), cmd.GetTexID()) == textures_.end())
                textures_.push_back(cmd.GetTexID());
    }
    data_ = *data;
    // The struct copy still points at the source's list array; aim it at the clones, after lists_
    // has stopped growing.
    data_.CmdLists = lists_.data();
    data_.CmdListsCount = static_cast<int>(lists_.size());
}

void KeptFrame::forget() {
    for (ImDrawList* list : lists_) IM_DELETE(list);
    lists_.clear();
    textures_.clear();
    // Resets Valid, so data() gives null instead of freed lists.
    data_ = ImDrawData();
}

} // namespace tindrel
