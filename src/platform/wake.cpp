/*
 * Lets any thread interrupt the loop's sleep through one installed hook, at most once per
 * acknowledgement.
 */
#include "platform/wake.h"

#include <atomic>

namespace tindrel {
namespace {
std::atomic<UiWakeHook> wake_hook{nullptr};
std::atomic<bool> wake_pending{false};
} // namespace

void set_ui_wake_hook(UiWakeHook hook) {
    wake_hook.store(hook);
    wake_pending.store(false);
}

void wake_ui() {
    UiWakeHook hook = wake_hook.load();
    if (!hook) return;
    // Of several threads racing here, exchange() gives false to just one, which calls the hook.
    if (wake_pending.exchange(true)) return;
    hook();
}

void ui_wake_taken() { wake_pending.store(false); }

} // namespace tindrel
