// The bounds of a block's nodes and Bezier pieces: CPathBounds for records
// appended one after another, CPathNodeBox for records written in one go, and
// the running bounds the list and its builder keep inline as points come (the
// samplers behind them are in pathbounds.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/geometry.h"
#include "model/pathrecords.h"

namespace pathbounds {

typedef float V4 __attribute__((vector_size(16)));
typedef int M4 __attribute__((vector_size(16)));

// Whether every lane of a comparison holds.
inline bool All(M4 m) {
#if defined(__SSE__)
  return __builtin_ia32_movmskps(reinterpret_cast<V4>(m)) == 15;
#else
  return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

// Whether the four points lie within [l, r] x [t, b] (none of them NaN).
inline bool PieceWithin(float l, float t, float r, float b, float x0, float y0, float x1, float y1, float x2,
                        float y2, float x3, float y3) {
  const V4 lo = {l, t, l, t}, hi = {r, b, r, b};
  const V4 u = {x0, y0, x1, y1}, w = {x2, y2, x3, y3};
  return All((lo <= u) & (u <= hi) & (lo <= w) & (w <= hi));
}

}  // namespace pathbounds

// The bounds a list keeps for records appended one after another, kept by
// the caller who knows which records are nodes and which end a Bezier piece:
// Node for any other node record, PieceEnd for a node whose three records
// before it are the piece's start and control points.
class CPathBounds {
 public:
  // Going on from a list's bounds (`has` false: none yet).
  CPathBounds(const CFRect& b, bool has) : box_{b.left, b.top, b.right, b.bottom}, has_(has) {}
  void Node(float x, float y) { Widen(box_, has_, x, y); }
  // The piece from (x0, y0) over (x1, y1) and (x2, y2) to (x, y).
  void PieceEnd(float x0, float y0, float x1, float y1, float x2, float y2, float x, float y) {
    if (!has_) {
      Start(x, y);
      return;
    }
    Node(x, y);
    const bool all = CPathBounds::Holds(box_, x0, y0, x1, y1, x2, y2, x, y);
    if (!all) box_ = Sampled(box_, x0, y0, x1, y1, x2, y2, x, y);
  }
  CFRect Rect() const { return CFRect(box_.l, box_.t, box_.r, box_.b); }
  bool Has() const { return has_; }

 private:
  friend class CPathNodeBox;
  struct Box {
    float l, t, r, b;
  };
  void Start(float x, float y) {
    box_ = Box{x, y, x, y};
    has_ = true;
  }
  // b (none yet while !has) widened to take in a node.
  static void Widen(Box& b, bool& has, float x, float y) {
    if (!has) {
      b = Box{x, y, x, y};
      has = true;
      return;
    }
    b.l = x < b.l ? x : b.l;
    b.t = y < b.t ? y : b.t;
    b.r = b.r < x ? x : b.r;
    b.b = b.b < y ? y : b.b;
  }
  // Whether the four points lie within b (none of them NaN).
  static bool Holds(const Box& b, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                    float y3) {
    return pathbounds::PieceWithin(b.l, b.t, b.r, b.b, x0, y0, x1, y1, x2, y2, x3, y3);
  }
  // b widened by the piece's samples (by value: the caller's box stays in
  // registers).
  static Box Sampled(Box b, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                     float y3);
  Box box_;
  bool has_;
};

// The same bounds for records written in one go, worked out once they are
// all there. The nodes widen a box as they go; a piece whose points are not
// all within it so far is noted (the pieces CPathBounds samples are among
// them) with that box. At the end only the noted pieces whose samples leave
// the box of all the nodes can change the bounds: whether CPathBounds samples
// such a piece follows from its note and the samples of those before it,
// unless samples of other pieces (within the nodes' box) could decide it;
// then, or where a side ends zero (whose sign depends on the order) or not
// finite, the records are gone through again as CPathBounds would.
class CPathNodeBox {
 public:
  struct Note {
    std::uint32_t at;  // the piece's end record
    float l, t, r, b;  // the nodes' box then
  };
  // `notes` has room for a note for each PieceEnd.
  CPathNodeBox(const CPathBounds& from, Note* notes)
      : from_(from), box_(from.box_), has_(from.has_), notes_(notes) {}
  // The same after nodes and pieces kept elsewhere as Node and PieceEnd keep
  // them: the nodes' box (where `has`) and the first `count` notes.
  CPathNodeBox(const CPathBounds& from, Note* notes, float l, float t, float r, float b, bool has,
               std::size_t count)
      : from_(from), box_{l, t, r, b}, has_(has), notes_(notes), count_(count) {}
  void Node(float x, float y) { CPathBounds::Widen(box_, has_, x, y); }
  // The piece ending at record `at` (at least 3) from (x0, y0) over (x1, y1)
  // and (x2, y2) to (x, y).
  void PieceEnd(std::uint32_t at, float x0, float y0, float x1, float y1, float x2, float y2, float x,
                float y) {
    Node(x, y);
    const bool all = CPathBounds::Holds(box_, x0, y0, x1, y1, x2, y2, x, y);
    notes_[count_] = Note{at, box_.l, box_.t, box_.r, box_.b};
    count_ += all ? 0 : 1;
  }
  // The bounds for recs[0, n), the records the notes of `box` index,
  // appended after those its `from` was kept for.
  static CPathBounds Settle(CPathNodeBox box, const PathPoint* recs, std::size_t n) {
    return box.SettleHere(recs, n);
  }

