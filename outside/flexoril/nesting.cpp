#include "outside/flexoril/nesting.h"

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <set>

namespace flx {
namespace {

namespace cl = ClipperLib;
using I128 = __int128;

// Sign of the turn a -> b -> c.
int Turn(const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c) {
  const I128 t = I128(b.X - a.X) * (c.Y - a.Y) - I128(b.Y - a.Y) * (c.X - a.X);
  return t > 0 ? 1 : t < 0 ? -1 : 0;
}

// c on the segment a-b, given the three are collinear.
bool Within(const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c) {
  return std::min(a.X, b.X) <= c.X && c.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= c.Y &&
         c.Y <= std::max(a.Y, b.Y);
}

// Whether the segments a-b and c-d have a point in common.
bool Meet(const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c, const cl::IntPoint& d) {
  const int t1 = Turn(a, b, c), t2 = Turn(a, b, d), t3 = Turn(c, d, a), t4 = Turn(c, d, b);
  if (t1 * t2 < 0 && t3 * t4 < 0) return true;
  return (t1 == 0 && Within(a, b, c)) || (t2 == 0 && Within(a, b, d)) || (t3 == 0 && Within(c, d, a)) ||
         (t4 == 0 && Within(c, d, b));
}

// Coordinates are within this of 0 (on the clipper's grid), which a
// millimetre range of a million holds.
constexpr cl::cInt kReach = cl::cInt(1) << 30;

// Points in the sweep's order: by y, then x. Taken so, no edge lies along
// the sweep line and every edge runs from a lower end to an upper one.
bool Lower(const cl::IntPoint& a, const cl::IntPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; }

struct Edge {
  cl::IntPoint lo, hi;  // in the sweep's order
  std::uint32_t contour;
  std::uint32_t index : 31;
  std::uint32_t up : 1;  // the contour runs from lo to hi
  cl::IntPoint a() const { return up ? lo : hi; }
  cl::IntPoint b() const { return up ? hi : lo; }
  bool Overlaps(const Edge& o) const {
    return lo.Y <= o.hi.Y && o.lo.Y <= hi.Y && std::min(lo.X, hi.X) <= std::max(o.lo.X, o.hi.X) &&
           std::min(o.lo.X, o.hi.X) <= std::max(lo.X, hi.X);
  }
};

// The far ends of a contour's two edges at its corner v, e one of them.
std::pair<cl::IntPoint, cl::IntPoint> FarEnds(const Edge& e, const cl::IntPoint& v, const cl::Paths& closed) {
  const cl::Path& c = closed[e.contour];
  const std::size_t n = c.size(), i = e.index;
  return v == c[i] ? std::pair{c[(i + 1) % n], c[(i + n - 1) % n]} : std::pair{c[i], c[(i + 2) % n]};
}

// Whether a contour with edges from v to b1 and b2 passes into the angle of
// the edges from v to a1 and a2 (or runs along one of them) there.
bool CrossesAt(const cl::IntPoint& v, const std::pair<cl::IntPoint, cl::IntPoint>& a,
               const std::pair<cl::IntPoint, cl::IntPoint>& b) {
  auto sameRay = [&](const cl::IntPoint& p, const cl::IntPoint& q) {
    return Turn(v, p, q) == 0 && I128(p.X - v.X) * (q.X - v.X) + I128(p.Y - v.Y) * (q.Y - v.Y) > 0;
  };
  for (const cl::IntPoint& w : {b.first, b.second})
    if (sameRay(w, a.first) || sameRay(w, a.second)) return true;
  // Strictly within the turn from a1 counter-clockwise to a2.
  auto within = [&](const cl::IntPoint& w) {
    const int t = Turn(v, a.first, a.second);
    if (t > 0) return Turn(v, a.first, w) > 0 && Turn(v, w, a.second) > 0;
    if (t < 0) return !(Turn(v, a.second, w) >= 0 && Turn(v, w, a.first) >= 0);
    return Turn(v, a.first, w) > 0;
  };
  return within(b.first) != within(b.second);
}

// Whether two edges of one contour of n edges are neighbours meeting only at
// their shared corner, or edges of any two contours do not meet; with
// `touches`, edges of two contours may also meet at a corner of both where
// neither contour passes into the other.
bool Apart(const Edge& e, const Edge& f, const cl::Paths& closed, bool touches) {
  if (!e.Overlaps(f)) return true;
  if (e.contour == f.contour) {
    const std::size_t n = closed[e.contour].size();
    const bool eFirst = (e.index + 1) % n == f.index;
    if (eFirst || (f.index + 1) % n == e.index) {
      // Neighbours share one corner; they meet elsewhere only when they run
      // along each other from it.
      const cl::IntPoint corner = eFirst ? f.a() : e.a();
      const cl::IntPoint p = eFirst ? e.a() : e.b();
      const cl::IntPoint q = eFirst ? f.b() : f.a();
      return !(Turn(corner, p, q) == 0 &&
               I128(p.X - corner.X) * (q.X - corner.X) + I128(p.Y - corner.Y) * (q.Y - corner.Y) > 0);
    }
  }
  if (!Meet(e.lo, e.hi, f.lo, f.hi)) return true;
  if (!touches || e.contour == f.contour) return false;
  const cl::IntPoint v = e.lo == f.lo || e.lo == f.hi ? e.lo : e.hi;
  if (!(v == f.lo || v == f.hi)) return false;
  // Meeting at v alone: neither far end lies on the other edge.
  const cl::IntPoint ef = v == e.lo ? e.hi : e.lo, ff = v == f.lo ? f.hi : f.lo;
  if ((Turn(e.lo, e.hi, ff) == 0 && Within(e.lo, e.hi, ff)) || (Turn(f.lo, f.hi, ef) == 0 && Within(f.lo, f.hi, ef)))
    return false;
  return !CrossesAt(v, FarEnds(e, v, closed), FarEnds(f, v, closed));
}

// Edges of a contour in a run that goes one way in the sweep's order, held
// in that order: the sweep line meets a chain at one edge at a time.
struct Chain {
  const Edge* first = nullptr;
  const Edge* last = nullptr;  // past the end
  const Edge* at = nullptr;    // where the sweep line is
  cl::IntPoint rightFrom{};    // since when the chain to its right is its neighbour

