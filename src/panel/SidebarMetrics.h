#pragma once

#include <QtGlobal>

// The sidebar's sizes, in points (Qt's logical pixels).
namespace pellora::sidebarMetrics {

inline constexpr int expandedWidth = 200;
inline constexpr int collapsedWidth = 44;

// Rows: glyph, title and hint with this spacing; the glyph's column; padding when expanded.
inline constexpr int rowHeight = 31;
inline constexpr int rowSpacing = 10;
inline constexpr int glyphWidth = 22;
inline constexpr int rowPadding = 10;
inline constexpr qreal rowRadius = 8;

inline constexpr int headerHeight = 40;
inline constexpr int headerTopInset = 4;
inline constexpr int headerTitleInset = 10;
inline constexpr int headerButtonSize = 28;
inline constexpr qreal headerButtonRadius = 6;
inline constexpr int addButtonTrailingInset = 2;
inline constexpr int toggleTrailingInset = 6;

inline constexpr int settingsHorizontalInset = 8;
inline constexpr int settingsVerticalInset = 6;

inline constexpr qreal hairlineThickness = 0.5;
inline constexpr int hairlineInset = 8;

inline constexpr int placeholderSpacing = 10;
inline constexpr int placeholderSymbolSize = 36;

// Hover and selection blends.
inline constexpr int blendMilliseconds = 120;

}  // namespace pellora::sidebarMetrics
