// The point list: its block of records, the builder, the list's own
// operations and path records.
#include "model/pathpoints.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/pathbounds.h"
#include "platform/bytes.h"

using plat::GlobalLockGuard;

namespace {

using namespace pathrec;
using namespace pathbounds;
using plat::GetU32;
using plat::PutU32;

}  // namespace

// The destructor releases the block through FreePoints, so a block handed out by DetachPoints is
// never freed here.
CPathPointList::~CPathPointList() { FreePoints(); }

// Only the handle is cleared; count and capacity keep their values, so a caller that keeps the
// list must reset them, as Flush's take does.
void CPathPointList::FreePoints() {
  if (points) plat::GlobalFree(points);
  points = 0;
}

// The caller becomes the owner of the returned block. Count and capacity are zeroed so the list
// reads as empty and its destructor frees nothing.
plat::HGLOBAL CPathPointList::DetachPoints() {
  plat::HGLOBAL h = points;
  points = 0;
  capacity = 0;
  count = 0;
  return h;
}

// Derived from the block's allocated size rather than from capacity, so it stays correct when a
// reallocation gave a different size than the counts suggest.
std::size_t CPathPointList::BlockRecords() const {
  return points ? plat::GlobalSize(points) / kRec : 0;
}

// The first call allocates kFirstCapacity plus two spare records and resets count to 0, even if
// count was positive. Later calls add kGrowBy to the larger of capacity and count. For example,
// count 100 with capacity 100 gives want 150 and a block of 152 records. On a failed reallocation,
// capacity is left as it was.
bool CPathPointList::Grow() {
  if (!points) {
    capacity = kFirstCapacity;
    count = 0;
    points = plat::GlobalAlloc(plat::GHND, std::size_t(capacity + 2) * kRec);
    return points != 0;
  }
  // Also grows a block that is smaller than the counts claim.
  if (count >= capacity || std::size_t(count) >= BlockRecords()) {
    std::int32_t want = std::max(capacity, count) + kGrowBy;
    if (!plat::GlobalReAlloc(points, std::size_t(want + 2) * kRec, plat::GHND)) return false;
    capacity = want;
  }
  return true;
}

// When Grow fails, the point is not stored and the unchanged count is returned. Callers can detect
// this because the count did not rise. Writing the end record shrinks the block to count + 2
// records and sets capacity to count, so the next append grows the block again.
int CPathPointList::AppendPoint(const PathPoint& pt) {
  if (count < 0) count = 0;
  if (!Grow()) return count;
  {
    Records r(points);
    r.p[count] = pt;
  }
  ++count;
  if (pt.flags == PP_END) {
    plat::GlobalReAlloc(points, std::size_t(count + 2) * kRec, plat::GHND);
    capacity = count;
  }
  return count;
}

// Passes the index of the newest record, n - 1, along with the number of records the block holds.
// This lets KeepExtent look back at earlier records without reading past the block.
void CPathPointList::KeepBounds(const PathPoint* recs, std::size_t available, int n) {
  Extent e(bounds, hasBounds);
  KeepExtent(e, recs, std::size_t(n - 1), available);
  bounds = e.Rect();
  hasBounds = e.has;
}

// Only node records change the bounds. A first bounded point, a start node, or one of the first
// three records is measured on its own. With n = 4, the end at index 3 can reach control points 1
// and 2 and the node at 0.
int CPathPointList::AddPoint(const PathPoint& pt) {
  int n = AppendPoint(pt);
  if (!IsNode(pt.flags) || !points) return n;
  // Only a Bezier piece's end reads the records before it.
  if (!hasBounds || (pt.flags & PP_START) || n < 4) {
    const PathPoint one[1] = {pt};
    Extent e(bounds, hasBounds);
    KeepExtent(e, one, 0, 1);
    bounds = e.Rect();
    hasBounds = e.has;
    return n;
  }
  Records r(points);
  KeepBounds(r.p, r.n, n);
  return n;
}

// ---- Builder ----

namespace {

// Working buffers of the builders of a thread, kept for the next build.
std::vector<std::unique_ptr<CPathPointBuilder::Buffer>>& BuilderBuffers() {
  // Each thread has its own pool, so builders on different threads never share a buffer and no
  // locking is needed.
  thread_local std::vector<std::unique_ptr<CPathPointBuilder::Buffer>> pool;
  return pool;
}

}  // namespace

