#pragma once
#include <string>

namespace tindrel {

struct AppState;

// The reference view with its caption badge and thumbnail strip, inside a child region of this width.
void reference_column(std::string caption_text, AppState& app, float width);

} // namespace tindrel
