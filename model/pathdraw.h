// What the drawing walk of a point list gives besides the drawing: the box of
// the points and their device places before truncation. The walk itself is
// the list's (DrawOutline, FillPath, HitTest, ...), in pathdraw.cpp.
#pragma once
#include <cstdint>

// The box of the points in the list's own units; `boxed` is false when there
// is none or a point is not finite.
struct PathPointsBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool boxed = false;
};

// The points' device places through a matrix before their truncation (the
// exact sums of a point's products and the offset), per axis: the smallest
// fractional part, the largest short of 1 - kNearOne, and the products of
// the places that come nearer to their next whole pixel (at most kNear). A
// move of the offset by whole pixels moves a place alike where its fraction
// falls short of 1 by more than half a float's spacing before and after.
struct PathDeviceFractions {
  static constexpr double kNearOne = 0x1p-11;
  static constexpr int kNear = 4;
  double smallest[2] = {1.0, 1.0};
  double largest[2] = {0.0, 0.0};
  float near[2][kNear] = {};
  int nearCount[2] = {0, 0};
  // Whether every place on `axis` (0: x) moves by the same whole pixels,
  // *k, when the offset goes from t0 (these fractions') to t1, within 2^-12
  // of t0 + *k (offsets summed in single precision come so), where every
  // place before and after lies from 1 and below `top` (at most 2^14): a
  // place whose fraction, before and after the move by the rest, stays at
  // or above 0 and short of 1 by more than half the spacing of the highest
  // binade rounds to below its next whole pixel and so truncates as the
  // exact place does; the near ones are moved as the device moves them.
  bool Moves(int axis, float t0, float t1, double top, std::int64_t* k) const;
};
