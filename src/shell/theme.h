#pragma once
#include "platform/services.h"
#include "settings/enums.h"

namespace tindrel {

// Dark unless the theme is Light, or Auto and the system says it uses a light theme.
bool resolve_dark_mode(ThemeMode mode, Environment& environment);

} // namespace tindrel
