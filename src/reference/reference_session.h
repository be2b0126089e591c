#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel.h"
#include "platform/clock.h"
#include "reference/reference_types.h"
#include "settings/enums.h"

namespace tindrel {

// The order never grows past this many entries, whatever count the settings file holds: a count read
// from a hand-edited file could otherwise make the UI thread allocate without end.
constexpr std::uint64_t MAX_REFERENCE_ORDER_LENGTH = 100000;

// What an order is built from besides the listed images: the count and order settings, the exclusions,
// and the wall clock that seeds each shuffled pass.
struct OrderRules {
    ReferenceOrderMode mode = ReferenceOrderMode::Random;
    std::uint64_t limit = 10;
    bool unlimited = false;
    const std::vector<std::string>* excluded = nullptr;
    Clock* clock = nullptr;
};

// What a reset of the session forgets. Every reset empties the list and the order.
enum class SessionReset : std::uint8_t {
    // The folder was not found: the position stays as it was (with an empty order it names nothing).
    List,
    // A Small build starts: the position goes back to the first entry.
    ListAndPosition,
    // New: the folder is forgotten too.
    Everything,
};

// What one look at the Small build's channels found.
struct SmallBuildPoll {
    // The build ended: the folder it prepared, or why it failed.
    std::optional<SmallBuildResult> result;
};

// The reference session: the opened folder, its listed images, the order the view and the timer step
// through, the current position, and the Small build that prepares the folder. Its state is read
// anywhere, under the names of its fields; only the operations below change it, and nothing assigns a
// whole session over the application's.
//
// The folder is a path: a name that is not valid text (an archive unpacked from an older system) opens
// as picked. Its text is derived where it is shown or saved.
class ReferenceSession {
public:
    ReferenceSession() = default;
    ReferenceSession(ReferenceSession&&) = default;
    ReferenceSession& operator=(ReferenceSession&&) = delete;

    const std::filesystem::path& reference_folder() const { return reference_folder_; }
    const std::vector<std::filesystem::path>& reference_paths() const { return reference_paths_; }
    const std::vector<std::uint64_t>& reference_order() const { return reference_order_; }
    std::uint64_t reference_position() const { return reference_position_; }
    // Present exactly while a build's result is awaited.
    const std::optional<Receiver<SmallBuildResult>>& small_build_rx() const { return small_build_rx_; }
    // Present while the build's progress can still arrive.
    const std::optional<Receiver<SmallBuildProgress>>& small_progress_rx() const { return small_progress_rx_; }
    std::uint64_t small_progress_done() const { return small_progress_done_; }
    std::uint64_t small_progress_total() const { return small_progress_total_; }
    // The last reported file name; present (maybe empty) from the start of a build until its end, so a
    // list made ready while it is present follows a build.
    const std::optional<std::string>& small_progress_name() const { return small_progress_name_; }

    // --- What it shows ---
    // The folder as text, for the interface and the settings file (what is not text becomes U+FFFD).
    std::string reference_folder_text() const;
    // The folder without the white space a hand-edited settings file may put around it.
    std::filesystem::path trimmed_folder() const;
    // The listed path of the current entry, or null when the position or its entry is out of range.
    const std::filesystem::path* current_source() const;
    // The listed path of the entry after the current one, or null.
    const std::filesystem::path* next_source() const;
    bool build_running() const { return small_build_rx_.has_value(); }
    // A build runs, or its progress is still shown.
    bool converting() const { return small_build_rx_.has_value() || small_progress_name_.has_value(); }
    // The index names a listed image that no exclusion entry matches.
    bool is_reference_allowed(std::uint64_t index, const std::vector<std::string>& excluded) const;
    // Ascending indices of the allowed images.
    std::vector<std::uint64_t> matching_indices(const std::vector<std::string>& excluded) const;

    // --- Operations ---
    // The folder the user chose (or start-up reopens); opening it is the caller's next step.
    void choose_folder(std::filesystem::path folder);
    // The folder's images were listed (sorted): it becomes the session's folder, the build's progress
    // ends, the order is built and its first position is current. Returns whether a Small build preceded
    // the list.
    bool list_ready(const std::filesystem::path& folder, std::vector<std::filesystem::path> listed,
                    const OrderRules& rules);
    // Rebuilds the order from the listed images; position 0 becomes current.
    void build_order(const OrderRules& rules);
    // The one reset of the list (see SessionReset for what else goes).
    void reset(SessionReset what);
    // Makes an order position current; false (nothing changes) when it is past the end.
    bool select(std::uint64_t position);
    // Moves to the next position; false when the current one is the last (or the order is empty).
    bool advance();
    // Back to the first position, whatever the order holds (the timer's stop).
    void rewind();
    // A new session begins after the reference that was on screen: the first position whose listed path
    // differs from it becomes current (position 0 when every entry has that path). Orders of fewer than
    // two entries stay at 0.
    void skip_past(const std::filesystem::path& seen);

    // A Small build of `total` images starts: the list is reset, older receivers are dropped (that build
    // runs on unseen) and these take their place.
    void start_build(std::uint64_t total, Receiver<SmallBuildResult> result, Receiver<SmallBuildProgress> progress);
    // Nobody will take the running build up any more; false when none ran.
    bool abandon_build();
    // Takes the build's result, if it came (a build thread gone without one fails with `vanished`), then
    // drains its progress. A failed build's progress ends here; a successful one's at list_ready.
    SmallBuildPoll poll_build(const std::string& vanished);

private:
    // Tests set a list, an order and a position that no folder on disk gives them (an order naming no
    // listed image, a position past the end) through this one door; the program never opens it.
    friend struct ReferenceSessionTestHook;

    std::filesystem::path reference_folder_;
    std::vector<std::filesystem::path> reference_paths_;
    std::vector<std::uint64_t> reference_order_;
    std::uint64_t reference_position_ = 0;
    std::optional<Receiver<SmallBuildResult>> small_build_rx_;
    std::optional<Receiver<SmallBuildProgress>> small_progress_rx_;
    std::uint64_t small_progress_done_ = 0;
    std::uint64_t small_progress_total_ = 0;
    std::optional<std::string> small_progress_name_;
};

// Full Unicode lower-case mapping of valid UTF-8 text (root locale), as exclusions compare paths.
std::string unicode_lower(std::string_view text);

// Seed of one shuffled pass, taken from the wall clock.
std::uint64_t shuffle_seed(WallTime wall);
// Shuffles one pass of candidates in place with the xorshift sequence started at seed.
void shuffle_pass(std::vector<std::uint64_t>& pass, std::uint64_t seed);

} // namespace tindrel
