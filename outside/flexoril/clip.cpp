#include "outside/flexoril/clip.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <clipper.hpp>

#include "outside/flexoril/nesting.h"

namespace flx {
namespace {

namespace cl = ClipperLib;

constexpr double kGrid = 1000.0;  // grid points per millimetre
constexpr int kMaxPieces = 4096;  // per Bezier

cl::IntPoint ToGrid(Pt p) { return {cl::cInt(std::llround(p.x * kGrid)), cl::cInt(std::llround(p.y * kGrid))}; }
Pt FromGrid(const cl::IntPoint& p) { return {double(p.X) / kGrid, double(p.Y) / kGrid}; }

cl::Path ToGrid(const std::vector<Pt>& pts) {
  cl::Path out;
  out.reserve(pts.size());
  for (const Pt& p : pts) {
    const cl::IntPoint q = ToGrid(p);
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  return out;
}

// One operand: its closed region (each path's contours even-odd, oriented so
// that the union of the paths is their nonzero fill) and its open contours.
struct Operand {
  cl::Paths region;
  cl::Paths open;
  // The rule that makes `region` the operand's area: a single path's raw
  // contours fill even-odd; resolved paths fill nonzero.
  cl::PolyFillType fill = cl::pftNonZero;
};

bool Less(const cl::IntPoint& a, const cl::IntPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; }

// A closed polygon from its least point (by y, then x), which is never a
// point the clipper drops as lying between its neighbours.
void FromLeast(cl::Path& p) { std::rotate(p.begin(), std::min_element(p.begin(), p.end(), Less), p.end()); }

// Polygons by their first points, then by their points.
bool PathLess(const cl::Path& a, const cl::Path& b) {
  if (!(a[0] == b[0])) return Less(a[0], b[0]);
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), Less);
}

// Each polygon from its least point, the polygons in order.
void InOrder(cl::Paths& polys) {
  for (cl::Path& p : polys) FromLeast(p);
  std::sort(polys.begin(), polys.end(), PathLess);
}

// Orients contours so that the nonzero rule fills what even-odd does: inside
// an even number of the others positive, else negative.
void OrientByDepth(const Nesting& nesting, cl::Paths& closed) {
  for (std::size_t i = 0; i < closed.size(); ++i)
    if (cl::Orientation(closed[i]) != (nesting.depth[i] % 2 == 0)) cl::ReversePath(closed[i]);
}

void AddPath(const Path& path, Operand& out, Resolve resolve) {
  cl::Paths closed;
  for (const Contour& c : path.contours) {
    cl::Path g = ToGrid(Flatten(c));
    if (c.closed) {
      if (g.size() > 1 && g.front() == g.back()) g.pop_back();
      if (g.size() >= 3) closed.push_back(std::move(g));
    } else if (g.size() >= 2) {
      out.open.push_back(std::move(g));
    }
  }
  if (closed.empty()) return;
  if (closed.size() == 1) {
    if (!cl::Orientation(closed[0])) cl::ReversePath(closed[0]);
    out.region.push_back(std::move(closed[0]));
    return;
  }
  // Contours that neither cross nor touch fill even-odd as they are, once
  // oriented by their nesting; others are resolved by a union of their own.
  cl::Paths solved;
  std::optional<Nesting> nesting;
  if (resolve == Resolve::WhereNeeded) nesting = NestingOf(closed);
  if (nesting) {
    OrientByDepth(*nesting, closed);
    solved = std::move(closed);
  } else {
    cl::Clipper c;
    c.AddPaths(closed, cl::ptSubject, true);
    c.Execute(cl::ctUnion, solved, cl::pftEvenOdd, cl::pftEvenOdd);
  }
  // The clipper's result depends on the order of its input where minima lie
  // level; in one order either way, the two ways give the same bytes.
  InOrder(solved);
  for (cl::Path& p : solved) out.region.push_back(std::move(p));
}

// With `resolved`, the region is oriented for the nonzero rule (the offset
// needs that); a single path otherwise keeps its contours for even-odd.
Operand ToOperand(const std::vector<const Path*>& paths, bool resolved = false,
                  Resolve resolve = Resolve::WhereNeeded) {
  Operand op;
  if (paths.size() == 1 && !resolved) {
    op.fill = cl::pftEvenOdd;
    for (const Contour& c : paths[0]->contours) {
      cl::Path g = ToGrid(Flatten(c));
      if (c.closed) {
        if (g.size() > 1 && g.front() == g.back()) g.pop_back();
        if (g.size() >= 3) op.region.push_back(std::move(g));
      } else if (g.size() >= 2) {
        op.open.push_back(std::move(g));
      }
    }
    return op;
  }
  for (const Path* p : paths) AddPath(*p, op, resolve);
  return op;
}

Operand ToOperand(const Node& node, Resolve resolve) {
  std::vector<const Path*> paths;
  CollectPaths(node, paths);
  return ToOperand(paths, false, resolve);
}

Ring ToRing(const cl::Path& p, bool closed) {
  Ring r;
  r.closed = closed;
  r.pts.reserve(p.size());
  for (const cl::IntPoint& q : p) r.pts.push_back(FromGrid(q));
  return r;
}

// A closed result: an outer and its holes, each ring from its least point;
// pieces inside the holes are pieces of their own. Pieces and holes are
// taken in order, so that the result does not hang on the order the
// clipper met them in, nor on how it nested them.
struct Piece {
  cl::Path outer;
  cl::Paths holes;
};

void TakePieces(const cl::PolyNode& parent, std::vector<Piece>& out) {
  for (const cl::PolyNode* n : parent.Childs) {
    if (n->IsOpen() || n->Contour.empty()) continue;
    Piece piece{n->Contour, {}};
    FromLeast(piece.outer);
    for (const cl::PolyNode* h : n->Childs) {
      if (h->Contour.empty()) continue;
      piece.holes.push_back(h->Contour);
      FromLeast(piece.holes.back());
      TakePieces(*h, out);
    }
    std::sort(piece.holes.begin(), piece.holes.end(), PathLess);
    out.push_back(std::move(piece));
  }
}

// Each outer followed by its holes.
void EmitPieces(std::vector<Piece>& pieces, std::vector<Ring>& out) {
  std::sort(pieces.begin(), pieces.end(), [](const Piece& x, const Piece& y) { return PathLess(x.outer, y.outer); });
  for (const Piece& p : pieces) {
    out.push_back(ToRing(p.outer, true));
    for (const cl::Path& h : p.holes) out.push_back(ToRing(h, true));
  }
}

void EmitTree(const cl::PolyTree& tree, std::vector<Ring>& out) {
  std::vector<Piece> pieces;
  TakePieces(tree, pieces);
  EmitPieces(pieces, out);
}

void ClipInto(const Operand& subject, const Operand& clip, cl::ClipType type, std::vector<Piece>& out) {
  cl::Clipper c;
  c.AddPaths(subject.region, cl::ptSubject, true);
  c.AddPaths(clip.region, cl::ptClip, true);
  cl::PolyTree tree;
  c.Execute(type, tree, subject.fill, clip.fill);
  TakePieces(tree, out);
}

std::vector<Ring> Clip(const Operand& subject, const Operand& clip, cl::ClipType type) {
  std::vector<Piece> pieces;
  ClipInto(subject, clip, type, pieces);
  std::vector<Ring> rings;
  EmitPieces(pieces, rings);
  return rings;
}

// The open contours inside (intersection) or outside (difference) a region.
void ClipOpenInto(const cl::Paths& open, const Operand& region, cl::ClipType type, cl::Paths& out) {
  if (open.empty()) return;
  cl::Clipper c;
  c.AddPaths(open, cl::ptSubject, false);
  c.AddPaths(region.region, cl::ptClip, true);
  cl::PolyTree tree;
  c.Execute(type, tree, cl::pftNonZero, region.fill);
  cl::Paths pieces;
  cl::OpenPathsFromPolyTree(tree, pieces);
  for (cl::Path& p : pieces)
    if (p.size() >= 2) out.push_back(std::move(p));
}

// Open pieces by their first points, then by their points.
void EmitOpen(cl::Paths& open, std::vector<Ring>& out) {
  std::sort(open.begin(), open.end(), PathLess);
  for (const cl::Path& p : open) out.push_back(ToRing(p, false));
}

void ClipOpen(const cl::Paths& open, const Operand& region, cl::ClipType type, std::vector<Ring>& out) {
  cl::Paths pieces;
  ClipOpenInto(open, region, type, pieces);
  EmitOpen(pieces, out);
}

void KeepOpen(const cl::Paths& open, std::vector<Ring>& out) {
  for (const cl::Path& p : open) out.push_back(ToRing(p, false));
}

struct Bounds {
  cl::cInt x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  void Add(const cl::Path& p) {
    for (const cl::IntPoint& q : p) {
      x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y);
      x1 = std::max(x1, q.X), y1 = std::max(y1, q.Y);
    }
  }
  bool Meets(const Bounds& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// An even-odd operand of more contours than this, none of which crosses
// another (they may touch at corners, as sectors do at their apex), is
// clipped against in parts: its areas (an outer with its holes) meet at most
// at points, so each is clipped alone, a few at a time, and the clipper
// sweeps the edges of a few rather than all (a pattern of many rings or
// sectors). Pieces touching at a point come out apart.
constexpr std::size_t kPartedAbove = 32;
constexpr std::size_t kContoursPerPart = 4;

// The operand's areas meeting `near`, in parts, in the order of their outers;
// nothing when the operand is not to be taken in parts.
std::optional<std::vector<Operand>> Parts(const Operand& op, const Bounds& near) {
  if (op.fill != cl::pftEvenOdd || op.region.size() <= kPartedAbove) return std::nullopt;
  // Spikes bound no area, but would look like contours running along others.
  cl::Paths region;
  region.reserve(op.region.size());
  for (cl::Path p : op.region) {
    DropSpikes(p);
    if (!p.empty()) region.push_back(std::move(p));
  }
  std::optional<Nesting> nesting = NestingOf(region, true);
  if (!nesting) {
    // Contours crossing themselves (thin ones, on the grid) as the pieces of
    // their own even-odd area, which leaves the whole area as it was.
    cl::Paths resolved;
    for (cl::Path& p : region) {
      if (NestingOf(cl::Paths{p})) {
        resolved.push_back(std::move(p));
        continue;
      }
      cl::Clipper c;
      c.StrictlySimple(true);
      c.AddPath(p, cl::ptSubject, true);
      cl::Paths own;
      c.Execute(cl::ctUnion, own, cl::pftEvenOdd, cl::pftEvenOdd);
      for (cl::Path& q : own) resolved.push_back(std::move(q));
    }
    region = std::move(resolved);
    nesting = NestingOf(region, true);
    if (!nesting) return std::nullopt;
  }
  const std::size_t n = region.size();
  std::vector<std::vector<std::uint32_t>> holes(n);
  for (std::uint32_t i = 0; i < n; ++i)
    if (nesting->depth[i] % 2 == 1) holes[std::size_t(nesting->parent[i])].push_back(i);
  std::vector<Operand> parts;
  Operand part;
  part.fill = cl::pftEvenOdd;
  for (std::size_t i = 0; i < n; ++i) {
    if (nesting->depth[i] % 2 == 1) continue;
    Bounds b;
    b.Add(region[i]);
    if (!b.Meets(near)) continue;
    part.region.push_back(region[i]);
    for (std::uint32_t h : holes[i]) part.region.push_back(region[h]);
    if (part.region.size() >= kContoursPerPart) {
      parts.push_back(std::move(part));
      part = Operand{};
      part.fill = cl::pftEvenOdd;
    }
  }
  if (!part.region.empty()) parts.push_back(std::move(part));
  return parts;
}

// The subject's pieces in each part, clipping only the subject's contours
// that meet the part's box: the others wind nowhere there.
std::vector<Ring> IntersectInParts(const Operand& subject, const std::vector<Operand>& parts) {
  std::vector<Bounds> closedBox(subject.region.size()), openBox(subject.open.size());
  for (std::size_t i = 0; i < subject.region.size(); ++i) closedBox[i].Add(subject.region[i]);
  for (std::size_t i = 0; i < subject.open.size(); ++i) openBox[i].Add(subject.open[i]);
  std::vector<Piece> pieces;
  cl::Paths open;
  Operand near;
  near.fill = subject.fill;
  for (const Operand& part : parts) {
    Bounds box;
    for (const cl::Path& p : part.region) box.Add(p);
    near.region.clear();
    near.open.clear();
    for (std::size_t i = 0; i < subject.region.size(); ++i)
      if (closedBox[i].Meets(box)) near.region.push_back(subject.region[i]);
    for (std::size_t i = 0; i < subject.open.size(); ++i)
      if (openBox[i].Meets(box)) near.open.push_back(subject.open[i]);
    if (near.region.empty() && near.open.empty()) continue;
    ClipInto(near, part, cl::ctIntersection, pieces);
    ClipOpenInto(near.open, part, cl::ctIntersection, open);
  }
  std::vector<Ring> rings;
  EmitPieces(pieces, rings);
  EmitOpen(open, rings);
  return rings;
}

std::vector<std::uint8_t> PathOf(const Path& style, const std::vector<Ring>& rings) {
  return PathRecord(style.flags, style.colour, rings);
}

void CubicAt(const Pt& a, const Segment& s, double t, Pt& out) {
  const double u = 1.0 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  out.x = a.x * b0 + s.c1.x * b1 + s.c2.x * b2 + s.to.x * b3;
  out.y = a.y * b0 + s.c1.y * b1 + s.c2.y * b2 + s.to.y * b3;
}

}  // namespace

std::vector<Pt> Flatten(const Contour& c) {
  std::vector<Pt> out;
  out.reserve(c.segs.size() + 1);
  out.push_back(c.start);
  Pt from = c.start;
  for (const Segment& s : c.segs) {
    if (s.curve) {
      // The deviation of n equal pieces is at most 3/4 M / n^2, M the larger
      // second difference of the control polygon.
      const double m = std::max(std::hypot(from.x - 2 * s.c1.x + s.c2.x, from.y - 2 * s.c1.y + s.c2.y),
                                std::hypot(s.c1.x - 2 * s.c2.x + s.to.x, s.c1.y - 2 * s.c2.y + s.to.y));
      const double want = std::ceil(std::sqrt(0.75 * m / kFlatness));
      const int n = std::clamp(int(std::isfinite(want) ? std::min(want, double(kMaxPieces)) : 1.0), 1, kMaxPieces);
      for (int i = 1; i < n; ++i) {
        Pt p;
        CubicAt(from, s, double(i) / n, p);
        out.push_back(p);
      }
    }
    out.push_back(s.to);
    from = s.to;
  }
  if (c.closed && out.size() > 1) {
    const Pt& f = out.front();
    const Pt& l = out.back();
    if (f.x == l.x && f.y == l.y) out.pop_back();
  }
  return out;
}

std::vector<std::uint8_t> Weld(const Node& a, const Node& b, BoolOp op, Resolve resolve) {
  const Path* style = FirstPath(a);
  if (!style) return {};
  const Operand A = ToOperand(a, resolve);
  const Operand B = ToOperand(b, resolve);
  static constexpr cl::ClipType kTypes[] = {cl::ctUnion, cl::ctDifference, cl::ctIntersection, cl::ctXor};
  const cl::ClipType type = kTypes[int(op)];
  if (op == BoolOp::Intersection && resolve == Resolve::WhereNeeded) {
    Bounds near;
    for (const cl::Path& p : A.region) near.Add(p);
    for (const cl::Path& p : A.open) near.Add(p);
    if (const std::optional<std::vector<Operand>> parts = Parts(B, near))
      return PathOf(*style, IntersectInParts(A, *parts));
  }
  std::vector<Ring> rings = Clip(A, B, type);
  if (op == BoolOp::Intersection || op == BoolOp::Difference)
    ClipOpen(A.open, B, type, rings);
  else
    KeepOpen(A.open, rings);
  return PathOf(*style, rings);
}

std::vector<std::uint8_t> LineCut(const Node& a, double x1, double y1, double x2, double y2,
                                  Resolve resolve) {
  const Path* style = FirstPath(a);
  if (!style) return {};
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return {};
  if (std::fabs(x1) > kMaxCoord || std::fabs(y1) > kMaxCoord || std::fabs(x2) > kMaxCoord ||
      std::fabs(y2) > kMaxCoord)
    return {};
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = std::hypot(dx, dy);
  if (len == 0.0) return {};
  const Operand A = ToOperand(a, resolve);
  // Reach: beyond every point of the operand and of the line.
  double reach = 1.0 + len;
  auto widen = [&](const cl::Paths& ps) {
    for (const cl::Path& p : ps)
      for (const cl::IntPoint& q : p)
        reach = std::max(reach, std::hypot(double(q.X) / kGrid - x1, double(q.Y) / kGrid - y1) + 1.0);
  };
  widen(A.region);
  widen(A.open);
  const double ux = dx / len, uy = dy / len;
  const double nx = -uy, ny = ux;
  auto half = [&](double side) {
    const Pt p0{x1 - ux * reach, y1 - uy * reach};
    const Pt p1{x1 + ux * reach, y1 + uy * reach};
    const Pt p2{p1.x + side * nx * 2 * reach, p1.y + side * ny * 2 * reach};
    const Pt p3{p0.x + side * nx * 2 * reach, p0.y + side * ny * 2 * reach};
    cl::Path h{ToGrid(p0), ToGrid(p1), ToGrid(p2), ToGrid(p3)};
    if (!cl::Orientation(h)) cl::ReversePath(h);
    Operand o;
    o.region.push_back(std::move(h));
    return o;
  };
  std::vector<std::vector<std::uint8_t>> sides;
  for (double side : {1.0, -1.0}) {
    const Operand h = half(side);
    std::vector<Ring> rings = Clip(A, h, cl::ctIntersection);
    ClipOpen(A.open, h, cl::ctIntersection, rings);
    std::vector<std::uint8_t> rec = PathOf(*style, rings);
    if (rec.empty()) return {};
    sides.push_back(std::move(rec));
  }
  return GroupRecord(style->flags, sides);
}

std::vector<std::uint8_t> FigureCut(const Node& a, const Node& b, std::uint32_t mode) {
  const Path* style = FirstPath(a);
  if (!style) return {};
  const Operand B = ToOperand(b, Resolve::WhereNeeded);
  std::vector<const Path*> paths;
  CollectPaths(a, paths);
  std::vector<std::vector<std::uint8_t>> pieces;
  for (const Path* p : paths) {
    const Operand P = ToOperand(std::vector<const Path*>{p});
    if (mode != 0) {
      std::vector<Ring> inside = Clip(P, B, cl::ctIntersection);
      ClipOpen(P.open, B, cl::ctIntersection, inside);
      std::vector<std::uint8_t> rec = PathOf(*p, inside);
      if (!rec.empty()) pieces.push_back(std::move(rec));
    }
    std::vector<Ring> outside = Clip(P, B, cl::ctDifference);
    ClipOpen(P.open, B, cl::ctDifference, outside);
    std::vector<std::uint8_t> rec = PathOf(*p, outside);
    if (!rec.empty()) pieces.push_back(std::move(rec));
  }
  return GroupRecord(style->flags, pieces);
}

std::vector<std::uint8_t> SelfWeld(const Node& a) {
  const Path* style = FirstPath(a);
  if (!style) return {};
  std::vector<const Path*> paths;
  CollectPaths(a, paths);
  cl::Paths closed;
  for (const Path* p : paths)
    for (const Contour& c : p->contours) {
      if (!c.closed) continue;
      cl::Path g = ToGrid(Flatten(c));
      if (g.size() >= 3) closed.push_back(std::move(g));
    }
  cl::Clipper c;
  c.AddPaths(closed, cl::ptSubject, true);
  cl::PolyTree tree;
  c.Execute(cl::ctUnion, tree, cl::pftNonZero, cl::pftNonZero);
  std::vector<Ring> rings;
  EmitTree(tree, rings);
  return PathOf(*style, rings);
}

std::vector<std::uint8_t> Expand(const Node& a, double size, double limit, std::int32_t mode, bool asOne,
                                 Resolve resolve) {
  const Path* style = FirstPath(a);
  if (!style) return {};
  if (!std::isfinite(size) || std::fabs(size) > 1000.0) return {};
  cl::JoinType join = cl::jtSquare;
  cl::EndType end = cl::etOpenSquare;
  double miter = 2.0;
  if (mode == 0) {
    join = cl::jtMiter;
    end = cl::etOpenButt;
    const double s = std::sin(limit * M_PI / 180.0 / 2.0);
    if (std::isfinite(s) && s > 0.0) miter = std::clamp(1.0 / s, 2.0, 1000.0);
  } else if (mode == 2) {
    join = cl::jtRound;
    end = cl::etOpenRound;
  }
  auto offset = [&](const Operand& op) {
    cl::ClipperOffset co(miter, kFlatness * kGrid);
    co.AddPaths(op.region, join, cl::etClosedPolygon);
    co.AddPaths(op.open, join, end);
    cl::PolyTree tree;
    co.Execute(tree, size * kGrid);
    std::vector<Ring> rings;
    EmitTree(tree, rings);
    return PathOf(*style, rings);
  };
  std::vector<const Path*> paths;
  CollectPaths(a, paths);
  std::vector<std::vector<std::uint8_t>> pieces;
  if (asOne) {
    Operand all = ToOperand(paths, true, resolve);
    if (all.region.size() > 1) {
      cl::Clipper c;
      c.AddPaths(all.region, cl::ptSubject, true);
      cl::Paths merged;
      c.Execute(cl::ctUnion, merged, cl::pftNonZero, cl::pftNonZero);
      all.region = std::move(merged);
    }
    std::vector<std::uint8_t> rec = offset(all);
    if (!rec.empty()) pieces.push_back(std::move(rec));
  } else {
    for (const Path* p : paths) {
      std::vector<std::uint8_t> rec = offset(ToOperand(std::vector<const Path*>{p}, true, resolve));
      if (!rec.empty()) pieces.push_back(std::move(rec));
    }
  }
  return GroupRecord(style->flags, pieces);
}

}  // namespace flx
