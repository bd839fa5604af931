#include "app/patternclip.h"

#include <algorithm>
#include <cmath>

namespace patternclip {
namespace {

constexpr double kFlatness = 0.01;  // the shape library's, in millimetres
constexpr int kMaxPieces = 4096;    // the shape library's, per curve
constexpr int kMaxDepth = 40;       // halvings of a curve that crosses a side

struct Pt {
  double x = 0.0, y = 0.0;
  bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};

struct Seg {
  Pt p0, c1, c2, p1;
  bool curve = false;
};

struct Contour {
  Pt start;
  std::vector<Seg> segs;
};

Pt Mid(const Pt& a, const Pt& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

int CurvePieces(const Pt& p0, const Pt& c1, const Pt& c2, const Pt& p1) {
  const double m = std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                            std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y));
  const double want = std::ceil(std::sqrt(0.75 * m / kFlatness));
  return std::clamp(int(std::isfinite(want) ? std::min(want, double(kMaxPieces)) : 1.0), 1, kMaxPieces);
}

// The contours as the shape library reads a path's records: a start record
// (or any point after a closed end) begins one; of the control points before
// a node the last two make a curve; a node with the closed-end bit closes it.
template <typename Closed>
void ReadContours(const PathPoint* recs, std::size_t n, Closed&& closed) {
  Contour cur;
  bool open = false;
  Pt controls[2];
  int pending = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t f = recs[i].flags;
    if (f == PP_END) break;
    if (f & PP_SPECIAL) continue;
    const Pt p{recs[i].x, recs[i].y};
    if ((f & PP_START) || !open) {
      cur = Contour{p, {}};
      open = !(f & (PP_OPENEND | PP_CLOSEEND));
      pending = 0;
      continue;
    }
    if (!(f & PP_NODE)) {
      if (pending == 2) controls[0] = controls[1], pending = 1;
      controls[pending++] = p;
      continue;
    }
    Seg s;
    s.p0 = cur.segs.empty() ? cur.start : cur.segs.back().p1;
    s.p1 = p;
    if (pending == 2) s.curve = true, s.c1 = controls[0], s.c2 = controls[1];
    pending = 0;
    cur.segs.push_back(s);
    if (f & PP_CLOSEEND) {
      closed(cur);
      open = false;
    } else if (f & PP_OPENEND) {
      open = false;
    }
  }
}

// One side of the box: the half-plane where `axis` (0: x, 1: y) is at least
// (sign +1) or at most (sign -1) `bound`.
struct Side {
  int axis;
  double bound;
  double sign;
  double Dist(const Pt& p) const { return sign * ((axis ? p.y : p.x) - bound); }
  Pt Onto(Pt p) const {
    (axis ? p.y : p.x) = bound;
    return p;
  }
};

// Cuts a closed contour down to one side: a piece wholly outside becomes a
// straight run along the side (it and its replacement stay outside, so no
// point inside is crossed on the way from one to the other); a piece across
// it is split until its parts are inside or out.
class SideClip {
 public:
  explicit SideClip(const Side& side) : side_(side) {}

  Contour Run(const Contour& in) {
    out_ = Contour{};
    out_.start = side_.Dist(in.start) >= 0 ? in.start : side_.Onto(in.start);
    pen_ = out_.start;
    for (const Seg& s : in.segs) Take(s, 0);
    LineTo(out_.start);
    return std::move(out_);
  }

 private:
  void LineTo(const Pt& p) {
    if (p == pen_) return;
    Seg s;
    s.p0 = pen_;
    s.p1 = p;
    out_.segs.push_back(s);
    pen_ = p;
  }

  void Keep(const Seg& s) {
    LineTo(s.p0);
    out_.segs.push_back(s);
    pen_ = s.p1;
  }

