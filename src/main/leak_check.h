#pragma once

namespace tindrel {

// In the AddressSanitizer build: keeps every library loaded so far from being unloaded, so that the
// leak check at exit still sees what their data holds. Elsewhere nothing.
void keep_libraries_for_leak_check();

} // namespace tindrel