  const cl::IntPoint& Lo() const { return first->lo; }
  const cl::IntPoint& Hi() const { return (last - 1)->hi; }
  // The edge the sweep line meets at q (q not below the chain's start);
  // the sweep only moves on.
  const Edge& EdgeAt(const cl::IntPoint& q) {
    while (at + 1 < last && !Lower(q, at->hi)) ++at;
    return *at;
  }
  // The first edge not ending before q.
  const Edge* From(const cl::IntPoint& q) const {
    return std::partition_point(first, last, [&](const Edge& e) { return Lower(e.hi, q); });
  }
};

// The order across the sweep line of two chains it meets, neither crossing
// the other: judged where the later of them begins.
struct LeftOf {
  bool operator()(Chain* a, Chain* b) const {
    if (a == b) return false;
    const bool bLater = Lower(a->Lo(), b->Lo());
    Chain& early = bLater ? *a : *b;
    Chain& late = bLater ? *b : *a;
    const Edge& e = early.EdgeAt(late.Lo());
    const Edge& f = *late.first;
    int t = Turn(e.lo, e.hi, f.lo);
    if (t == 0) t = Turn(e.lo, e.hi, f.hi);
    // Along each other: they meet, which the check of neighbours tells.
    if (t == 0) return a < b;
    const bool lateLeft = t > 0;
    return bLater ? !lateLeft : lateLeft;
  }
};

// Whether two chains meet between the sweep positions from and to (and
// perhaps a little beyond: any meeting found is one).
bool ChainsApart(const Chain& l, const Chain& r, const cl::IntPoint& from, const cl::IntPoint& to,
                 const cl::Paths& closed, bool touches) {
  const Edge *i = l.From(from), *j = r.From(from);
  while (i < l.last && j < r.last) {
    const Edge& e = *i;
    const Edge& f = *j;
    if (Lower(to, e.lo) || Lower(to, f.lo)) break;
    if (!Apart(e, f, closed, touches)) return false;
    if (Lower(e.hi, f.hi))
      ++i;
    else
      ++j;
  }
  return true;
}

// Twice the signed area.
I128 Area2(const cl::Path& c) {
  I128 a = 0;
  for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) a += I128(c[j].X) * c[i].Y - I128(c[i].X) * c[j].Y;
  return a;
}

}  // namespace