  void Take(const Seg& s, int depth) {
    // A point of no number splits for ever: kept as it is.
    if (!Finite(s)) return Keep(s);
    const double d0 = side_.Dist(s.p0), d1 = side_.Dist(s.p1);
    double lo = std::min(d0, d1), hi = std::max(d0, d1);
    if (s.curve) {
      const double e1 = side_.Dist(s.c1), e2 = side_.Dist(s.c2);
      lo = std::min({lo, e1, e2});
      hi = std::max({hi, e1, e2});
    }
    if (lo >= 0) return Keep(s);
    if (hi <= 0) {
      LineTo(side_.Onto(s.p0));
      LineTo(side_.Onto(s.p1));
      return;
    }
    if (!s.curve) {
      const double t = d0 / (d0 - d1);
      Pt m{s.p0.x + t * (s.p1.x - s.p0.x), s.p0.y + t * (s.p1.y - s.p0.y)};
      m = side_.Onto(m);
      Seg a = s, b = s;
      a.p1 = m;
      b.p0 = m;
      Take(a, depth + 1);
      Take(b, depth + 1);
      return;
    }
    if (depth >= kMaxDepth) return Keep(s);
    const Pt ab = Mid(s.p0, s.c1), bc = Mid(s.c1, s.c2), cd = Mid(s.c2, s.p1);
    const Pt abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
    Take(Seg{s.p0, ab, abc, m, true}, depth + 1);
    Take(Seg{m, bcd, cd, s.p1, true}, depth + 1);
  }

  static bool Finite(const Seg& s) {
    for (const Pt& p : {s.p0, s.c1, s.c2, s.p1})
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
  }

  Side side_;
  Contour out_;
  Pt pen_;
};

bool OnLine(const Pt& a, const Pt& b) { return a.x == b.x || a.y == b.y; }

// Straight runs along one line of the box joined into one.
void JoinRuns(Contour& c, const Side (&sides)[4]) {
  std::vector<Seg> joined;
  for (const Seg& s : c.segs) {
    if (!joined.empty() && !s.curve && !joined.back().curve && OnLine(joined.back().p0, s.p1)) {
      const Seg& last = joined.back();
      bool same = false;
      for (const Side& side : sides)
        same = same || (side.Dist(last.p0) == 0 && side.Dist(last.p1) == 0 && side.Dist(s.p1) == 0);
      if (same) {
        joined.back().p1 = s.p1;
        if (joined.back().p0 == joined.back().p1) joined.pop_back();
        continue;
      }
    }
    joined.push_back(s);
  }
  c.segs = std::move(joined);
}

PathPoint Rec(const Pt& p, std::uint8_t flags) { return PathPoint{float(p.x), float(p.y), flags}; }

}  // namespace

std::size_t FlatPoints(const PathPoint* recs, std::size_t n) {
  std::size_t total = 0;
  ReadContours(recs, n, [&](const Contour& c) {
    for (const Seg& s : c.segs) total += s.curve ? std::size_t(CurvePieces(s.p0, s.c1, s.c2, s.p1)) : 1;
  });
  return total;
}

void ClipToBox(const PathPoint* recs, std::size_t n, const CFRect& box, std::vector<PathPoint>& out) {
  const double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
  const double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
  const Side sides[4] = {{0, l, 1}, {0, r, -1}, {1, t, 1}, {1, b, -1}};
  ReadContours(recs, n, [&](const Contour& in) {
    Contour c = in;
    // Closed with a straight edge back to the start, as the library closes it.
    if (!(c.segs.back().p1 == c.start)) c.segs.push_back(Seg{c.segs.back().p1, {}, {}, c.start, false});
    for (const Side& side : sides) c = SideClip(side).Run(c);
    JoinRuns(c, sides);
    if (c.segs.size() < 2) return;
    out.push_back(Rec(c.start, PP_START | PP_NODE));
    for (std::size_t i = 0; i < c.segs.size(); ++i) {
      const Seg& s = c.segs[i];
      if (s.curve) {
        out.push_back(Rec(s.c1, 0));
        out.push_back(Rec(s.c2, 0));
      }
      out.push_back(Rec(s.p1, i + 1 == c.segs.size() ? PP_NODE | PP_CLOSEEND : PP_NODE));
    }
  });
}

}  // namespace patternclip
