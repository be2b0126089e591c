#pragma once

namespace tindrel {

// This process's id.
unsigned long long current_process_id();
// Whether a process with this id is running now (one we may not signal counts as running).
bool process_is_running(unsigned long long pid);

} // namespace tindrel