std::optional<Nesting> NestingOf(const cl::Paths& closed, bool touches) {
  std::size_t total = 0;
  for (const cl::Path& c : closed) {
    if (c.size() < 3) return std::nullopt;
    total += c.size();
  }
  if (total == 0 || total >= UINT32_MAX / 2) return std::nullopt;
  std::vector<Edge> edges;
  edges.reserve(total);
  for (std::uint32_t k = 0; k < closed.size(); ++k) {
    const cl::Path& c = closed[k];
    for (std::uint32_t i = 0; i < c.size(); ++i) {
      const cl::IntPoint a = c[i], b = c[(i + 1) % c.size()];
      if (a == b || std::max(std::abs(a.X), std::abs(a.Y)) >= kReach) return std::nullopt;
      const bool up = Lower(a, b);
      edges.push_back({up ? a : b, up ? b : a, k, i, up});
    }
  }
  // Chains: runs of edges going one way, each a stretch of `runs`. A closed
  // contour has at least two.
  std::vector<Edge> runs;
  runs.reserve(total);
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  for (std::uint32_t k = 0, first = 0; k < closed.size(); first += std::uint32_t(closed[k].size()), ++k) {
    const std::uint32_t m = std::uint32_t(closed[k].size());
    const Edge* e = edges.data() + first;
    // Start at an edge whose way differs from the one before it.
    std::uint32_t s = 0;
    while (s < m && e[s].up == e[(s + m - 1) % m].up) ++s;
    if (s == m) return std::nullopt;
    for (std::uint32_t i = 0; i < m;) {
      const std::size_t begin = runs.size();
      const bool up = e[(s + i) % m].up;
      while (i < m && e[(s + i) % m].up == up) runs.push_back(e[(s + i++) % m]);
      if (!up) std::reverse(runs.begin() + std::ptrdiff_t(begin), runs.end());
      stretches.emplace_back(begin, runs.size());
    }
  }
  edges = {};
  std::vector<Chain> chains(stretches.size());
  for (std::size_t i = 0; i < chains.size(); ++i) {
    chains[i].first = chains[i].at = runs.data() + stretches[i].first;
    chains[i].last = runs.data() + stretches[i].second;
  }

  // Each chain begins at its lower end and ends at its upper one; at one
  // point, chains begin before others end, so that chains of two contours
  // meeting there are neighbours on the line for a moment.
  struct Event {
    std::uint64_t key;  // y, x, then ends after begins
    std::uint32_t chain;
  };
  auto key = [](const cl::IntPoint& p, bool ends) {
    return std::uint64_t(p.Y + kReach) << 33 | std::uint64_t(p.X + kReach) << 1 | std::uint64_t(ends);
  };
  std::vector<Event> events;
  events.reserve(2 * chains.size());
  for (std::uint32_t i = 0; i < chains.size(); ++i) {
    events.push_back({key(chains[i].Lo(), false), i});
    events.push_back({key(chains[i].Hi(), true), i});
  }
  std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.key < y.key; });

  // Two chains that meet are neighbours on the sweep line before the sweep
  // passes where they meet (the first such place, where the order above
  // still holds); each pair of neighbours is checked over the stretch they
  // are neighbours. A contour's lowest point begins it; the chain left of it
  // there belongs to the first contour met going left: the one around it,
  // left there, or one beside it, entered there, which lies around it too.
  const std::size_t n = closed.size();
  std::vector<bool> positive(n), begun(n, false);
  for (std::size_t k = 0; k < n; ++k) positive[k] = Area2(closed[k]) > 0;
  Nesting out;
  out.depth.assign(n, 0);
  out.parent.assign(n, -1);
  std::pmr::unsynchronized_pool_resource pool;
  using Line = std::pmr::set<Chain*, LeftOf>;
  Line line(&pool);
  std::vector<Line::iterator> where(chains.size());
  // The neighbours on either side of a place on the line; null at its ends.
  auto left = [&](Line::iterator at) { return at == line.begin() ? nullptr : *std::prev(at); };
  auto right = [&](Line::iterator at) { return at == line.end() ? nullptr : *at; };
  for (const Event& ev : events) {
    Chain& c = chains[ev.chain];
    if (ev.key & 1) {
      const cl::IntPoint to = c.Hi();
      const Line::iterator at = where[ev.chain];
      Chain* l = left(at);
      Chain* r = right(std::next(at));
      if (l && !ChainsApart(*l, c, l->rightFrom, to, closed, touches)) return std::nullopt;
      if (r && !ChainsApart(c, *r, c.rightFrom, to, closed, touches)) return std::nullopt;
      line.erase(at);
      if (l) l->rightFrom = to;
      continue;
    }
    const cl::IntPoint from = c.Lo();
    const Line::iterator next = line.lower_bound(&c);
    Chain* l = left(next);
    Chain* r = right(next);
    if (l && r && !ChainsApart(*l, *r, l->rightFrom, from, closed, touches)) return std::nullopt;
    const Line::iterator at = line.insert(next, &c);
    where[ev.chain] = at;
    if (l) l->rightFrom = from;
    c.rightFrom = from;
    const std::uint32_t k = c.first->contour;
    if (begun[k]) continue;
    // The contour's first chain (its second begins at the same point):
    // inside the contour of the chain to its left when that runs down there;
    // chains ending where it begins (touching it) are not there above.
    begun[k] = true;
    Line::iterator around = at;
    while (around != line.begin() && (*std::prev(around))->Hi() == from) --around;
    if (around == line.begin()) continue;
    const Edge& e = (*std::prev(around))->EdgeAt(from);
    const bool inside = positive[e.contour] != bool(e.up);
    out.parent[k] = inside ? std::int32_t(e.contour) : out.parent[e.contour];
    out.depth[k] = inside ? out.depth[e.contour] + 1 : out.depth[e.contour];
  }
  return out;
}

void DropSpikes(cl::Path& contour) {
  auto folds = [](const cl::IntPoint& a, const cl::IntPoint& b, const cl::IntPoint& c) {
    return a == b || b == c ||
           (Turn(a, b, c) == 0 && I128(b.X - a.X) * (c.X - b.X) + I128(b.Y - a.Y) * (c.Y - b.Y) <= 0);
  };
  cl::Path out;
  out.reserve(contour.size());
  for (const cl::IntPoint& q : contour) {
    out.push_back(q);
    while (out.size() >= 3 && folds(out[out.size() - 3], out[out.size() - 2], out.back())) out.erase(out.end() - 2);
    if (out.size() == 2 && out[0] == out[1]) out.pop_back();
  }
  // Where the end meets the start.
  for (bool changed = true; changed && out.size() >= 3;) {
    const std::size_t n = out.size();
    changed = true;
    if (folds(out[n - 2], out[n - 1], out[0]))
      out.pop_back();
    else if (folds(out[n - 1], out[0], out[1]))
      out.erase(out.begin());
    else
      changed = false;
  }
  if (out.size() < 3) out.clear();
  contour = std::move(out);
}

}  // namespace flx
