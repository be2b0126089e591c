#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "settings/enums.h"

namespace tindrel {

// The names under which each enumeration is stored in the settings file, in declaration order. They are
// case-sensitive and double as the type's spelling in code.
template <class E>
struct EnumNames;

template <>
struct EnumNames<Tool> {
    static constexpr std::array<std::string_view, 4> names{"Pen", "Eraser", "Fill", "LassoFill"};
};
template <>
struct EnumNames<InkColor> {
    static constexpr std::array<std::string_view, 3> names{"Black", "Red", "Blue"};
};
template <>
struct EnumNames<Language> {
    static constexpr std::array<std::string_view, 2> names{"Japanese", "English"};
};
template <>
struct EnumNames<ThemeMode> {
    static constexpr std::array<std::string_view, 3> names{"Auto", "Dark", "Light"};
};
template <>
struct EnumNames<ReferenceOrderMode> {
    static constexpr std::array<std::string_view, 2> names{"Sequential", "Random"};
};
template <>
struct EnumNames<ExportFormat> {
    static constexpr std::array<std::string_view, 3> names{"JpgSequence", "Gif", "JpgSpriteSheet"};
};
template <>
struct EnumNames<ExportSheetMode> {
    static constexpr std::array<std::string_view, 3> names{"AutoWide", "AutoTall", "FixedWidth"};
};
template <>
struct EnumNames<ExportSheetResizeBasis> {
    static constexpr std::array<std::string_view, 2> names{"Width", "Height"};
};
template <>
struct EnumNames<TimerPhase> {
    static constexpr std::array<std::string_view, 3> names{"Pose", "Interval", "None"};
};

// The variant's name; empty for a value outside the declared variants.
template <class E>
constexpr std::string_view enum_name(E value) {
    const auto& names = EnumNames<E>::names;
    std::size_t index = static_cast<std::size_t>(value);
    return index < names.size() ? names[index] : std::string_view{};
}

// The variant with exactly this name (case matters), if any.
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace tindrel
