/*
 * Defines byte-sized choices whose numeric values index the name lists in EnumNames, so adding or
 * reordering one here needs the same change there.
 */
#pragma once
#include <cstdint>

namespace tindrel {

enum class Tool : std::uint8_t { Pen, Eraser, Fill, LassoFill };
enum class InkColor : std::uint8_t { Black, Red, Blue };
enum class Language : std::uint8_t { Japanese, English };
enum class ThemeMode : std::uint8_t { Auto, Dark, Light };
enum class ReferenceOrderMode : std::uint8_t { Sequential, Random };
enum class ExportFormat : std::uint8_t { JpgSequence, Gif, JpgSpriteSheet };
enum class ExportSheetMode : std::uint8_t { AutoWide, AutoTall, FixedWidth };
enum class ExportSheetResizeBasis : std::uint8_t { Width, Height };
// Has names in EnumNames like the others, but no field of AppSettings holds it.
enum class TimerPhase : std::uint8_t { Pose, Interval, None };

} // namespace tindrel
