#include "reference/library.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <ratio>

#include "platform/lowercase.h"
#include "platform/text.h"
#include "reference/small_copies.h"
#include "shell/app_state.h"
#include "shell/tr.h"

namespace tindrel {

namespace fs = std::filesystem;

namespace {

// The White_Space property of Unicode.
bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

bool ascii_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Signed nanoseconds since 1970 of a wall-clock reading; absent when they do not fit in 64 bits.
std::optional<std::int64_t> wall_nanoseconds(WallTime wall) {
    using ToNano = std::ratio_divide<WallTime::period, std::nano>;
    auto ticks = wall.time_since_epoch().count();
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

std::string path_display_text(const fs::path& path) { return path_text_lossy(path); }

std::string unicode_lower(std::string_view text) {
    if (ascii_only(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return lower_case_text(text).value_or(std::string(text));
}

std::string trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!decode_utf8(text, begin, cp, length) || !is_unicode_space(cp)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp = 0;
        std::size_t length = 0;
        if (!decode_utf8(text, start, cp, length) || start + length != end || !is_unicode_space(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool is_named_small_folder(const fs::path& folder) {
    // "…/Small/" and "…/Small/." name the same folder as "…/Small".
    std::string name;
    for (const fs::path& part : folder.relative_path()) {
        const auto& native = part.native();
        if (native.empty() || part == ".") continue;
        name = path_display_text(part);
    }
    if (name.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "small"[i]) return false;
    }
    return true;
}

std::uint64_t shuffle_seed(WallTime wall) {
    std::int64_t ns = wall_nanoseconds(wall).value_or(0);
    std::uint64_t magnitude =
        ns < 0 ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
    constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    return magnitude > MAX - GOLDEN ? MAX : magnitude + GOLDEN;
}

void shuffle_pass(std::vector<std::uint64_t>& pass, std::uint64_t x) {
    if (pass.size() < 2) return;
    for (std::uint64_t i = pass.size(); i >= 2; --i) {
        x ^= x << 7;
        x ^= x >> 9;
        x ^= x << 8;
        std::uint64_t j = x % i;
        std::swap(pass[i - 1], pass[j]);
    }
}

bool is_reference_allowed(const AppState& app, std::uint64_t index) {
    if (index >= app.reference_paths.size()) return false;
    if (app.excluded_reference_paths.empty()) return true;
    std::string lower = unicode_lower(path_display_text(app.reference_paths[index]));
    return std::none_of(app.excluded_reference_paths.begin(), app.excluded_reference_paths.end(),
                        [&](const std::string& entry) { return entry == lower; });
}

std::vector<std::uint64_t> matching_indices(const AppState& app) {
    std::vector<std::uint64_t> indices;
    indices.reserve(app.reference_paths.size());
    for (std::uint64_t i = 0; i < app.reference_paths.size(); ++i)
        if (is_reference_allowed(app, i)) indices.push_back(i);
    return indices;
}

void remove_path_entry(std::vector<std::string>& list, const std::string& text) {
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
}

void build_reference_order(AppState& app) {
    const std::vector<std::uint64_t> candidates = matching_indices(app);
    const std::uint64_t a = candidates.size();
    std::uint64_t target = app.reference_unlimited ? a : app.reference_limit;
    target = std::min(target, MAX_REFERENCE_ORDER_LENGTH);

    std::vector<std::uint64_t> order;
    if (a != 0 && target != 0) {
        order.reserve(static_cast<std::size_t>(target));
        do {
            std::vector<std::uint64_t> pass = candidates;
            // Each pass reads the clock afresh, so repeated passes are usually shuffled differently.
            if (app.reference_order_mode == ReferenceOrderMode::Random)
                shuffle_pass(pass, shuffle_seed(app.services.clock->wall_now()));
            std::uint64_t remaining = target - order.size();
            std::uint64_t take = std::min(remaining, a);
            order.insert(order.end(), pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(take));
        } while (!app.reference_unlimited && order.size() < target);
    }

    app.reference_order = std::move(order);
    app.reference_position = 0;
    clear_shown_reference(app);
    app.thumbnail_textures.clear();
    app.reference_zoom = 1.0f;
    app.reference_pan = ImVec2(0.0f, 0.0f);
}

void on_reference_list_ready(AppState& app, const fs::path& folder) {
    std::string text = path_display_text(folder);
    app.reference_folder = text;

    remove_path_entry(app.recent_reference_folders, text);
    app.recent_reference_folders.insert(app.recent_reference_folders.begin(), text);
    if (app.recent_reference_folders.size() > MAX_RECENT_REFERENCE_FOLDERS)
        app.recent_reference_folders.resize(MAX_RECENT_REFERENCE_FOLDERS);

    // A progress name, even an empty one, means this list follows a Small build.
    const bool after_build = app.small_progress_name.has_value();
    app.small_progress_name.reset();
    app.small_progress_rx.reset();

    app.waiting_for_reference = false;
    app.next_phase = TimerPhase::None;

    Result<std::vector<fs::path>> listed = read_reference_images(folder);
    app.reference_paths = listed ? std::move(*listed) : std::vector<fs::path>{};
    build_reference_order(app);
    app.reference_position = 0;
    app.session_finished = false;
    clear_shown_reference(app);
    app.thumbnail_textures.clear();

    const std::string count = std::to_string(app.reference_paths.size());
    if (!listed) {
        app.status_message = reference_folder_error_text(app.language, folder, listed.error());
    } else if (app.reference_paths.empty()) {
        app.status_message = tr(app.language, "No reference images found.", "参照画像が見つかりません。");
    } else if (!after_build) {
        app.status_message = tr(app.language, "Loaded ", "参照画像を ") + count +
                             tr(app.language, " reference images. Preparing the first one...",
                                " 枚読み込みました。1枚目を準備しています…");
    } else if (app.reference_order_mode == ReferenceOrderMode::Random) {
        app.status_message = tr(app.language, "Conversion finished. Loading a random image... (",
                                "変換完了。ランダムの1枚を読み込み中… (") +
                             count + ")";
    } else {
        app.status_message =
            tr(app.language, "Conversion finished. Loading the first image... (", "変換完了。1枚目を読み込み中… (") +
            count + ")";
    }
}

std::string reference_folder_error_text(Language language, const fs::path& folder, const std::string& reason) {
    return tr(language, "Reference folder could not be read (", "参照フォルダーを読めません（") + reason +
           tr(language, "): ", "）: ") + path_display_text(folder);
}

void select_reference(AppState& app, std::uint64_t position) {
    if (position >= app.reference_order.size()) return;
    app.reference_position = position;
    // A reference the user chooses announces itself, also the one on screen when the session ended.
    clear_shown_reference(app);
    app.reference_zoom = 1.0f;
    app.reference_pan = ImVec2(0.0f, 0.0f);
}

void clear_shown_reference(AppState& app) { app.shown_reference.clear(); }

} // namespace tindrel
