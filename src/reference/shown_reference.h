#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/channel.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "platform/texture_store.h"
#include "reference/reference_types.h"

namespace tindrel {

// What a loader thread is given and owns.
struct ReferenceLoadRequest {
    Sender<ReferenceLoadResult> tx;
    std::filesystem::path source;
    std::string key;
    std::uint32_t max_dim = 0;
};

// Hands a request to a loader thread of its own. Fails when the system refuses the thread; the request
// (its sender with it) is then dropped unrun.
using LaunchLoader = std::function<Status(ReferenceLoadRequest)>;

// A current entry whose load failed is loaded again no sooner than this after the failure, and each
// further failure of the same entry doubles the wait up to the longest. While the waits grow, each retry
// asks for a frame of its own: an image that was still being written, or that the user is saving again,
// shows within seconds without any input. Once at the longest wait the image is taken for broken, and
// it is loaded again at the first frame drawn for another reason after the wait (a pointer move, the
// running timer's tick), so an idle window with a broken image sleeps like any idle window.
constexpr Millis FIRST_RETRY_WAIT{400};
constexpr Millis LONGEST_RETRY_WAIT{6400};

// What one poll took up from the loader threads.
struct ReferencePollResult {
    // The current entry's image arrived: upload it and show it.
    std::optional<LoadedReference> loaded;
    // The current entry's load failed with this text; nothing is shown any more.
    std::optional<std::string> failed;
    // A current-load image arrived (for the current entry or a stale one): the next entry may be fetched.
    bool prefetch_next = false;
};

// The prefetch, kept aside across a pose end (see ShownReference::leave_for_next_pose).
class CarriedPrefetch {
private:
    friend class ShownReference;
    std::optional<LoadedReference> prefetched_reference;
    std::optional<std::string> prefetch_key;
    std::optional<Receiver<ReferenceLoadResult>> prefetch_rx;
};

// The reference on screen and the loads that lead to it: the shown texture, the current entry's load on
// a loader thread, the prefetch of the next entry, and what the last failures left to remember. Only its
// operations change it, so the pairs that belong together (a pending key and its receiver, a prefetch key
// and its receiver) can't come apart. Keys are reference keys ("<source>|<size limit>"); which entry is
// current is the caller's business.
class ShownReference {
public:
    ShownReference() = default;
    ShownReference(ShownReference&&) = default;
    // clear() is how it is emptied: nothing assigns a whole one over the application's.
    ShownReference& operator=(ShownReference&&) = delete;

    // --- What is shown and what is loading ---
    const std::optional<TextureHandle>& reference_texture() const { return reference_texture_; }
    const std::optional<std::string>& shown_reference_key() const { return shown_reference_key_; }
    // Key of the current-entry load running on a loader thread.
    const std::optional<std::string>& pending_reference_key() const { return pending_reference_key_; }
    // Key of the prefetch running on a loader thread.
    const std::optional<std::string>& prefetch_key() const { return prefetch_key_; }
    const std::optional<LoadedReference>& prefetched_reference() const { return prefetched_reference_; }
    // A texture is shown and it is the one of this key.
    bool shows(const std::string& key) const { return reference_texture_ && shown_reference_key_ == key; }
    // This key's load failed, on the UI thread or on a loader thread, and it has not shown since.
    bool failed(const std::string& key) const { return reference_failed_key_ == key; }

    // --- Operations ---
    // Drops the shown texture, the current load and the prefetch (their threads' results are lost), and
    // forgets the failures and the session's end.
    void clear();
    // The session ended with this key's reference on screen: clear, and let the reload of that same key
    // come quietly (show() returns false for it once).
    void end_session(std::optional<std::string> key);

    // Makes an uploaded texture the shown one, of this key; the current load is done. Returns whether the
    // showing is announced (false for the quiet reload after the session's end).
    bool show(TextureHandle texture, const std::string& key);
    // The renderer lost every texture. again: the shown image uploaded once more, which takes the lost
    // one's place; without it nothing is shown, and the current entry loads as it would after a failure.
    void texture_lost(std::optional<TextureHandle> again);
    // Takes the held prefetch out when it is this key's.
    std::optional<LoadedReference> take_prefetched(const std::string& key);

    // Whether a load of this key may start now. A failed key waits out its retry; while the waits still
    // grow this asks for a frame at the moment it may go, so the retry needs no other reason to be drawn.
    bool load_due(const std::string& key, Instant now, Repaint& repaint) const;
    // The current entry is decoded on the UI thread: a loader thread still running is forgotten.
    void forget_pending();
    // The UI thread's decode of this key failed (or its upload was refused): nothing is shown, the key is
    // remembered as failed, and its next load waits.
    void fail_on_ui_thread(const std::string& key, Instant now);
    // Starts the current entry's load on a loader thread unless one for this key is running. Fails when
    // the thread could not be started; that counts as a failed load (the next one waits).
    Status request(const std::filesystem::path& source, const std::string& key, std::uint32_t max_dim, Instant now,
                 const LaunchLoader& launch);

    // Starts the prefetch of the next entry, unless that key is shown, loading, being fetched, held, or
    // failed to fetch already. A refused thread counts as a failed fetch.
    void prefetch(const std::filesystem::path& source, const std::string& key, std::uint32_t max_dim,
                  const LaunchLoader& launch);
    // There is no next entry: the held image and the running prefetch go.
    void drop_prefetch();

    // Takes at most one message of the current load and one of the prefetch, without blocking.
    ReferencePollResult poll(Instant now);

    // A pose ends and the position advances by one: the texture and the current load go, the prefetch
    // is kept aside, since it usually is the very reference the next pose shows. Whatever the new frame's
    // pairing does meanwhile (it may select positions, which clears), take_back() puts it back.
    [[nodiscard]] CarriedPrefetch leave_for_next_pose();
    void take_back(CarriedPrefetch carried);

private:
    void drop_shown();
    void drop_pending();
    void note_failure(const std::string& key, Instant now);

    std::optional<TextureHandle> reference_texture_;
    std::optional<std::string> shown_reference_key_;
    std::optional<std::string> pending_reference_key_;
    std::optional<Receiver<ReferenceLoadResult>> reference_load_rx_;
    std::optional<LoadedReference> prefetched_reference_;
    std::optional<std::string> prefetch_key_;
    std::optional<Receiver<ReferenceLoadResult>> prefetch_rx_;
    // Key of the current reference whose load failed; cleared when a reference shows. Lets the croquis
    // timer go on instead of waiting for it for good, whether the image had a Small copy or not.
    std::optional<std::string> reference_failed_key_;
    // Key of the reference on screen when the croquis session ended. The end drops the shown reference
    // and the next poll shows it again; that reload keeps the end's status and caption instead of
    // announcing itself with a status and the "Loaded" badge.
    std::optional<std::string> session_end_reference_key_;
    // The last failed load of a current entry: its key, when it may be loaded again, and the wait that
    // led there (doubled by a further failure of the same key).
    std::optional<std::string> retry_key_;
    Instant retry_at_{};
    Millis retry_wait_{0};
    // A prefetch that failed is not fetched again; the entry loads as the current one when it comes.
    std::optional<std::string> prefetch_failed_key_;
};

} // namespace tindrel
