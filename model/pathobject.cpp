/*
 * Stores a path as a growable global-memory block of point records with a count and capacity,
 * builds it point by point, reshapes its contours, and sends it to display, cutting, carving and
 * record storage. Records are read only through Records locks, and only up to Used(count, block
 * size) and the first end record, so a count larger than the block never reads past it. Geometry
 * changes gather in matrix and bounds until ApplyTransform bakes the matrix into the records; the
 * structural, measuring and plotting methods call it first, while HitTest and MakeOutline
 * transform copies instead. Grow and Reserve keep the block two records beyond capacity, so a
 * point and a following end record always fit.
 */
#include "model/pathobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model/bezier.h"
#include "model/devices.h"
#include "model/geomutil.h"
#include "model/groupobject.h"
#include "model/palette.h"
#include "model/records.h"
#include "platform/bytes.h"
#include "platform/dc.h"

using plat::GlobalLockGuard;

namespace {

// Terminates a point list; copied in wherever a path is finished or an unfinished one is written
// out.
constexpr PathPoint kEndRecord{0.0f, 0.0f, PP_END};

using namespace pathrec;
using plat::GetU32;
using plat::PutU32;

CFPoint At(const PathPoint& p) { return CFPoint{p.x, p.y}; }

// Records a walk may read: those in use, within the block.
std::size_t Used(std::int32_t count, std::size_t blockRecords) {
  // Example: count 50 with a block of 40 records gives 40; count -1 gives 0, so a walk reads
  // nothing.
  return count <= 0 ? 0 : std::min<std::size_t>(std::size_t(count), blockRecords);
}

// Calls node(i, record, afterControl) for each node record the walk may read
// before the end record; afterControl: control points came just before it.
// The walk ends early where node returns false.
template <class NodeFn>
void WalkNodes(const Records& r, std::int32_t count, NodeFn&& node) {
  bool afterControl = false;
  // The walk stops at the first end record even when count claims more records.
  for (std::size_t i = 0, used = Used(count, r.n); i < used && r.p[i].flags != PP_END; ++i) {
    const PathPoint& rec = r.p[i];
    if (!IsPoint(rec.flags)) continue;
    // A point without PP_NODE is a control point; the flag carries to the next node so callers can
    // read the two records before it as the curve's controls.
    if (!(rec.flags & PP_NODE)) {
      afterControl = true;
      continue;
    }
    if (!node(i, rec, afterControl)) return;
    afterControl = false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

CPathObject::CPathObject() { kind = OBJ_PATH; }

CPathObject::~CPathObject() { FreePoints(); }

void CPathObject::FreePoints() {
  // Zeroing the handle lets the destructor and a later Grow see an empty path instead of a freed
  // block.
  if (points) plat::GlobalFree(points);
  points = 0;
}

std::size_t CPathObject::BlockRecords() const {
  // Measured from the block's real size rather than capacity, so the checks hold even when count
  // or capacity came from a damaged record.
  return points ? plat::GlobalSize(points) / kRec : 0;
}

// Makes room for a write at count and one more at count+1; returns false with capacity unchanged
// when the allocation fails.
bool CPathObject::Grow() {
  if (!points) {
    capacity = kFirstCapacity;
    count = 0;
    // The two spare records past capacity leave room for the end record AddPoint writes after an
    // inserted point.
    points = plat::GlobalAlloc(plat::GHND, std::size_t(capacity + 2) * kRec);
    return points != 0;
  }
  // A negative count is treated as empty, so the size arithmetic below never sees it.
  if (count < 0) count = 0;
  // Also grows a block smaller than the counts claim (a hostile record).
  if (count >= capacity || std::size_t(count) + 2 > BlockRecords()) {
    // Example: capacity 10 and count 10 give want 10 plus kGrowBy; a count above capacity grows
    // from the count instead.
    std::int32_t want = std::max(capacity, count) + kGrowBy;
    if (!plat::GlobalReAlloc(points, std::size_t(want + 2) * kRec, plat::GHND)) return false;
    capacity = want;
  }
  return true;
}

bool CPathObject::Reserve(std::size_t records) {
  if (!points) {
    if (!Grow()) return false;
  }
  if (records + 2 <= BlockRecords() && records <= std::size_t(std::max(capacity, 0))) return true;
  // Grows to at least kGrowBy past the current capacity, so repeated small requests do not
  // reallocate each time.
  std::size_t want = std::max<std::size_t>(records, std::size_t(std::max(capacity, 0)) + kGrowBy);
  if (!plat::GlobalReAlloc(points, (want + 2) * kRec, plat::GHND)) return false;
  capacity = std::int32_t(want);
  return true;
}

void CPathObject::Trim(std::size_t records) {
  // Sets the block to exactly records entries; the result is not checked, so callers keep their
  // counts either way.
  if (points) plat::GlobalReAlloc(points, records * kRec, plat::GHND);
}

void CPathObject::Widen(float x, float y) {
  bounds.left = std::min(bounds.left, x);
  bounds.right = std::max(bounds.right, x);
  bounds.top = std::min(bounds.top, y);
  bounds.bottom = std::max(bounds.bottom, y);
}

// Adds a record without touching bounds; used for end records and records that are not points. The
// returned count includes it.
int CPathObject::AppendPoint(const PathPoint& pt) {
  if (!Grow()) return count;
  {
    Records r(points);
    // Example: count 6 with records 4 and 5 both end records: k becomes 4, the point goes to 4, an
    // end record to 5, and count ends at 6.
    if (count > 0 && r.p[count - 1].flags == PP_END) {
      // Written over the first of the trailing end records; the path stays finished.
      std::int32_t k = count - 1;
      while (k > 0 && r.p[k - 1].flags == PP_END) --k;
      r.p[k] = pt;
      r.p[k + 1] = kEndRecord;
      count = k + 1;
    } else {
      r.p[count] = pt;
    }
  }
  ++count;
  // Finishing shrinks the block to count plus three records and sets capacity one above count,
  // keeping the two-record margin.
  if (pt.flags == PP_END) {
    Trim(std::size_t(count) + 3);
    capacity = count + 1;
  }
  return count;
}

// Adds a record and keeps bounds current; an end record is written at count as it is, while any
// other record replaces the trailing end records and puts one end record back after itself.
int CPathObject::AddPoint(const PathPoint& pt) {
  if (!Grow()) return count;
  std::int32_t at;
  {
    Records r(points);
    if (pt.flags == PP_END) {
      at = count;
      r.p[at] = pt;
    } else {
      bool dropped = false;
      // Example: count 5 with record 4 an end record: count drops to 4, the point goes to 4, an
      // end record to 5, and count ends at 6.
      while (count >= 1 && r.p[count - 1].flags == PP_END) {
        --count;
        dropped = true;
      }
      at = count;
      r.p[at] = pt;
      if (dropped) {
        r.p[at + 1] = kEndRecord;
        ++count;
      }
    }
    if (IsNode(pt.flags)) {
      // All-zero bounds are empty only while no node precedes: a path may
      // well start at the origin.
      bool empty = bounds.left == 0.0f && bounds.top == 0.0f && bounds.right == 0.0f &&
                   bounds.bottom == 0.0f;
      for (std::int32_t k = at - 1; empty && k >= 0; --k)
        if (IsNode(r.p[k].flags)) empty = false;
      if (empty) {
        bounds = CFRect(pt.x, pt.y, pt.x, pt.y);
      } else {
        Widen(pt.x, pt.y);
        // A node right after a control point ends a cubic curve whose start node and controls are
        // the three records before it.
        if (!(pt.flags & PP_START) && at >= 3 && IsControl(r.p[at - 1].flags)) {
          CBezierSegment seg{At(r.p[at - 3]), At(r.p[at - 2]), At(r.p[at - 1]), At(pt), {}};
          const CFPoint four[4] = {seg.P0, seg.P1, seg.P2, seg.P3};
          bool outside = false;
          for (const CFPoint& p : four)
            outside = outside ||
                      !PointInFRect(p.x, p.y, bounds.left, bounds.top, bounds.right, bounds.bottom);
          // A curve lies inside the hull of its four points, so it is sampled only when one of
          // them falls outside the bounds; samples from t 0.1 to about 0.9 in steps of 0.01 widen
          // them.
          if (outside) {
            for (float t = 0.1f; t < 0.9f; t += 0.01f) {
              CFPoint s;
              seg.PointAt(t, s);
              Widen(s.x, s.y);
            }
          }
        }
      }
    }
  }
  ++count;
  if (pt.flags == PP_END) {
    // Finishing shrinks the block to count plus two records with capacity equal to count, again
    // two records of margin.
    Trim(std::size_t(count) + 2);
    capacity = count;
  }
  return count;
}

int CPathObject::EndPoints() { return AppendPoint(kEndRecord); }

void CPathObject::AddRectangle(float x1, float y1, float x2, float y2) {
  AddPoint(x1, y1, 0x11);
  AddPoint(x2, y1, 0x01);
  AddPoint(x2, y2, 0x01);
  AddPoint(x1, y2, 0x01);
  // The fifth point repeats the first, with the flags CloseLastContour gives the closing node it
  // inserts.
  AddPoint(x1, y1, 0x41);
}

void CPathObject::AddLine(float x1, float y1, float x2, float y2) {
  AddPoint(x1, y1, 0x11);
  AddPoint(x2, y2, 0x21);
}

// ---------------------------------------------------------------------------
// Structure.

void CPathObject::ApplyTransform() {
  // Bakes the matrix into every point record before the end record, then resets it; bounds are
  // left as they are.
  if (!points || matrix.IsIdentity()) return;
  {
    Records r(points);
    for (std::size_t i = 0, used = Used(count, r.n); i < used && r.p[i].flags != PP_END; ++i)
      if (IsPoint(r.p[i].flags)) matrix.TransformPathPoint(r.p[i]);
  }
  matrix.SetIdentity();
}

void CPathObject::AppendPath(CPathObject& other) {
  if (&other == this || !other.points || other.count <= 0) return;
  // Both matrices are baked first so the two record lists share one coordinate space.
  ApplyTransform();
  other.ApplyTransform();
  // An empty path takes a duplicate of the other's block along with its counters, color and
  // bounds.
  if (!points) {
    points = plat::GlobalDuplicate(other.points);
    if (!points) return;
    capacity = other.capacity;
    count = other.count;
    color = other.color;
    bounds = other.bounds;
    return;
  }
  // The other's records up to its first end record; one is added when it has none.
  std::size_t m;
  bool otherEnded;
  {
    Records o(other.points);
    std::size_t used = Used(other.count, o.n);
    std::size_t e = 0;
    while (e < o.n && o.p[e].flags != PP_END) ++e;
    // The search for the other's end record covers its whole block, not only its used records.
    otherEnded = e < o.n;
    // Example: an end record at 6 gives m 7; five used records and no end record give m 6, the
    // last slot filled later with an end record.
    m = otherEnded ? e + 1 : used + 1;
  }
  // Where this path's end record is; a path still being built keeps all its records.
  std::size_t n;
  {
    Records r(points);
    std::size_t used = Used(count, r.n);
    std::size_t k = used;
    while (k > 0 && r.p[k - 1].flags != PP_END) --k;
    // The other's records go over the first of the trailing end records.
    while (k > 1 && r.p[k - 2].flags == PP_END) --k;
    // Example: 8 used records with end records at 5 and 6 gives n 5; records 5 to 7 are cleared
    // and the other's records start at 5.
    n = k > 0 ? k - 1 : used;
    for (std::size_t z = n; z < used; ++z) r.p[z] = PathPoint{0.0f, 0.0f, 0};
  }
  bounds = CFRect(std::min(bounds.left, other.bounds.left), std::min(bounds.top, other.bounds.top),
                  std::max(bounds.right, other.bounds.right),
                  std::max(bounds.bottom, other.bounds.bottom));
  const std::size_t total = n + m;
  // Two spare records follow total, matching the margin Grow keeps.
  if (!plat::GlobalReAlloc(points, (total + 2) * kRec, plat::GHND)) return;
  {
    Records r(points);
    Records o(other.points);
    std::size_t copy = otherEnded ? m : m - 1;
    std::memcpy(r.p + n, o.p, copy * kRec);
    if (!otherEnded) r.p[total - 1] = kEndRecord;
  }
  // count and capacity both cover the end record.
  count = std::int32_t(total);
  capacity = count;
}

void CPathObject::SplitContours(CGroupObject& group) {
  std::vector<std::unique_ptr<CPathObject>> parts;
  SplitContours(parts);
  // Each contour becomes a child of the group, in path order.
  for (auto& part : parts) group.AddChild(std::move(part));
}

// Walks the baked records and starts a new path, with this path's color and flags, at each start
// node; a record that ends a contour finishes the open path with an end record and moves it to
// out.
void CPathObject::SplitContours(std::vector<std::unique_ptr<CPathObject>>& out) {
  if (!points) return;
  ApplyTransform();
  std::unique_ptr<CPathObject> open;
  auto start = [&]() {
    auto p = std::make_unique<CPathObject>();
    p->color = color;
    p->flags = flags;
    return p;
  };
  Records r(points);
  for (std::size_t i = 0, used = Used(count, r.n); i < used && r.p[i].flags != PP_END; ++i) {
    const PathPoint& rec = r.p[i];
    if (IsPoint(rec.flags) && (rec.flags & PP_START)) {
      if (open) {
        // A start node while a path is open finishes the open one first.
        open->AddPoint(kEndRecord);
        out.push_back(std::move(open));
      }
      open = start();
      open->AddPoint(rec);
      // A start node that also ends its contour yields a path of that single node.
      if (EndsContour(rec.flags)) {
        open->AppendPoint(kEndRecord);
        out.push_back(std::move(open));
      }
    } else if (EndsContour(rec.flags)) {
      if (open) {
        open->AddPoint(rec);
        open->AppendPoint(kEndRecord);
        out.push_back(std::move(open));
      }
    } else if (open) {
      open->AddPoint(rec);
    }
  }
}

// Closes the last contour: its last node becomes the closing end when it sits on the contour's
// start node, or else a closing node at the start's position is inserted after it. Either way
// count ends at the closing node, so any end record lies past count.
void CPathObject::CloseLastContour() {
  if (!points || count <= 0) return;
  std::size_t last;
  std::size_t used;
  PathPoint start{};
  {
    Records r(points);
    used = Used(count, r.n);
    if (used == 0) return;
    std::size_t i = used - 1;
    while (i >= 1 && !IsPoint(r.p[i].flags)) --i;
    // When no point record is found after record 0, count is cut to 1.
    if (i < 1) {
      count = std::int32_t(i + 1);
      return;
    }
    last = i;
    std::size_t s = last + 1;
    bool found = false;
    // Searches back from the last node, inclusive, for the nearest start node.
    while (s-- > 0) {
      if (IsPoint(r.p[s].flags) && (r.p[s].flags & PP_START)) {
        found = true;
        break;
      }
    }
    if (!found) {
      count = std::int32_t(last + 1);
      return;
    }
    start = r.p[s];
    // Matching coordinates need no new node: the last node itself becomes the closing one.
    if (r.p[last].x == start.x && r.p[last].y == start.y) {
      r.p[last].flags = std::uint8_t((r.p[last].flags & 0x97) | PP_CLOSEEND);
      count = std::int32_t(last + 1);
      return;
    }
  }
  // The records after the last node (the end record, and any moved earlier)
  // move one place on; room is made first.
  std::size_t tail;
  {
    Records r(points);
    // Example: last 4 and an end record at 5 of 6 used gives tail 6; record 5 moves to 6, the
    // closing node goes to 5 and count becomes 6.
    tail = last + 1;
    while (tail < used && r.p[tail].flags != PP_END) ++tail;
    if (tail < r.n && r.p[tail].flags == PP_END) ++tail;
  }
  // Reserve can reallocate the block, so no lock is held across it and r is taken afresh
  // afterwards.
  if (!Reserve(tail + 1)) return;
  Records r(points);
  std::memmove(r.p + last + 2, r.p + last + 1, (tail - (last + 1)) * kRec);
  r.p[last + 1] = PathPoint{start.x, start.y, 0x41};
  count = std::int32_t(last + 2);
}

// Marks the last point record after record 0 as an open end and drops the records after it from
// count; without such a record nothing changes.
void CPathObject::EndLastContourOpen() {
  if (!points) return;
  Records r(points);
  std::size_t used = Used(count, r.n);
  for (std::size_t i = used; i-- > 1;) {
    if (IsPoint(r.p[i].flags)) {
      r.p[i].flags = std::uint8_t((r.p[i].flags & 0x9F) | PP_OPENEND);
      count = std::int32_t(i + 1);
      return;
    }
  }
}

// Drops trailing non-point records and clears the last point's bits outside 0x9F so more points
// can follow; returns its bits under 0x70, or PP_OPENEND when only record 0 or nothing remains.
int CPathObject::ReopenLastContour() {
  if (!points || count <= 0) return PP_OPENEND;
  Records r(points);
  std::size_t used = Used(count, r.n);
  if (used == 0) return PP_OPENEND;
  std::size_t i = used - 1;
  // Dropped records are zeroed, not just left beyond count.
  while (i > 0 && !IsPoint(r.p[i].flags)) {
    r.p[i] = PathPoint{0.0f, 0.0f, 0};
    --i;
  }
  count = std::int32_t(i + 1);
  if (i == 0) return PP_OPENEND;
  int kind = r.p[i].flags & 0x70;
  r.p[i].flags &= 0x9F;
  return kind;
}

// Zeroes trailing end records and shrinks count to the last other record; record 0 is kept even
// when it is an end record.
void CPathObject::RemoveEndRecords() {
  if (!points || count <= 0) return;
  Records r(points);
  std::size_t used = Used(count, r.n);
  if (used == 0) return;
  std::size_t i = used - 1;
  while (i > 0 && r.p[i].flags == PP_END) {
    r.p[i] = PathPoint{0.0f, 0.0f, 0};
    --i;
  }
  count = std::int32_t(i + 1);
}

// Builds a new path with every contour running the other way: special records before each run of
// points are copied as they are, then the run is emitted backwards.
std::unique_ptr<CPathObject> CPathObject::MakeReversed() {
  if (!points) return nullptr;
  ApplyTransform();
  auto out = std::make_unique<CPathObject>();
  Records r(points);
  const std::size_t used = Used(count, r.n);
  std::vector<std::uint8_t> newFlags;
  std::size_t pos = 0;
  for (;;) {
    // Records with flags at or above PP_SPECIAL, other than the end record, pass through unchanged
    // via AppendPoint.
    while (pos < used && r.p[pos].flags >= PP_SPECIAL && r.p[pos].flags != PP_END)
      out->AppendPoint(r.p[pos++]);
    const std::size_t first = pos;
    while (pos < used && IsPoint(r.p[pos].flags)) ++pos;
    // Stops at the first record that is neither special nor a point, such as the end record.
    if (pos == first) break;
    // Within the run every contour is reversed on its own: its end node
    // starts it, its start node takes the end's flags.
    newFlags.resize(pos - first);
    for (std::size_t i = 0; i < newFlags.size(); ++i) newFlags[i] = r.p[first + i].flags;
    std::size_t s = first;
    while (s < pos) {
      std::size_t e = s;
      while (e + 1 < pos && !EndsContour(r.p[e].flags) && !(r.p[e + 1].flags & PP_START)) ++e;
      // Example: start node, two controls, closing node, emitted backwards: the closing node takes
      // 0x11, the flags AddLine gives its first point, the controls swap order, and the old start
      // takes the closing flags without PP_SELECTED. A contour that never ended gets 0x21,
      // AddLine's last-point flags, at its old start. Single-record contours keep their flags.
      if (e > s) {
        std::uint8_t endFlags = r.p[e].flags;
        newFlags[e - first] = 0x11;
        newFlags[s - first] =
            EndsContour(endFlags) ? std::uint8_t(endFlags & ~PP_SELECTED) : std::uint8_t(0x21);
      }
      s = e + 1;
    }
    for (std::size_t k = pos; k-- > first;) {
      PathPoint p = r.p[k];
      p.flags = newFlags[k - first];
      out->AddPoint(p);
    }
  }
  // EndPoints also shrinks the new path's block to fit.
  out->EndPoints();
  return out;
}

// Sums the first contour's length, straight segments by distance and curves through BezierLength
// with 20 steps; closed is set when a node carries PP_CLOSEEND.
float CPathObject::GetFirstContourLength(plat::BOOL* closed) {
  if (closed) *closed = 0;
  const std::uint16_t oldSteps = BezierBasisTable.n;
  // The shared basis table is switched to 20 steps for the measurement and restored afterwards, so
  // other users keep their step count.
  if (oldSteps != 20) FillBezierBasis(20);
  ApplyTransform();
  float length = 0.0f;
  if (points) {
    Records r(points);
    bool started = false;
    CFPoint cur{};
    WalkNodes(r, count, [&](std::size_t i, const PathPoint& rec, bool afterControl) {
      if (rec.flags & PP_START) {
        // A second start node ends the walk, so only the first contour counts.
        if (started) return false;
        started = true;
      } else if (afterControl && i >= 2) {
        CBezierSegment seg{cur, At(r.p[i - 2]), At(r.p[i - 1]), At(rec), {}};
        length += BezierLength(seg, 20);
      } else {
        length += PointDistance(cur.x, cur.y, rec.x, rec.y);
      }
      if ((rec.flags & PP_CLOSEEND) && closed) *closed = 1;
      cur = At(rec);
      return true;
    });
  }
  if (oldSteps != 20) FillBezierBasis(oldSteps);
  return length;
}

// ---------------------------------------------------------------------------
// Devices.

void CPathObject::PlotToCutter(CCutterDevice& device) {
  // Sends each contour to the cutter as moves, lines and curves, ending a polyline at each open or
  // closing end; closed contours are overcut first.
  if (!points) return;
  ApplyTransform();
  Records r(points);
  int start = 0;
  WalkNodes(r, count, [&](std::size_t i, const PathPoint& rec, bool afterControl) {
    if (rec.flags & PP_START) {
      // Half-cut mode restarts the dash pattern at each contour, beginning with a full solid run.
      if (device.halfCut) {
        device.dashSolid = 1;
        device.dashLeft = device.solidLength;
        device.HalfCutMoveTo(rec.x, rec.y);
      } else {
        device.MoveTo(rec.x, rec.y);
      }
      start = int(i);
    } else if (afterControl && i >= 3) {
      // The curve's start is taken as the record three before this node.
      device.CurveTo(At(r.p[i - 3]), At(r.p[i - 2]), At(r.p[i - 1]), At(rec), 1);
    } else if (device.halfCut) {
      device.HalfCutLineTo(rec.x, rec.y);
    } else {
      device.LineTo(rec.x, rec.y);
    }
    if (rec.flags & PP_CLOSEEND) {
      // OverCut gets all readable records and the index of this contour's start node.
      device.OverCut(r.p, Used(count, r.n), start);
      device.EndPolyline();
    } else if (rec.flags & PP_OPENEND) {
      device.EndPolyline();
    }
    return true;
  });
}

void CPathObject::PlotToCarver(CCarveDevice& device) {
  // Sends each contour to the carver as moves and polyline points, ending a polyline at each
  // contour end.
  if (!points) return;
  ApplyTransform();
  Records r(points);
  WalkNodes(r, count, [&](std::size_t i, const PathPoint& rec, bool afterControl) {
    if (rec.flags & PP_START) {
      device.MoveTo(rec.x, rec.y);
    } else if (afterControl && i >= 3) {
      CBezierSegment seg{At(r.p[i - 3]), At(r.p[i - 2]), At(r.p[i - 1]), At(rec), {}};
      // Curves are flattened to text for PolylineToList; an empty result sends nothing for that
      // segment.
      std::string text = FlattenBezierToText(seg);
      if (!text.empty()) device.PolylineToList(text);
    } else {
      device.PolylineTo(rec.x, rec.y);
    }
    if (EndsContour(rec.flags)) device.EndPolyline();
    return true;
  });
}

// ---------------------------------------------------------------------------
// Overridden slots.

int CPathObject::HitTest(CViewServices* view, float x, float y) {
  // Returns 1 when (x, y) lies within three pixels of the outline, converted to document units
  // through the view's units per pixel.
  if (!points || !view) return 0;
  const float u = float(view->GetUnitsPerPixel());
  // Example: 0.5 units per pixel gives tol 1.5.
  const float tol = 3.0f * u;
  // A flat path is hit along its line, not beyond its ends.
  if (bounds.left == bounds.right)
    return std::fabs(x - bounds.left) < tol && y >= bounds.top - tol && y <= bounds.bottom + tol;
  if (bounds.top == bounds.bottom)
    return std::fabs(y - bounds.top) < tol && x >= bounds.left - tol && x <= bounds.right + tol;
  // Outside the bounds grown by one pixel the path is not hit, and the walk is skipped.
  if (!(x >= bounds.left - u && x <= bounds.right + u && y >= bounds.top - u &&
        y <= bounds.bottom + u))
    return 0;
  // Points are transformed on the fly, so hit testing leaves the records and matrix as they are.
  const bool transform = !matrix.IsIdentity();
  auto pt = [&](const PathPoint& p) {
    CFPoint c = At(p);
    if (transform) matrix.TransformPoint(c);
    return c;
  };
  Records r(points);
  CFPoint cur{};
  bool hit = false;
  WalkNodes(r, count, [&](std::size_t i, const PathPoint& rec, bool afterControl) {
    const CFPoint node = pt(rec);
    float param = -1.0f;
    CFPoint probe{x, y};
    if (rec.flags & PP_START) {
      // only sets the current point
    } else if (afterControl && i >= 2) {
      CBezierSegment seg{cur, pt(r.p[i - 2]), pt(r.p[i - 1]), node, {}};
      param = seg.HitTest(probe, tol);
    } else {
      param = ::HitTestSegment(cur.x, cur.y, node.x, node.y, probe, tol);
    }
    // A non-negative parameter means the probe lies on the segment; returning false then stops the
    // walk at the first hit.
    hit = param >= 0.0f;
    cur = node;
    return !hit;
  });
  return hit ? 1 : 0;
}

void CPathObject::Offset(float dx, float dy) {
  CGraphObject::Offset(dx, dy);
  // The move goes into the matrix's translation terms; records stay unchanged until
  // ApplyTransform.
  matrix.m20 += dx;
  matrix.m21 += dy;
}

void CPathObject::SetRect(float left, float top, float right, float bottom) {
  CGraphObject::ScaleToRect(left, top, right, bottom);
  CGraphObject::SetRect(left, top, right, bottom);
}

void CPathObject::Transform(const CMatrix3& m) {
  // The matrix gathers the change and bounds move at once, so bounds stay current without touching
  // records.
  matrix.Multiply(m);
  m.TransformRectBounds(bounds);
}

// Returns a new point list, owned by the caller, holding the records up to the end record with the
// matrix applied and this path's bounds; a given m is then applied to the list and baked in.
CPathPointList* CPathObject::MakeOutline(const CMatrix3* m, int) {
  if (!points) return nullptr;
  auto list = std::make_unique<CPathPointList>();
  {
    Records r(points);
    const bool transform = !matrix.IsIdentity();
    const std::size_t used = Used(count, r.n);
    std::size_t n = 0;
    while (n < used && r.p[n].flags != PP_END) ++n;
    // The records, the end record and two spare records in one block, as
    // appending them one by one leaves it.
    const plat::HGLOBAL block = n < std::size_t(INT32_MAX - 3) ? plat::GlobalAlloc(plat::GHND, (n + 3) * kRec) : 0;
    // When the block cannot be made or locked, the list is built record by record instead,
    // non-point records through AppendPoint and points through AddPoint.
    if (plat::GlobalLockGuard out{block}) {
      auto* q = out.as<PathPoint>();
      for (std::size_t i = 0; i < n; ++i) {
        q[i] = r.p[i];
        if (transform && IsPoint(q[i].flags)) matrix.TransformPathPoint(q[i]);
      }
      q[n] = PathPoint{0.0f, 0.0f, PP_END};
      list->points = block;
      // count and capacity cover the end record, leaving the two spare records past capacity.
      list->count = list->capacity = std::int32_t(n + 1);
    } else {
      if (block) plat::GlobalFree(block);
      for (std::size_t i = 0; i < n; ++i) {
        PathPoint p = r.p[i];
        if (!IsPoint(p.flags)) {
          list->AppendPoint(p);
          continue;
        }
        if (transform) matrix.TransformPathPoint(p);
        list->AddPoint(p);
      }
      list->EndPoints();
    }
  }
  list->bounds = bounds;
  list->hasBounds = true;
  if (m) {
    list->Transform(m);
    list->ApplyTransform();
  }
  return list.release();
}

// Serializes the path into a new global block passed back through out and owned by the caller;
// returns the record length, or 0 with out cleared when there is no output, no points, fewer than
// three records, or a length too large.
std::uint32_t CPathObject::WriteRecord(plat::HGLOBAL* out) {
  if (out) *out = 0;
  if (!out || !points) return 0;
  Records r(points);
  const std::size_t used = Used(count, r.n);
  std::size_t k = used;
  while (k > 0 && r.p[k - 1].flags != PP_END) --k;
  // A path still being built is written with an end record of its own.
  const bool terminated = k > 0;
  // Records after the last end record are left out; an unfinished path gets one end record
  // appended, counted in n.
  const std::size_t n = terminated ? k : used + 1;
  if (n < 3) return 0;
  // Example: n 4 gives length 105, with the two trailer bytes at 104 and 105.
  const std::uint64_t length = 69 + 9 * std::uint64_t(n);
  if (length >= std::numeric_limits<std::uint32_t>::max() - kRecordExtra) return 0;
  const std::size_t size = std::max<std::size_t>(r.guard.size(), n * kRec) + kRecordExtra;
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, size);
  if (!h) return 0;
  {
    GlobalLockGuard g(h);
    std::uint8_t* b = g.bytes();
    // Layout: type byte, length at 1, object kind at 5, flags at 6 and 7 low byte first, bounds at
    // 8, matrix at 24, color at 60, record count at 64, records from 68; LoadFromParts reads the
    // same offsets.
    b[0] = REC_PATH;
    PutU32(b + 1, std::uint32_t(length));
    b[5] = OBJ_PATH;
    b[6] = std::uint8_t(flags);
    b[7] = std::uint8_t(flags >> 8);
    std::memcpy(b + 8, &bounds, sizeof(CFRect));
    std::memcpy(b + 24, &matrix, sizeof(CMatrix3));
    PutU32(b + 60, color);
    PutU32(b + 64, std::uint32_t(n));
    if (terminated) {
      std::memcpy(b + 68, r.p, n * kRec);
    } else {
      std::memcpy(b + 68, r.p, used * kRec);
      std::memcpy(b + 68 + used * kRec, &kEndRecord, kRec);
    }
    b[68 + 9 * n] = REC_END_BYTE;
    b[69 + 9 * n] = REC_AFTER_BYTE;
  }
  *out = h;
  return std::uint32_t(length);
}

// Copies fields and the record block but keeps the matrix unbaked; returns null when the block
// cannot be duplicated.
std::unique_ptr<CPathObject> CPathObject::ClonePath() const {
  auto copy = std::make_unique<CPathObject>();
  copy->flags = flags;
  copy->bounds = bounds;
  copy->matrix = matrix;
  copy->color = color;
  if (points) {
    copy->points = plat::GlobalDuplicate(points);
    if (!copy->points) return nullptr;
    copy->capacity = capacity;
    copy->count = count;
  }
  return copy;
}

std::unique_ptr<CGraphObject> CPathObject::Clone() { return ClonePath(); }

std::unique_ptr<CGraphObject> CPathObject::ConvertToPath(int colorFilter) {
  // -1 accepts any color; otherwise only a path of exactly that color is converted.
  if (colorFilter != -1 && std::uint32_t(colorFilter) != color) return nullptr;
  auto copy = ClonePath();
  // Only the copy's matrix is baked; this path keeps its own.
  if (copy) copy->ApplyTransform();
  return copy;
}

void CPathObject::SetColorIndex(CViewServices* view, std::uint32_t c, int redraw) {
  // Setting the current color changes and redraws nothing.
  if (c == color) return;
  color = c;
  if (redraw && view) InvalidateObjectRect(view, true);
}

std::unique_ptr<CGraphObject> CPathObject::MakeTransformedCopy(std::uint32_t, const CFRect&) {
  // Paths return no copy through this slot.
  return nullptr;
}

void CPathObject::AddColorToList(CListBoxServices* list) {
  if (!list) return;
  // Colors are listed by their decimal number, each only once.
  const std::string text = std::to_string(color);
  if (list->FindStringExact(text) < 0) list->AddString(text);
}

void CPathObject::DrawOutline(plat::DC* dc, const CMatrix3* m, const CFRect*) {
  if (!dc) return;
  // The temporary outline carries both matrices and is freed after drawing.
  std::unique_ptr<CPathPointList> list(MakeOutline(m, 0));
  if (list) list->DrawOutlineInColor(dc, color);
}

void CPathObject::DrawFilled(plat::DC* dc, const CMatrix3* m, const CFRect*) {
  if (!dc) return;
  std::unique_ptr<CPathPointList> list(MakeOutline(m, 0));
  if (list) list->DrawFilledInColor(dc, color);
}

void CPathObject::Print(plat::DC* dc, const CMatrix3* m, const PrintSettings*) {
  // OBJF_FILLED picks filled drawing; print settings are not consulted.
  if (flags & OBJF_FILLED)
    DrawFilled(dc, m, nullptr);
  else
    DrawOutline(dc, m, nullptr);
}

// ---------------------------------------------------------------------------
// Records.

namespace {
// A path record's fixed part, its point count last.
constexpr std::size_t kHead = 68;
}  // namespace

std::unique_ptr<CPathObject> CPathObject::LoadFromRecord(const std::uint8_t* rec,
                                                         std::size_t size) {
  // Rejects a buffer too short for the header, of another type, or whose stored length exceeds it,
  // so each read LoadFromParts makes through the reader stays inside the buffer.
  if (!rec || size < kHead || rec[0] != REC_PATH) return nullptr;
  const std::uint32_t length = GetU32(rec + 1);
  if (length > size) return nullptr;
  return LoadFromParts(length, [rec](std::size_t from, void* dest, std::size_t bytes) {
    std::memcpy(dest, rec + from, bytes);
    return true;
  });
}

std::unique_ptr<CPathObject> CPathObject::LoadFromParts(std::uint32_t length, const RecordPart& part) {
  std::uint8_t rec[kHead];
  // The length passed in must equal the one stored at byte 1.
  if (length < kHead || !part(0, rec, kHead) || rec[0] != REC_PATH || GetU32(rec + 1) != length) return nullptr;
  const std::uint32_t n = GetU32(rec + 64);
  // Checked in 64 bits so a huge count cannot wrap; example: n 4 needs a length of at least 105.
  if (69 + 9 * std::uint64_t(n) > length) return nullptr;
  std::uint8_t last = 0;
  // Reads only the last record's byte at offset 8, compared with PP_END as its flags, to learn
  // whether the stored list is finished.
  if (n > 0 && !part(kHead + std::size_t(n - 1) * kRec + 8, &last, 1)) return nullptr;
  const bool ended = n > 0 && last == PP_END;
  // Example: n 5 not ended gives 6 records, the sixth a new end record.
  const std::size_t records = ended ? n : std::size_t(n) + 1;

  auto path = std::make_unique<CPathObject>();
  // Written whole: the records, the end record, the two spare ones cleared.
  path->points = plat::GlobalAlloc(plat::GMEM_MOVEABLE, (records + 2) * kRec);
  if (!path->points) return nullptr;
  {
    Records r(path->points);
    // A failed read returns null, and the path's destructor frees the block.
    if (n > 0 && !part(kHead, r.p, std::size_t(n) * kRec)) return nullptr;
    if (!ended) r.p[n] = kEndRecord;
    std::memset(r.p + records, 0, 2 * kRec);
  }
  path->flags = std::uint16_t(rec[6] | (rec[7] << 8));
  std::memcpy(&path->bounds, rec + 8, sizeof(CFRect));
  std::memcpy(&path->matrix, rec + 24, sizeof(CMatrix3));
  path->color = GetU32(rec + 60);
  // count and capacity both cover the end record, with two cleared records beyond.
  path->count = std::int32_t(records);
  path->capacity = path->count;
  return path;
}

std::unique_ptr<CGraphObject> CPathObject::ReadRecord(const std::uint8_t* record,
                                                      std::uint32_t length) {
  return LoadFromRecord(record, length);
}

std::unique_ptr<CPathObject> ClipPathObject(CPathObject& path, float left, float top, float right,
                                            float bottom) {
  // Clipping is handed to the output services; without them there is no result.
  COutputServices* s = GetOutputServices();
  if (!s) return nullptr;
  return s->ClipPathObject(path, left, top, right, bottom);
}
