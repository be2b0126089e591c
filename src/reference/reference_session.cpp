/*
 * Holds the listed images, the order in which they are shown and the current position, and follows
 * a Small build until its list arrives. The order stores indices into the list rather than paths,
 * so the two are replaced together and lookups check both bounds. A build runs from start_build
 * through repeated poll_build calls to list_ready, or ends in abandon_build. The progress name
 * doubles as the mark that a build came before the list, so it outlives the receivers of a
 * successful build.
 */
#include "reference/reference_session.h"

#include <algorithm>
#include <limits>
#include <ratio>
#include <utility>

#include "platform/lowercase.h"
#include "platform/path_text.h"
#include "platform/text.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

bool ascii_only(std::string_view text) {
    // Where char is signed, a byte such as 0xE3 is negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Signed nanoseconds since 1970 of a wall-clock reading; absent when they do not fit in 64 bits.
std::optional<std::int64_t> wall_nanoseconds(WallTime wall) {
    using ToNano = std::ratio_divide<WallTime::period, std::nano>;
    auto ticks = wall.time_since_epoch().count();
    // A denominator of 1 means a tick is a whole number of nanoseconds: microsecond ticks are
    // multiplied by 1000, and a product beyond 64 bits gives no value.
    if constexpr (ToNano::den == 1) {
        std::int64_t ns = 0;
        if (__builtin_mul_overflow(ticks, static_cast<std::int64_t>(ToNano::num), &ns)) return std::nullopt;
        return ns;
    } else {
        // Finer than a nanosecond: dividing can only shrink the value.
        auto ns = ticks * ToNano::num / ToNano::den;
        if (ns > std::numeric_limits<std::int64_t>::max() || ns < std::numeric_limits<std::int64_t>::min())
            return std::nullopt;
        return static_cast<std::int64_t>(ns);
    }
}

} // namespace