 private:
  CPathBounds SettleHere(const PathPoint* recs, std::size_t n) const;

  CPathBounds from_;
  CPathBounds::Box box_;
  bool has_;
  Note* notes_;
  std::size_t count_ = 0;
};

namespace pathbounds {

// Running bounds of the nodes, kept in a register by the builders as -left,
// -top, right, bottom: a point widens all four with one comparison (the
// negated lanes keep the minimum as the others the maximum, ties and NaN as
// std::min and std::max leave them).
struct Extent {
  V4 v;
  bool has;
  Extent(const CFRect& b, bool h) : v{-b.left, -b.top, b.right, b.bottom}, has(h) {}
  CFRect Rect() const { return CFRect(-v[0], -v[1], v[2], v[3]); }
  static V4 Of(float x, float y) { return V4{-x, -y, x, y}; }
  bool Holds(float x, float y) const { return All(Of(x, y) <= v); }
  void Widen(float x, float y) {
    const V4 p = Of(x, y);
    v = v < p ? p : v;
  }
  void Start(float x, float y) {
    v = Of(x, y);
    has = true;
  }
};

// The bounds widened by the samples of the Bezier piece from (x0, y0) over
// (x1, y1) and (x2, y2) to (x3, y3).
[[gnu::noinline]] void WidenBySamples(float& left, float& top, float& right, float& bottom, float x0,
                                      float y0, float x1, float y1, float x2, float y2, float x3,
                                      float y3);

inline void WidenBySamples(Extent& e, float x0, float y0, float x1, float y1, float x2, float y2,
                           float x3, float y3) {
  float left = -e.v[0], top = -e.v[1], right = e.v[2], bottom = e.v[3];
  WidenBySamples(left, top, right, bottom, x0, y0, x1, y1, x2, y2, x3, y3);
  e.v = V4{-left, -top, right, bottom};
}

// The bounds for the record at index i of recs (available records there).
inline void KeepExtent(Extent& e, const PathPoint* recs, std::size_t i, std::size_t available) {
  const PathPoint& pt = recs[i];
  if (!pathrec::IsNode(pt.flags)) return;
  if (!e.has) {
    e.Start(pt.x, pt.y);
    return;
  }
  e.Widen(pt.x, pt.y);
  // A node ending a Bezier piece: the three records before it are P0, P1, P2.
  if ((pt.flags & PP_START) || i < 3) return;
  if (i >= available || (recs[i - 1].flags & PP_NODE)) return;
  const PathPoint &p0 = recs[i - 3], &p1 = recs[i - 2], &p2 = recs[i - 1];
  if (e.Holds(p0.x, p0.y) && e.Holds(p1.x, p1.y) && e.Holds(p2.x, p2.y) && e.Holds(pt.x, pt.y))
    return;
  WidenBySamples(e, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, pt.x, pt.y);
}

// The bounds over the records from `from` up to the first end record or
// `to`, as KeepExtent one after another would keep them; where it stopped.
inline std::size_t KeepRun(Extent& e, const PathPoint* recs, std::size_t from, std::size_t to) {
  std::size_t i = from;
  for (; i < to && !e.has; ++i) {
    if (recs[i].flags == PP_END) return i;
    KeepExtent(e, recs, i, to);
  }
  if (i >= to) return i;
  // The same in scalars (x < l widens left as the negated lane does), with
  // a piece's four points checked at once.
  float l = -e.v[0], t = -e.v[1], r = e.v[2], b = e.v[3];
  for (; i < to; ++i) {
    const PathPoint& pt = recs[i];
    const std::uint8_t f = pt.flags;
    if (f == PP_END) break;
    if (!pathrec::IsNode(f)) continue;
    const float x = pt.x, y = pt.y;
    l = x < l ? x : l;
    t = y < t ? y : t;
    r = r < x ? x : r;
    b = b < y ? y : b;
    if (i < 3 || (f & PP_START) || (recs[i - 1].flags & PP_NODE)) continue;
    const PathPoint &p0 = recs[i - 3], &p1 = recs[i - 2], &p2 = recs[i - 1];
    if (!PieceWithin(l, t, r, b, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, x, y))
      WidenBySamples(l, t, r, b, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, x, y);
  }
  e.v = V4{-l, -t, r, b};
  return i;
}

}  // namespace pathbounds