// A list that already has a block is filled directly through its own AddPoint. Otherwise, records
// are staged in the buffer and later copied into a block in one step, and the list's count
// restarts at 0.
CPathPointBuilder::CPathPointBuilder(CPathPointList& list)
    : list_(list), direct_(list.points != 0) {
  auto& pool = BuilderBuffers();
  if (pool.empty()) {
    buf_ = new Buffer;
  } else {
    buf_ = pool.back().release();
    pool.pop_back();
  }
  buf_->size = 0;
  if (!direct_) list_.count = 0;
}

// Records committed without a closing end record are still written to the list here. At most four
// buffers are kept per thread, each holding at most 2^20 records.
CPathPointBuilder::~CPathPointBuilder() {
  if (!direct_ && dirty_) Flush();
  auto& pool = BuilderBuffers();
  // A buffer grown by a huge outline is not kept.
  if (pool.size() < 4 && buf_->cap <= (std::size_t(1) << 20))
    pool.emplace_back(buf_);
  else
    delete buf_;
}

// The returned pointer is invalidated by the next call that grows the buffer. The new capacity is
// the largest of 256, double the old capacity, and exactly enough. For example, cap 256, size 250
// and n 10 give 512. In direct mode, records land at 0 because Commit forwards them immediately.
PathPoint* CPathPointBuilder::Room(std::size_t n) {
  // A list built through its own AddPoint stages the points at the start.
  const std::size_t at = direct_ ? 0 : buf_->size;
  if (n > buf_->cap - at) {
    const std::size_t cap = std::max({std::size_t(256), 2 * buf_->cap, at + n});
    auto p = std::make_unique_for_overwrite<PathPoint[]>(cap);
    if (at) std::memcpy(p.get(), buf_->p.get(), at * kRec);
    buf_->p = std::move(p);
    buf_->cap = cap;
  }
  return buf_->p.get() + at;
}

// Zero records return the list's count without touching the buffer or the bounds.
int CPathPointBuilder::AddPoints(const PathPoint* pts, std::size_t n) {
  if (n == 0) return count();
  std::memcpy(Room(n), pts, n * kRec);
  return Commit(n);
}

// KeepRun widens the bounds over the staged run and stops at an end record, so k < n means an end
// record was found and is included in total. capacity_ follows the list's own growth: total 230
// steps through 100, 150 and 200 to 250. An end record then fixes capacity_ at total, as
// AppendPoint does, and flushes. Records after it are staged in the next pass.
int CPathPointBuilder::Commit(std::size_t n) {
  if (direct_) {
    for (std::size_t i = 0; i < n; ++i) list_.AddPoint(buf_->p[i]);
    return list_.count;
  }
  while (n > 0) {
    // A run up to and with the next end record.
    const PathPoint* recs = buf_->p.get();
    const std::size_t base = buf_->size;
    Extent e(list_.bounds, list_.hasBounds);
    const std::size_t k = KeepRun(e, recs, base, base + n) - base;
    list_.bounds = e.Rect();
    list_.hasBounds = e.has;
    const bool ends = k < n;
    const std::size_t total = base + k + (ends ? 1 : 0);
    buf_->size = total;
    dirty_ = true;
    // The list's own growth: a first block of 100 records, then 50 more
    // whenever the count reaches the capacity.
    if (capacity_ == 0 && base == 0) capacity_ = CPathPointList::kFirstCapacity;
    while (std::size_t(capacity_) < total) capacity_ += CPathPointList::kGrowBy;
    list_.count = std::int32_t(total);
    if (ends) {
      capacity_ = std::int32_t(total);
      Flush();
    }
    n -= total - base;
  }
  return list_.count;
}

// The caller supplies bounds it has already computed, so nothing is scanned for end records and
// nothing is flushed here. The records stay staged until a later Flush or the destructor.
int CPathPointBuilder::Commit(std::size_t n, const CPathBounds& kept) {
  if (direct_ || n == 0) return Commit(n);
  const std::size_t base = buf_->size, total = base + n;
  buf_->size = total;
  dirty_ = true;
  list_.bounds = kept.Rect();
  list_.hasBounds = kept.Has();
  if (capacity_ == 0 && base == 0) capacity_ = CPathPointList::kFirstCapacity;
  while (std::size_t(capacity_) < total) capacity_ += CPathPointList::kGrowBy;
  list_.count = std::int32_t(total);
  return list_.count;
}

