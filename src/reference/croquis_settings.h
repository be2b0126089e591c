#pragma once
#include <array>
#include <cstdint>

namespace tindrel {

struct AppState;

// One choice of a preset row: the stored value and the label it shows in both languages.
template <typename T>
struct Preset {
    T value;
    const char* label;
};

constexpr std::array<Preset<std::uint32_t>, 10> POSE_PRESETS_SECS{{
    {10, "10s"}, {30, "30s"}, {60, "60s"}, {90, "90s"}, {120, "120s"},
    {180, "180s"}, {300, "300s"}, {600, "10m"}, {1200, "20m"}, {1800, "30m"},
}};
constexpr std::array<Preset<std::uint32_t>, 6> INTERVAL_PRESETS_SECS{{
    {1, "1s"}, {2, "2s"}, {3, "3s"}, {5, "5s"}, {10, "10s"}, {30, "30s"},
}};
constexpr std::array<Preset<std::uint64_t>, 5> COUNT_PRESETS{{
    {5, "5"}, {10, "10"}, {20, "20"}, {30, "30"}, {50, "50"},
}};
constexpr std::array<Preset<std::uint32_t>, 3> SMALL_SIZE_PRESETS{{
    {1024, "1024"}, {768, "768"}, {512, "512"},
}};

// The Small size the lightweight mode brings a larger setting down to.
constexpr std::uint32_t LIGHTWEIGHT_MAX_SMALL_SIZE = 768;

// The croquis block of the settings panel: order, lightweight mode, pose and interval lengths, count,
// Small size and the Small build buttons. Greyed and inert when not enabled.
void croquis_settings(AppState& app, bool enabled, const char* sequential_label, const char* random_label,
                      const char* lightweight_label);

} // namespace tindrel
