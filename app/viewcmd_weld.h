// What the weld, cut and expand commands share: the file name of the shape
// library they load, and the fold of a guide angle for the reference cut.
#pragma once
#include <cstddef>
#include <string>

namespace weldcmd {

// The library the weld, cut and expand bindings load ("Flexoril.dll");
// tests point it elsewhere.
std::string& LibraryFileName();

// A cut pattern whose pieces near an outline would flatten to more points
// than this is cut down to the outline's box first; tests lower it.
std::size_t& PatternClipAbove();

// The most points a special cut may flatten to over the whole selection,
// both passes, once cut down: about what the view draws at a usable pace.
constexpr std::size_t kMaxPatternWork = 2000000;

// The angle folded into [0, 180) degrees; false for a non-finite one.
bool FoldGuideAngle(double angle, double* out);

}  // namespace weldcmd
