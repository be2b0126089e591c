#pragma once
#include <cstdint>

#include "drawing/frame.h"

namespace tindrel {

struct AppState;

BitmapFrame new_bitmap_frame(std::uint64_t number);
void add_frame(AppState& app);

} // namespace tindrel
