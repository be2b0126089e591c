#pragma once
#include <cstdint>
#include <functional>

#include "platform/result.h"

namespace tindrel {

// Starts a detached background thread for the reference pipeline (loaders, builds, fillers, cache
// writers). The body owns everything it needs and must not throw. Fails when the system refuses the
// thread; the body (and every channel end it holds) is then dropped unrun.
Status start_reference_thread(std::function<void()> body);
// While set, the system is played as one that refuses every new reference thread; lets tests reach
// what a refusal leads to.
void refuse_reference_threads(bool refuse);
// Reference threads that have not ended yet; lets tests wait for quiet.
int reference_threads_running();
// Reference threads started since the program began.
std::uint64_t reference_threads_started();

} // namespace tindrel