std::string unicode_lower(std::string_view text) {
    if (ascii_only(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // When the mapping yields nothing, the text comes back unchanged, so the caller still has
    // something to compare.
    return lower_case_text(text).value_or(std::string(text));
}

std::uint64_t shuffle_seed(WallTime wall) {
    std::int64_t ns = wall_nanoseconds(wall).value_or(0);
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing: -5 becomes 4,
    // then 5.
    std::uint64_t magnitude =
        ns < 0 ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
    constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    // The sum stops at MAX instead of wrapping, so the seed is at least GOLDEN and never zero.
    // From zero the xorshift steps would yield only zeros.
    return magnitude > MAX - GOLDEN ? MAX : magnitude + GOLDEN;
}

void shuffle_pass(std::vector<std::uint64_t>& pass, std::uint64_t x) {
    if (pass.size() < 2) return;
    // Fills the pass from the back, swapping each slot with one at or before it. With seed 1 and
    // the pass 0, 1, 2, x becomes 33153, whose remainder by 3 is 0, so the ends swap to 2, 1, 0;
    // the next x is odd and leaves slot 1 in place.
    for (std::uint64_t i = pass.size(); i >= 2; --i) {
        x ^= x << 7;
        x ^= x >> 9;
        x ^= x << 8;
        std::uint64_t j = x % i;
        std::swap(pass[i - 1], pass[j]);
    }
}

std::string ReferenceSession::reference_folder_text() const { return path_display_text(reference_folder_); }

fs::path ReferenceSession::trimmed_folder() const {
    // Trimmed as bytes, so a name that is not text keeps every byte of it.
    const std::string bytes = path_bytes(reference_folder_);
    const std::string trimmed = trim_unicode_space(bytes);
    // Trimming only removes bytes, so equal sizes mean nothing changed and the path is returned
    // without a conversion from text.
    if (trimmed.size() == bytes.size()) return reference_folder_;
    return path_from_utf8(trimmed);
}

const fs::path* ReferenceSession::current_source() const {
    if (reference_position_ >= reference_order_.size()) return nullptr;
    const std::uint64_t index = reference_order_[reference_position_];
    if (index >= reference_paths_.size()) return nullptr;
    // Points into the list itself, so the pointer must not be kept across list_ready, start_build
    // or reset.
    return &reference_paths_[index];
}

const fs::path* ReferenceSession::next_source() const {
    // Adding 1 to the largest position would wrap to 0 and pass the first entry off as the next.
    if (reference_position_ == std::numeric_limits<std::uint64_t>::max()) return nullptr;
    const std::uint64_t next = reference_position_ + 1;
    if (next >= reference_order_.size() || reference_order_[next] >= reference_paths_.size()) return nullptr;
    return &reference_paths_[reference_order_[next]];
}

bool ReferenceSession::is_reference_allowed(std::uint64_t index, const std::vector<std::string>& excluded) const {
    if (index >= reference_paths_.size()) return false;
    if (excluded.empty()) return true;
    // Only the listed path is lowered here. An entry matches when it equals the whole path and is
    // already lower case.
    const std::string lower = unicode_lower(path_display_text(reference_paths_[index]));
    return std::none_of(excluded.begin(), excluded.end(), [&](const std::string& entry) { return entry == lower; });
}

std::vector<std::uint64_t> ReferenceSession::matching_indices(const std::vector<std::string>& excluded) const {
    std::vector<std::uint64_t> indices;
    indices.reserve(reference_paths_.size());
    for (std::uint64_t i = 0; i < reference_paths_.size(); ++i)
        if (is_reference_allowed(i, excluded)) indices.push_back(i);
    return indices;
}

void ReferenceSession::choose_folder(fs::path folder) { reference_folder_ = std::move(folder); }

bool ReferenceSession::list_ready(const fs::path& folder, std::vector<fs::path> listed, const OrderRules& rules) {
    reference_folder_ = folder;
    // A progress name, even an empty one, means this list follows a Small build.
    const bool after_build = small_progress_name_.has_value();
    small_progress_name_.reset();
    small_progress_rx_.reset();
    reference_paths_ = std::move(listed);
    // Comes after the new list is in place, because the order's indices refer to it.
    build_order(rules);
    return after_build;
}

void ReferenceSession::build_order(const OrderRules& rules) {
    static const std::vector<std::string> none;
    const std::vector<std::uint64_t> candidates = matching_indices(rules.excluded ? *rules.excluded : none);
    const std::uint64_t a = candidates.size();
    std::uint64_t target = rules.unlimited ? a : rules.limit;
    // Unlimited means one pass over the allowed images, a limit means exactly that many entries,
    // and both stop at the cap: 150000 allowed images give 100000 entries.
    target = std::min(target, MAX_REFERENCE_ORDER_LENGTH);

    std::vector<std::uint64_t> order;
    // Without candidates a pass would add nothing, and a limited order would loop forever.
    if (a != 0 && target != 0) {
        order.reserve(static_cast<std::size_t>(target));
        do {
            std::vector<std::uint64_t> pass = candidates;
            // Each pass reads the clock afresh, so repeated passes are usually shuffled differently.
            if (rules.mode == ReferenceOrderMode::Random)
                shuffle_pass(pass, shuffle_seed(rules.clock ? rules.clock->wall_now() : WallTime{}));
            std::uint64_t remaining = target - order.size();
            // The last pass may be cut short: 3 candidates and a limit of 7 take 3, 3 and 1. No
            // image comes back before its pass has used all the others.
            std::uint64_t take = std::min(remaining, a);
            order.insert(order.end(), pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(take));
        } while (!rules.unlimited && order.size() < target);
    }
    reference_order_ = std::move(order);
    reference_position_ = 0;
}

void ReferenceSession::reset(SessionReset what) {
    reference_paths_.clear();
    reference_order_.clear();
    // Clearing only the list leaves the position possibly past the empty order; current_source
    // then returns null.
    if (what != SessionReset::List) reference_position_ = 0;
    if (what == SessionReset::Everything) reference_folder_.clear();
}

bool ReferenceSession::select(std::uint64_t position) {
    if (position >= reference_order_.size()) return false;
    reference_position_ = position;
    return true;
}

bool ReferenceSession::advance() {
    // The first test also keeps the addition in the second from wrapping. On the last entry the
    // position stays where it is.
    if (reference_position_ >= reference_order_.size() || reference_position_ + 1 >= reference_order_.size())
        return false;
    ++reference_position_;
    return true;
}

void ReferenceSession::rewind() { reference_position_ = 0; }

// Moves to the first entry whose path differs from the one seen, so an order that begins with that
// image starts at the next different one. If every entry is that image, position 0 remains; an
// order of fewer than two entries is left alone.
void ReferenceSession::skip_past(const fs::path& seen) {
    if (reference_order_.size() < 2) return;
    reference_position_ = 0;
    for (std::uint64_t p = 0; p < reference_order_.size(); ++p) {
        const std::uint64_t index = reference_order_[p];
        if (index < reference_paths_.size() && reference_paths_[index] != seen) {
            reference_position_ = p;
            return;
        }
    }
}

void ReferenceSession::start_build(std::uint64_t total, Receiver<SmallBuildResult> result,
                                   Receiver<SmallBuildProgress> progress) {
    reset(SessionReset::ListAndPosition);
    small_build_rx_ = std::move(result);
    small_progress_rx_ = std::move(progress);
    small_progress_done_ = 0;
    small_progress_total_ = total;
    // An empty name still counts as present, so list_ready recognises the build even if no
    // progress was ever received.
    small_progress_name_ = std::string();
}

bool ReferenceSession::abandon_build() {
    if (!small_build_rx_ && !small_progress_rx_) return false;
    small_build_rx_.reset();
    small_progress_rx_.reset();
    // Cleared so that a list arriving later is not taken for the abandoned build's.
    small_progress_name_.reset();
    return true;
}

SmallBuildPoll ReferenceSession::poll_build(const std::string& vanished) {
    SmallBuildPoll poll;
    if (small_build_rx_) {
        SmallBuildResult result = Error{};
        const RecvStatus status = small_build_rx_->try_recv(result);
        if (status != RecvStatus::Empty) {
            // The sender went away without a result, so the caller's text stands in as the error.
            if (status == RecvStatus::Disconnected) result = Error{vanished};
            // Both receivers go with the result: it is handed out once, and progress still queued
            // is not read.
            small_build_rx_.reset();
            small_progress_rx_.reset();
            // A failed build leaves the list empty and says why; a finished one's progress ends when its
            // list is ready, which tells the list that a build preceded it.
            if (!result) small_progress_name_.reset();
            poll.result = std::move(result);
        }
    }

    if (small_progress_rx_) {
        SmallBuildProgress progress;
        // Takes everything queued, so the newest report wins. A disconnect ends only the progress;
        // the last counts and name stay, and the result is still awaited.
        for (;;) {
            const RecvStatus status = small_progress_rx_->try_recv(progress);
            if (status == RecvStatus::Empty) break;
            if (status == RecvStatus::Disconnected) {
                small_progress_rx_.reset();
                break;
            }
            small_progress_done_ = progress.done;
            small_progress_total_ = progress.total;
            small_progress_name_ = std::move(progress.name);
        }
    }
    return poll;
}

} // namespace tindrel
