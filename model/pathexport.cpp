// The export writers: HPGL moves with curves flattened, EPS path operators.
#include "model/pathexport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/geomutil.h"
#include "model/pathpoints.h"

namespace {

using namespace pathrec;

// Writes v in decimal with no locale; to_chars fills buf and r.ptr marks where the digits end.
void AppendInt(std::string& out, plat::LONG v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// "%.3f" without the locale.
void AppendFixed3(std::string& out, float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, 3);
  // A value whose fixed form does not fit the 64 characters is written as zero rather than cut
  // short.
  if (r.ec != std::errc()) {
    out += "0.000";
    return;
  }
  out.append(buf, r.ptr);
}

// One HPGL command ending in CRLF: with "PD", a point at (12.9, -3.7) gives "PD12,-3;".
void HpglMove(std::string& out, const char* op, float x, float y) {
  out += op;
  AppendInt(out, TruncToLong(x));
  out += ',';
  AppendInt(out, TruncToLong(y));
  out += ";\r\n";
}

bool Finite(const PathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The point records of a list in order, through its pending matrix, up to the
// end record; `fn(point, finite)` for each.
template <class F>
void WalkPoints(const CPathPointList& list, F&& fn) {
  // A list with no point block writes nothing.
  if (!list.points) return;
  Records r(list.points);
  // Tested once, so under an identity matrix each point is passed on as stored.
  const bool identity = list.matrix.IsIdentity();
  Walk(r.p, r.n, [&](std::size_t i, Step step) {
    // Special records are passed over; returning true keeps the walk going.
    if (step == Step::Special) return true;
    // The copy is what gets transformed, so the list's own points stay untouched.
    PathPoint p = r.p[i];
    if (!identity) list.matrix.TransformPathPoint(p);
    fn(p, Finite(p));
    return true;
  });
}

// The last three points walked, newest last, and whether each was finite.
struct Recent {
  PathPoint p[3]{};
  bool ok[3]{};
  // have counts only up to 3, so EndsCurve stays false until three points have gone by.
  int have = 0;
  // Points that are not finite are pushed too, with ok false. A curve across one of them is then
  // written as a straight move.
  void Push(const PathPoint& pt, bool finite) {
    p[0] = p[1];
    p[1] = p[2];
    p[2] = pt;
    ok[0] = ok[1];
    ok[1] = ok[2];
    ok[2] = finite;
    if (have < 3) ++have;
  }
  // The point before this one ends a cubic segment: the two before it are
  // control points and the one before those a node, all finite.
  bool EndsCurve() const {
    return have == 3 && IsControl(p[2].flags) && IsControl(p[1].flags) && ok[0] && ok[1] && ok[2];
  }
};

}  // namespace

void WriteHpglBezier(std::string& out, const CFPoint p[4], int depth) {
  // A segment whose four points are all equal writes nothing, not even its end.
  if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) return;
  constexpr float kTwoPi = 6.2831852f;
  constexpr float kFlat = 0.0872663888888889f;  // 5 degrees
  constexpr float kEven = 0.017453277777777776f;  // 1 degree
  const float chord = std::atan2(p[3].y - p[0].y, p[3].x - p[0].x);
  const float a1 = std::atan2(p[1].y - p[0].y, p[1].x - p[0].x);
  const float a2 = std::atan2(p[3].y - p[2].y, p[3].x - p[2].x);
  // Raw differences can come near 2*pi; the min folds them into [0, pi], so tangents at 3.1 and
  // -3.1 radians count as about 0.08 apart, not 6.2.
  float d1 = std::fabs(chord - a1);
  float d2 = std::fabs(chord - a2);
  d1 = std::min(d1, kTwoPi - d1);
  d2 = std::min(d2, kTwoPi - d2);
  // Only the end point is written, because the move before it already reached the segment's start.
  // Depth 11 bounds a segment at 2^11 pieces.
  if ((d1 < kFlat && d2 < kFlat) || depth >= 11) {
    HpglMove(out, "PD", p[3].x, p[3].y);
    return;
  }
  float t = 0.5f;
  // Unequal deviations move the cut toward the end that bends more: d1 = 0.1 and d2 = 0.5 give t =
  // 0.6666, nearer p[3].
  if (!(std::fabs(d1 - d2) < kEven)) t = d1 <= d2 ? 0.6666f : 0.3333f;
  auto lerp = [t](const CFPoint& a, const CFPoint& b) {
    return CFPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  };
  // One de Casteljau step at t: m lies on the curve, and left and right are the two cubics that
  // together trace it.
  const CFPoint q0 = lerp(p[0], p[1]), q1 = lerp(p[1], p[2]), q2 = lerp(p[2], p[3]);
  const CFPoint r0 = lerp(q0, q1), r1 = lerp(q1, q2);
  const CFPoint m = lerp(r0, r1);
  const CFPoint left[4] = {p[0], q0, r0, m};
  const CFPoint right[4] = {m, r1, q2, p[3]};
  // Left goes before right, so the moves follow the curve in order.
  WriteHpglBezier(out, left, depth + 1);
  WriteHpglBezier(out, right, depth + 1);
}