// dirty_ is cleared first, so a failed flush is not retried by the destructor. If the block cannot
// be made, the list is left empty without a block.
void CPathPointBuilder::Flush() {
  dirty_ = false;
  const std::size_t n = buf_->size;
  if (n == 0) return;
  // Every byte is written: the records, then zeros.
  const std::size_t bytes = std::size_t(capacity_ + 2) * kRec;
  // The list takes the block, or is left empty without one.
  auto take = [&](plat::HGLOBAL h) {
    if (!h) {
      list_.FreePoints();
      list_.count = 0;
      list_.capacity = 0;
      return false;
    }
    list_.points = h;
    list_.capacity = capacity_;
    list_.count = std::int32_t(n);
    return true;
  };
  if (!list_.points) {
    take(plat::GlobalAllocFrom(plat::GMEM_MOVEABLE, bytes, buf_->p.get(), n * kRec));
    return;
  }
  const plat::HGLOBAL h = plat::GlobalReAlloc(list_.points, bytes, plat::GMEM_MOVEABLE);
  if (!take(h)) return;
  GlobalLockGuard g(h);
  std::memcpy(g.bytes(), buf_->p.get(), n * kRec);
  std::memset(g.bytes() + n * kRec, 0, bytes - n * kRec);
}

// The end record goes through AppendPoint, which trims the block to the count plus two spare
// records.
int CPathPointList::EndPoints() { return AppendPoint(PathPoint{0.0f, 0.0f, PP_END}); }

// The scan runs back from the last record, bounded by both count and the block's size. It copies
// the latest start point's position into a new record with flags 0x41. Nothing is added when there
// is no block or no start point.
void CPathPointList::CloseSubpath() {
  if (!points) return;
  PathPoint start{};
  bool found = false;
  {
    Records r(points);
    for (std::int64_t i = std::min<std::int64_t>(count, std::int64_t(r.n)) - 1; i >= 0; --i) {
      if (IsPoint(r.p[i].flags) && (r.p[i].flags & PP_START)) {
        start = r.p[i];
        found = true;
        break;
      }
    }
  }
  if (found) AddPoint(PathPoint{start.x, start.y, 0x41});
}

// Trailing end records are overwritten with zero records. Index 0 is never cleared. For example,
// count 12 with end records at 10 and 11 becomes 10.
void CPathPointList::RemoveEndRecords() {
  if (!points || count <= 0) return;
  Records r(points);
  std::int64_t i = std::min<std::int64_t>(count, std::int64_t(r.n)) - 1;
  while (i > 0 && r.p[i].flags == PP_END) {
    r.p[i] = PathPoint{0.0f, 0.0f, 0};
    --i;
  }
  count = std::int32_t(i + 1);
}

// Drops every trailing record whose flags are at or above PP_SPECIAL, then clears the open-end and
// close-end bits of the point left last, so further points continue its sub-path.
void CPathPointList::ReopenLastSubpath() {
  if (!points || count <= 0) return;
  Records r(points);
  std::int64_t i = std::min<std::int64_t>(count, std::int64_t(r.n)) - 1;
  while (i > 0 && r.p[i].flags >= PP_SPECIAL) {
    r.p[i] = PathPoint{0.0f, 0.0f, 0};
    --i;
  }
  count = std::int32_t(i + 1);
  if (i >= 0 && IsPoint(r.p[i].flags)) r.p[i].flags &= std::uint8_t(~(PP_OPENEND | PP_CLOSEEND));
}

// The copy's pending matrix is this list's matrix multiplied by m. The bounds are copied
// unchanged, not transformed by m. Returns null without a block or when duplication fails.
std::unique_ptr<CPathPointList> CPathPointList::Clone(const CMatrix3* m) const {
  if (!points) return nullptr;
  auto copy = std::make_unique<CPathPointList>();
  copy->points = plat::GlobalDuplicate(points);
  if (!copy->points) return nullptr;
  copy->bounds = bounds;
  copy->hasBounds = hasBounds;
  copy->capacity = capacity;
  copy->count = count;
  copy->matrix = matrix;
  if (m) copy->matrix.Multiply(*m);
  return copy;
}

// The points are left unchanged until ApplyTransform; only the matrix and any existing bounds
// move.
void CPathPointList::Transform(const CMatrix3* m) {
  if (!m) return;
  matrix.Multiply(*m);
  if (hasBounds) m->TransformRectBounds(bounds);
}

