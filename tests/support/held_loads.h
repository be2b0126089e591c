#pragma once
// Loader threads that never run: each request is kept, so a test sends its result by hand (or never),
// and nothing races the test.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference/reference_threads.h"
#include "reference/shown_reference.h"

namespace tindrel::testing {

// For its lifetime the system refuses every new reference thread.
struct RefusedThreads {
    RefusedThreads() { refuse_reference_threads(true); }
    ~RefusedThreads() { refuse_reference_threads(false); }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;
};

struct HeldLoads {
    std::vector<ReferenceLoadRequest> requests;
    // False: the launcher plays a system that refuses the thread.
    bool accept = true;
    LaunchLoader launcher() {
        return [this](ReferenceLoadRequest request) -> Status {
            if (!accept) return Error{"refused"};
            requests.push_back(std::move(request));
            return {};
        };
    }

    // The shown state of the kinds tests start from, put in place through the record's own operations.
    void show(ShownReference& shown, TextureStore& store, const std::string& key) {
        const std::uint8_t pixel[4] = {1, 2, 3, 255};
        shown.show(store.create("reference-" + key, 1, 1, pixel, TextureFilter::Linear), key);
    }
    // A current load of the key, running (its sender is in requests.back()).
    void start_load(ShownReference& shown, const std::string& key) {
        Status started = shown.request("/held/" + key, key, 1024, Instant{}, launcher());
        if (!started) ADD_FAILURE() << "the held launcher refused " << key << ": " << started.error();
    }
    // A prefetch of the key, running.
    void start_prefetch(ShownReference& shown, const std::string& key) {
        shown.prefetch("/held/" + key, key, 1024, launcher());
    }
    // A prefetched image of the key, held.
    void hold_prefetched(ShownReference& shown, const std::string& key) {
        start_prefetch(shown, key);
        requests.back().tx.send(LoadedReference{key, "/held/" + key, {0, 0, 0, 255}, 1, 1});
        shown.poll(Instant{});
    }
};

} // namespace tindrel::testing
