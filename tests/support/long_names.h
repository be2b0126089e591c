#pragma once
#include <string>

namespace tindrel::testing {

// Legal names near the file system's limit of 255 bytes a name: fifteen times "ポーズ資料" (225 bytes of
// UTF-8) and then tail. Every file written under such a name goes through a temporary, which must fit
// wherever the name itself fits.
inline std::string long_stem(const std::string& tail) {
    std::string stem;
    for (int i = 0; i < 15; ++i) stem += "ポーズ資料";
    return stem + tail;
}

} // namespace tindrel::testing