// Every point record before the end record is transformed, including control points. The bounds
// become the box of the transformed records, so they may differ from the curve extent. With no
// point records, the old bounds stay. The matrix is reset in every case.
void CPathPointList::ApplyTransform() {
  if (!points || matrix.IsIdentity()) return;
  Records r(points);
  bool any = false;
  float l = 0, t = 0, rt = 0, b = 0;
  for (std::size_t i = 0; i < r.n && r.p[i].flags != PP_END; ++i) {
    if (!IsPoint(r.p[i].flags)) continue;
    matrix.TransformPathPoint(r.p[i]);
    float x = r.p[i].x, y = r.p[i].y;
    if (!any) {
      l = rt = x;
      t = b = y;
      any = true;
    } else {
      l = std::min(l, x);
      rt = std::max(rt, x);
      t = std::min(t, y);
      b = std::max(b, y);
    }
  }
  if (any) {
    bounds = CFRect(l, t, rt, b);
    hasBounds = true;
  }
  matrix.SetIdentity();
}

// Both lists are baked first so that their records share one coordinate space. For example, this
// list has 10 records with its end at 9, so i is 9. The other has 6 records with its end at 5, so
// j is 5. That gives total 15, a block of 17 records, and one new end record at 14.
void CPathPointList::AppendList(CPathPointList* other) {
  if (!other || other->count == 0 || !other->points || other == this) return;
  ApplyTransform();
  other->ApplyTransform();
  if (!points) {
    points = plat::GlobalDuplicate(other->points);
    if (!points) return;
    count = other->count;
    capacity = other->capacity;
    bounds = other->bounds;
    hasBounds = other->hasBounds;
    return;
  }
  if (other->hasBounds) {
    if (hasBounds) {
      bounds = CFRect(std::min(bounds.left, other->bounds.left),
                      std::min(bounds.top, other->bounds.top),
                      std::max(bounds.right, other->bounds.right),
                      std::max(bounds.bottom, other->bounds.bottom));
    } else {
      bounds = other->bounds;
      hasBounds = true;
    }
  }
  // Where this list's end record is; a list still being built (no end record)
  // keeps all its records and the other's follow them.
  std::size_t i;
  {
    Records r(points);
    std::int64_t k = std::min<std::int64_t>(count, std::int64_t(r.n) - 1);
    while (k >= 0 && r.p[k].flags != PP_END) --k;
    i = k >= 0 ? std::size_t(k) : std::min<std::size_t>(std::max(count, 0), r.n);
  }
  // The other's records before the first of its trailing end records.
  std::size_t j;
  {
    Records o(other->points);
    std::int64_t k = std::min<std::int64_t>(other->count, std::int64_t(o.n) - 1);
    while (k >= 0 && o.p[k].flags != PP_END) --k;
    if (k >= 0) {
      while (k > 0 && o.p[k - 1].flags == PP_END) --k;
      j = std::size_t(k);
    } else {
      j = std::min<std::size_t>(std::max(other->count, 0), o.n);
    }
  }
  const std::size_t total = i + j + 1;
  if (!plat::GlobalReAlloc(points, (total + 2) * kRec, plat::GHND)) return;
  {
    Records r(points);
    Records o(other->points);
    std::memcpy(r.p + i, o.p, j * kRec);
    r.p[i + j] = PathPoint{0.0f, 0.0f, PP_END};
  }
  capacity = std::int32_t(BlockRecords());
  count = std::int32_t(total);
}

// Special records before each sub-path are copied as they stand. A sub-path runs up to its first
// point record carrying an end bit. A single point is copied unchanged. An empty source still
// yields a list holding just the end record.
std::unique_ptr<CPathPointList> CPathPointList::ReverseSubpaths() {
  ApplyTransform();
  auto out = std::make_unique<CPathPointList>();
  if (points) {
    Records r(points);
    std::size_t pos = 0;
    for (;;) {
      while (pos < r.n && r.p[pos].flags >= PP_SPECIAL && r.p[pos].flags != PP_END)
        out->AppendPoint(r.p[pos++]);
      // One sub-path: point records up to and including its end mark.
      std::size_t first = pos;
      while (pos < r.n && IsPoint(r.p[pos].flags)) {
        bool ends = (r.p[pos].flags & (PP_OPENEND | PP_CLOSEEND)) != 0;
        ++pos;
        if (ends) break;
      }
      if (pos == first) break;
      std::size_t last = pos - 1;
      if (first == last) {
        out->AddPoint(r.p[first]);
        continue;
      }
      std::uint8_t endFlags = r.p[last].flags;
      // A run without an end mark ends open when reversed.
      std::uint8_t kept = (endFlags & (PP_OPENEND | PP_CLOSEEND))
                              ? std::uint8_t(endFlags & ~PP_SELECTED)
                              : std::uint8_t(0x21);
      // Counts down from last to first. Testing before decrementing avoids wrapping the unsigned
      // index when first is 0.
      for (std::size_t k = last + 1; k-- > first;) {
        PathPoint p = r.p[k];
        if (k == last) {
          p.flags = 0x11;
        } else if (k == first) {
          p.flags = kept;
        }
        out->AddPoint(p);
      }
    }
  }
  out->EndPoints();
  return out;
}

