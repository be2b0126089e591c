#pragma once
#include "settings/enums.h"

namespace tindrel {

// Picks the text of the current language; both texts stay at the call site.
inline const char* tr(Language language, const char* english, const char* japanese) {
    return language == Language::Japanese ? japanese : english;
}

} // namespace tindrel