void WriteHpgl(const CPathPointList& list, std::string& out) {
  CFPoint start{};
  bool startWaiting = false;  // written with the sub-path's first node: a lone start paints nothing
  Recent recent;
  WalkPoints(list, [&](const PathPoint& pt, bool finite) {
    if (finite) {
      // A start is only kept here; it is written later with the sub-path's first node.
      if (pt.flags & PP_START) {
        start = {pt.x, pt.y};
        startWaiting = true;
      } else if (pt.flags & PP_NODE) {
        if (startWaiting) HpglMove(out, "PU", start.x, start.y);
        startWaiting = false;
        // recent still holds the three points before pt here, because Push comes after.
        if (recent.EndsCurve()) {
          const CFPoint seg[4] = {{recent.p[0].x, recent.p[0].y},
                                  {recent.p[1].x, recent.p[1].y},
                                  {recent.p[2].x, recent.p[2].y},
                                  {pt.x, pt.y}};
          WriteHpglBezier(out, seg, 0);
        } else {
          HpglMove(out, "PD", pt.x, pt.y);
        }
        // A closed sub-path is drawn back to its start unless its last node already lies exactly
        // there.
        if ((pt.flags & PP_CLOSEEND) && !(CFPoint{pt.x, pt.y} == start)) HpglMove(out, "PD", start.x, start.y);
      }
    }
    recent.Push(pt, finite);
  });
}

void WriteEps(const CPathPointList& list, std::string& out) {
  // The output is wrapped in u and U even when no path is written.
  out += "u\r\n";
  auto pair = [&out](float x, float y, const char* after) {
    AppendFixed3(out, x);
    out += ' ';
    AppendFixed3(out, y);
    out += after;
  };
  CFPoint start{};
  bool startWaiting = false;  // as in WriteHpgl
  Recent recent;
  WalkPoints(list, [&](const PathPoint& pt, bool finite) {
    if (finite && (pt.flags & PP_START)) {
      start = {pt.x, pt.y};
      startWaiting = true;
    } else if (finite && (pt.flags & PP_NODE)) {
      if (startWaiting) pair(start.x, start.y, " m\r\n");
      startWaiting = false;
      if (recent.EndsCurve()) {
        // The c operator takes the two control points first and then the end node.
        pair(recent.p[1].x, recent.p[1].y, " ");
        pair(recent.p[2].x, recent.p[2].y, " ");
        pair(pt.x, pt.y, " c\r\n");
      } else {
        pair(pt.x, pt.y, " l\r\n");
      }
      // An open end strokes the path with S; a closed end closes and strokes it with s.
      if (pt.flags & PP_OPENEND) out += "S\r\n";
      else if (pt.flags & PP_CLOSEEND) out += "s\r\n";
    }
    recent.Push(pt, finite);
  });
  out += "U\r\n";
}