// For example, len 114 allows n up to (114 - 69) / 9 = 5. The last record's flag byte, at offset 8
// of its 9 bytes, must be the end record. Bounds and matrix are copied raw from offsets 8 and 24.
// hasBounds is set when any record is a node.
std::unique_ptr<CPathPointList> CPathPointList::CreateFromRecord(const std::uint8_t* rec,
                                                                 std::size_t size) {
  constexpr std::size_t kHead = 68;
  if (!rec || size < kHead + 1 || rec[0] != '#') return nullptr;
  const std::uint32_t len = GetU32(rec + 1);
  if (len < 69 || len > size) return nullptr;
  const std::uint32_t n = GetU32(rec + 64);
  if (n < 1 || n > (len - 69) / 9) return nullptr;
  const std::uint8_t* recs = rec + kHead;
  if (recs[std::size_t(n - 1) * kRec + 8] != PP_END) return nullptr;

  auto list = std::make_unique<CPathPointList>();
  list->points = plat::GlobalAlloc(plat::GHND, (std::size_t(n) + 2) * kRec);
  if (!list->points) return nullptr;
  std::memcpy(&list->bounds, rec + 8, sizeof(CFRect));
  std::memcpy(&list->matrix, rec + 24, sizeof(CMatrix3));
  list->count = list->capacity = std::int32_t(n);
  Records r(list->points);
  std::memcpy(r.p, recs, std::size_t(n) * kRec);
  for (std::size_t i = 0; i < n; ++i) list->hasBounds = list->hasBounds || IsNode(r.p[i].flags);
  return list;
}

// The locked block's size limits how far the record may be read.
std::unique_ptr<CPathPointList> CPathPointList::CreateFromRecord(plat::HGLOBAL block) {
  GlobalLockGuard g(block);
  if (!g) return nullptr;
  return CreateFromRecord(g.bytes(), g.size());
}

// *out is cleared first, so every failure leaves a null handle. Only records up to the last end
// record within count are written, and an unterminated list writes nothing. For n = 3, the length
// field is 96 and the block is 105 bytes. The bytes after 241 and 255 are left as allocated.
std::uint32_t CPathPointList::SaveToRecord(plat::HGLOBAL* out) const {
  if (out) *out = 0;
  if (!out || !points) return 0;
  Records r(points);
  std::int64_t k = std::min<std::int64_t>(count, std::int64_t(r.n)) - 1;
  while (k >= 0 && r.p[k].flags != PP_END) --k;
  const std::int64_t n = k + 1;
  // A two-node line is a path of its own; a single node is not.
  if (n - 1 < 2) return 0;
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, std::size_t(78 + 9 * n));
  if (!h) return 0;
  const std::uint32_t len = std::uint32_t(69 + 9 * n);
  {
    GlobalLockGuard g(h);
    std::uint8_t* b = g.bytes();
    b[0] = '#';
    PutU32(b + 1, len);
    b[5] = 128;
    std::memcpy(b + 8, &bounds, sizeof(CFRect));
    std::memcpy(b + 24, &matrix, sizeof(CMatrix3));
    PutU32(b + 64, std::uint32_t(n));
    std::memcpy(b + 68, r.p, std::size_t(n) * kRec);
    b[68 + 9 * n] = 0xF1;
    b[69 + 9 * n] = 0xFF;
  }
  *out = h;
  return len;
}

// ---- Continuation ----

int AppendContinuation(CPathPointList& target, const CPathPointList& source) {
  // The source's records up to its end record are appended to target. The first one's flags are
  // replaced with PP_NODE, so no start flag is carried over. Target is terminated even when source
  // has no block, and its count after the end record is returned.
  if (source.points) {
    Records r(source.points);
    bool first = true;
    for (std::size_t i = 0; i < r.n && r.p[i].flags != PP_END; ++i) {
      PathPoint p = r.p[i];
      if (first) p.flags = PP_NODE;
      first = false;
      target.AddPoint(p);
    }
  }
  return target.EndPoints();
}
