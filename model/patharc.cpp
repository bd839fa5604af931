// The arc builder: one Bezier piece per quarter of the ellipse, the first and
// last cut where the arc starts and ends within theirs.
#include "model/patharc.h"

#include <cmath>

#include "model/bezier.h"

std::unique_ptr<CPathPointList> MakeArcPointList(float x1, float y1, float x2, float y2,
                                                 float start, float end) {
  // A quarter turn, a full turn and the control-point factor of a quarter-ellipse Bezier, close to
  // the usual 0.5523.
  constexpr float kQuarter = 1.5707963f;
  constexpr float kTwoPi = 6.2831852f;
  constexpr float kTangent = 0.553f;
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  const float rx = (x2 - x1) / 2.0f, ry = (y2 - y1) / 2.0f;
  // Angle 0 is the middle of the right edge, and a quarter turn is the middle of the y1 edge.
  auto at = [&](float a) { return CFPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)}; };
  auto list = std::make_unique<CPathPointList>();
  // A non-finite angle gives an empty list.
  if (!std::isfinite(start) || !std::isfinite(end)) {
    list->EndPoints();
    return list;
  }
  // Taken before the angles are wrapped, so the arc starts and ends on the exact points.
  const CFPoint startPt = at(start), endPt = at(end);
  // Far-out angles are brought near the circle so that the loops end.
  if (std::fabs(start) > 1.0e5f) start = std::fmod(start, kTwoPi);
  if (std::fabs(end) > 1.0e5f) end = std::fmod(end, kTwoPi);
  while (start < 0.0f) start += kTwoPi;
  while (end < 0.0f) end += kTwoPi;
  while (end < start) end += kTwoPi;

  bool firstPiece = true;
  // The piece count keeps the loop finite.
  for (int pieces = 0; start < end && pieces < 1000; ++pieces) {
    // The small bias puts an angle just below a boundary in the next quarter, e.g. 1.570796 counts
    // as quarter 1.
    const int q = int(std::trunc((start + 0.00001f) / kQuarter)) % 4;
    CBezierSegment seg;
    switch (q) {
      case 0:
        seg = {{x2, cy}, {x2, cy - kTangent * (cy - y1)}, {cx + kTangent * (x2 - cx), y1},
               {cx, y1}, {}};
        break;
      case 1:
        seg = {{cx, y1}, {cx - kTangent * (cx - x1), y1}, {x1, cy - kTangent * (cy - y1)},
               {x1, cy}, {}};
        break;
      case 2:
        seg = {{x1, cy}, {x1, cy + kTangent * (y2 - cy)}, {cx - kTangent * (cx - x1), y2},
               {cx, y2}, {}};
        break;
      default:
        seg = {{cx, y2}, {cx + kTangent * (x2 - cx), y2}, {x2, cy + kTangent * (y2 - cy)},
               {x2, cy}, {}};
        break;
    }
    float next = start - std::fmod(start, kQuarter) + kQuarter;
    if (std::fabs(next - start) < 0.00001f) next = start + kQuarter;
    if (firstPiece) {
      float f = std::fmod(start, kQuarter) / kQuarter;
      if (f > 0.0f && f < 0.9999f) {
        CBezierSegment head, tail;
        seg.Split(f, head, tail);
        seg = tail;
      }
    }
    if (next > end) {
      // E.g. start 0 and end 3π/4 give the whole first quarter, then the second quarter split at f
      // = 0.5, ending on endPt.
      float f = (end - start) / (next - start);
      if (f != 0.0f) {
        CBezierSegment head, tail;
        seg.Split(f, head, tail);
        seg = head;
      }
    }
    // The start point is added once, before the first piece's controls; the last piece ends on
    // endPt rather than on the split's end.
    if (firstPiece) list->AddPoint(startPt.x, startPt.y, 0x11);
    list->AddPoint(seg.P1.x, seg.P1.y, 0x00);
    list->AddPoint(seg.P2.x, seg.P2.y, 0x00);
    if (next >= end) {
      list->AddPoint(endPt.x, endPt.y, 0x21);
    } else {
      list->AddPoint(seg.P3.x, seg.P3.y, 0x01);
    }
    firstPiece = false;
    start = next;
  }
  list->EndPoints();
  return list;
}
