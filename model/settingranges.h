// The ranges of the sizes, counts and spacings a design takes from the
// profile or a settings file, each the range its own dialog accepts. The
// dialog refuses a typed value outside it (or holds it there, where it says
// so); a reader gives its default for a stored value outside it (the
// CProfile and CIniFile getters that take a range), and one inside it as its
// dialog shows it (HeldToShown, model/settings.h), so the dialog takes it as shown.
#pragma once

#include "model/helpers.h"

struct SettingRange {
  double low;
  double high;
  bool overLow = false;  // low itself lies outside: a value must be over it
  int decimals = -1;     // the dialog shows and reads this many decimals (-1: as stored)

  // A value that is not a number lies outside.
  constexpr bool Holds(double v) const { return (overLow ? v > low : v >= low) && v <= high; }
};

namespace setrange {

// Page Setting: "Width" and "Lenth" over 9 mm with two decimals; larger ones
// are held to the largest page ("PageWidth", "PageHeight").
inline constexpr SettingRange kPageLength{9.0, kMaxPageLength, true, 2};
// Page Setting: "Grid Size", held to the range; below 1 no grid is drawn ("GridSize").
inline constexpr SettingRange kGridSize{-kMaxPageLength, kMaxPageLength};
// RightPolygon Set: the number of sides ("PolygonAmount").
inline constexpr SettingRange kPolygonSides{3.0, 10000.0};
// Parallel, radiation and circle cuts: equal parts ("CutLines", "CutParts").
inline constexpr SettingRange kCutParts{2.0, 10000.0};
// Font Setting: character width and height over 0 ("FontSizeX", "FontSizeY").
inline constexpr SettingRange kFontSize{0.0, kMaxPageLength, true};
// Font Setting: slants within ±60 degrees ("FontSkewX", "FontSkewY").
inline constexpr SettingRange kFontSkew{-60.0, 60.0};
// Gray Vector: the height of a bar row from 1 mm ("BarHeight").
inline constexpr SettingRange kBarHeight{1.0, kMaxPageLength};
// Gray Vector: bar thickness for grey 0 and 255 in percent of the row
// ("BarMinHeight", "BarMaxHeight").
inline constexpr SettingRange kBarPercent{0.0, 100.0};
// Gray Vector: the simplification tolerance in grey levels ("GrayThreshold").
inline constexpr SettingRange kGrayThreshold{0.0, 255.0};

}  // namespace setrange
