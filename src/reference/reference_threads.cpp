/*
 * Runs a caller's function on a detached thread and counts threads in atomics readable from
 * anywhere. The running count drops only after the body and its captures are destroyed, so a
 * waiter that sees zero knows their destructors have run. A start that fails comes back as an
 * Error, with its count undone.
 */
#include "reference/reference_threads.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tindrel {

namespace {

std::atomic<int> running_threads{0};
std::atomic<std::uint64_t> started_threads{0};
std::atomic<bool> refusing{false};

} // namespace

Status start_reference_thread(std::function<void()> body) {
    // Counted before the thread exists, since a quick body could otherwise subtract first and take
    // the count below zero.
    running_threads.fetch_add(1);
    try {
        if (refusing.load()) {
            body = nullptr; // dropped unrun, as the refused thread's would be
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        std::thread([body = std::move(body)]() mutable {
            {
                // Everything the body owns (its channel ends above all) is gone before the count drops.
                std::function<void()> own = std::move(body);
                // An exception leaving a thread's function would call std::terminate.
                try {
                    own();
                } catch (...) {
                }
            }
            running_threads.fetch_sub(1);
        }).detach();
        started_threads.fetch_add(1);
        return {};
    } catch (const std::exception& e) {
        running_threads.fetch_sub(1);
        return Error{std::string("Could not start a background thread: ") + e.what()};
    } catch (...) {
        running_threads.fetch_sub(1);
        return Error{"Could not start a background thread."};
    }
}

void refuse_reference_threads(bool refuse) { refusing.store(refuse); }

int reference_threads_running() { return running_threads.load(); }

std::uint64_t reference_threads_started() { return started_threads.load(); }

} // namespace tindrel
