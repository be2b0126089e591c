/*
 * Tracks one displayed image and up to two background loads, one for the current entry and one for
 * the next, without ever blocking the caller. request() and prefetch() each create a channel, keep
 * the receiver and hand the sender to the launcher; poll() later collects what arrived. An image
 * for the current entry is only handed out by poll(), and the caller must pass its texture to
 * show() for it to count as shown. A failed current load drops the shown image and sets a retry
 * time, which load_due() reports; request() itself does not check it.
 */
#include "reference/shown_reference.h"

#include <algorithm>
#include <utility>

namespace tindrel {

void ShownReference::clear() {
    reference_texture_.reset();
    shown_reference_key_.reset();
    pending_reference_key_.reset();
    reference_load_rx_.reset();
    prefetched_reference_.reset();
    prefetch_key_.reset();
    prefetch_rx_.reset();
    // Whatever comes next (another entry, a new order, the same entry chosen again) is a fresh start:
    // no retry waits, and a reference the user chooses announces itself.
    retry_key_.reset();
    prefetch_failed_key_.reset();
    session_end_reference_key_.reset();
}

void ShownReference::end_session(std::optional<std::string> key) {
    // clear() also forgets the session-end key, so the new one is stored after it.
    clear();
    session_end_reference_key_ = std::move(key);
}

bool ShownReference::show(TextureHandle texture, const std::string& key) {
    reference_texture_ = std::move(texture);
    shown_reference_key_ = key;
    reference_failed_key_.reset();
    if (retry_key_ == key) retry_key_.reset();
    if (prefetch_failed_key_ == key) prefetch_failed_key_.reset();
    drop_pending();
    // Read before the reset below. Showing any key uses up the mark, so a later reload of the same
    // key is announced again.
    const bool quiet = session_end_reference_key_ == key;
    session_end_reference_key_.reset();
    return !quiet;
}

void ShownReference::texture_lost(std::optional<TextureHandle> again) {
    // An engaged but empty handle counts as none. On replacement the shown key stays, as the image
    // is the same.
    if (again && *again)
        reference_texture_ = std::move(again);
    else
        drop_shown();
}

std::optional<LoadedReference> ShownReference::take_prefetched(const std::string& key) {
    if (!prefetched_reference_ || prefetched_reference_->key != key) return std::nullopt;
    std::optional<LoadedReference> held = std::move(prefetched_reference_);
    // A moved-from optional still holds a value, so without this reset a hollow image would pass
    // for a held prefetch.
    prefetched_reference_.reset();
    return held;
}

bool ShownReference::load_due(const std::string& key, Instant now, Repaint& repaint) const {
    if (retry_key_ != key || now >= retry_at_) return true;
    // Rounded up so the frame never comes before retry_at_: 399.2 ms left asks for 400, where 399
    // would draw a frame that still had to wait.
    if (retry_wait_ < LONGEST_RETRY_WAIT) repaint.request_after(std::chrono::ceil<Millis>(retry_at_ - now));
    return false;
}

void ShownReference::forget_pending() { drop_pending(); }

void ShownReference::fail_on_ui_thread(const std::string& key, Instant now) {
    drop_shown();
    drop_pending();
    reference_failed_key_ = key;
    note_failure(key, now);
}

Status ShownReference::request(const std::filesystem::path& source, const std::string& key, std::uint32_t max_dim,
                               Instant now, const LaunchLoader& launch) {
    if (pending_reference_key_ == key) return {};
    auto [tx, rx] = make_channel<ReferenceLoadResult>();
    // An older receiver is dropped here, so its thread's result is lost.
    pending_reference_key_ = key;
    reference_load_rx_ = std::move(rx);
    Status started = launch(ReferenceLoadRequest{std::move(tx), source, key, max_dim});
    // A refused launch leaves no sender to answer, so the pending key is dropped at once;
    // otherwise the check at the top would turn away every later request for it.
    if (!started) {
        drop_pending();
        note_failure(key, now);
    }
    return started;
}

void ShownReference::prefetch(const std::filesystem::path& source, const std::string& key, std::uint32_t max_dim,
                              const LaunchLoader& launch) {
    if (shown_reference_key_ == key || pending_reference_key_ == key || prefetch_key_ == key ||
        prefetch_failed_key_ == key || (prefetched_reference_ && prefetched_reference_->key == key))
        return;
    auto [tx, rx] = make_channel<ReferenceLoadResult>();
    // A prefetch held for another key stays until a matching result replaces it or it is cleared.
    prefetch_key_ = key;
    prefetch_rx_ = std::move(rx);
    if (launch(ReferenceLoadRequest{std::move(tx), source, key, max_dim}).ok()) return;
    prefetch_key_.reset();
    prefetch_rx_.reset();
    prefetch_failed_key_ = key;
}

void ShownReference::drop_prefetch() {
    prefetched_reference_.reset();
    prefetch_key_.reset();
    prefetch_rx_.reset();
}

ReferencePollResult ShownReference::poll(Instant now) {
    ReferencePollResult result;

    if (reference_load_rx_) {
        ReferenceLoadResult message = Error{};
        switch (reference_load_rx_->try_recv(message)) {
        case RecvStatus::Empty:
            break;
        // The sender is gone with no message left. This ends the load without recording a failure,
        // so no retry wait follows.
        case RecvStatus::Disconnected:
            drop_pending();
            break;
        case RecvStatus::Message:
            if (message) {
                // A stale image keeps its receiver: the next poll finds the sender gone and ends the load.
                if (pending_reference_key_ == message->key) result.loaded = std::move(*message);
                result.prefetch_next = true;
            } else {
                // The receiver is the pending load's own (a new load replaces it), so its failure is the
                // pending key's.
                if (pending_reference_key_) {
                    // The pending key is read here for the failure records, so drop_pending() must
                    // come after.
                    drop_shown();
                    reference_failed_key_ = pending_reference_key_;
                    note_failure(*pending_reference_key_, now);
                    result.failed = message.error();
                }
                drop_pending();
            }
            break;
        }
    }

    if (prefetch_rx_) {
        ReferenceLoadResult message = Error{};
        const RecvStatus status = prefetch_rx_->try_recv(message);
        // Unlike the current load, a sender that vanished without a message counts as a failed
        // fetch here.
        if (status != RecvStatus::Empty) {
            if (status == RecvStatus::Message && message) {
                if (prefetch_key_ == message->key) prefetched_reference_ = std::move(*message);
            } else {
                prefetched_reference_.reset();
                // Fetched again at every poll, a bad next image would keep a loader thread busy for good.
                prefetch_failed_key_ = prefetch_key_;
            }
            prefetch_rx_.reset();
            prefetch_key_.reset();
        }
    }
    return result;
}

CarriedPrefetch ShownReference::leave_for_next_pose() {
    drop_shown();
    drop_pending();
    CarriedPrefetch carried;
    // exchange leaves these members truly empty; a plain move would keep them engaged, and
    // prefetch() could take the key for a running fetch.
    carried.prefetched_reference = std::exchange(prefetched_reference_, std::nullopt);
    carried.prefetch_key = std::exchange(prefetch_key_, std::nullopt);
    carried.prefetch_rx = std::exchange(prefetch_rx_, std::nullopt);
    return carried;
}

void ShownReference::take_back(CarriedPrefetch carried) {
    // Replaces all three together, so a prefetch started since leave_for_next_pose() is dropped.
    prefetched_reference_ = std::move(carried.prefetched_reference);
    prefetch_key_ = std::move(carried.prefetch_key);
    prefetch_rx_ = std::move(carried.prefetch_rx);
}

void ShownReference::drop_shown() {
    reference_texture_.reset();
    shown_reference_key_.reset();
}

void ShownReference::drop_pending() {
    pending_reference_key_.reset();
    reference_load_rx_.reset();
}

void ShownReference::note_failure(const std::string& key, Instant now) {
    // Compared before retry_key_ is overwritten. Failures in a row of one key wait 400, 800, 1600,
    // 3200, then 6400 ms each time; another key starts again at 400.
    retry_wait_ = retry_key_ == key ? std::min(retry_wait_ * 2, LONGEST_RETRY_WAIT) : FIRST_RETRY_WAIT;
    retry_key_ = key;
    retry_at_ = now + retry_wait_;
}

} // namespace tindrel
