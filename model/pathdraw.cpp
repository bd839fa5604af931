// The drawing walk of a point list: strokes through the records with their
// calls batched (a block of plain points given to the context at once), fills,
// the hit test and the points' device places.
#include "model/pathdraw.h"

#include "model/palette.h"
#include "model/pathpoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/bezier.h"
#include "model/geomutil.h"
#include "platform/dc.h"

namespace {

using namespace pathrec;

plat::COLORREF RecordColor(const PathPoint& r) {
  std::uint8_t b[9];
  std::memcpy(b, &r, kRec);
  return plat::RGB(b[0], b[1], b[2]);
}

// TruncToLong, inline here where the walks call it for every point: within
// the LONG range a plain conversion.
inline plat::LONG Trunc(float v) {
  return v >= -2147483648.0f && v < 2147483648.0f ? plat::LONG(v) : plat::SatTrunc(v);
}

// Device point of a record: through the matrix unless it is the identity
// (as CMatrix3::TransformPointToInt).
inline plat::POINT ToDevice(const CMatrix3& m, bool identity, const PathPoint& r) {
  const float x = r.x, y = r.y;
  if (identity) return {Trunc(x), Trunc(y)};
  const float tx = x * m.m00 + y * m.m10 + m.m20;
  const float ty = x * m.m01 + y * m.m11 + m.m21;
  return {Trunc(tx), Trunc(ty)};
}

// The box of points as they come; a point that is not finite spoils it (an
// infinity shows in the box, a NaN is marked apart).
#if defined(__SSE2__)
struct BoxGather {
  __m128 lo = _mm_set1_ps(HUGE_VALF), hi = _mm_set1_ps(-HUGE_VALF), nan = _mm_setzero_ps();
  void Add(const PathPoint& p) {
    const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)));  // x, y
    lo = _mm_min_ps(v, lo);  // a NaN lane leaves lo as it was
    hi = _mm_max_ps(v, hi);
    nan = _mm_or_ps(nan, _mm_cmpunord_ps(v, v));
  }
  PathPointsBox Box() const {
    PathPointsBox b;
    float l[4], h[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    if ((_mm_movemask_ps(nan) & 3) != 0 || !(l[0] <= h[0] && l[1] <= h[1])) return b;
    if (std::isinf(l[0]) || std::isinf(l[1]) || std::isinf(h[0]) || std::isinf(h[1])) return b;
    b.x0 = l[0], b.y0 = l[1], b.x1 = h[0], b.y1 = h[1];
    b.boxed = true;
    return b;
  }
};
#else
struct BoxGather {
  float x0 = HUGE_VALF, y0 = HUGE_VALF, x1 = -HUGE_VALF, y1 = -HUGE_VALF;
  bool spoilt = false;
  void Add(const PathPoint& p) {
    const float x = p.x, y = p.y;
    spoilt = spoilt || !std::isfinite(x) || !std::isfinite(y);
    x0 = x < x0 ? x : x0, x1 = x1 < x ? x : x1;
    y0 = y < y0 ? y : y0, y1 = y1 < y ? y : y1;
  }
  PathPointsBox Box() const {
    PathPointsBox b;
    if (spoilt || !(x0 <= x1 && y0 <= y1)) return b;
    b.x0 = x0, b.y0 = y0, b.x1 = x1, b.y1 = y1;
    b.boxed = true;
    return b;
  }
};
#endif

#if defined(__SSE2__)
// The same through a matrix other than the identity, both coordinates at
// once: each lane's products and sums as ToDevice's, truncated together (a
// lane out of the LONG range, or NaN, reads as INT32_MIN and takes Trunc).
struct DeviceMap {
  explicit DeviceMap(const CMatrix3& m)
      : a(_mm_setr_ps(m.m00, m.m01, 0, 0)), b(_mm_setr_ps(m.m10, m.m11, 0, 0)), c(_mm_setr_ps(m.m20, m.m21, 0, 0)) {}
  // Both coordinates unconverted, in the low lanes.
  __m128 Float(const PathPoint& r) const {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r.x), a), _mm_mul_ps(_mm_set1_ps(r.y), b)), c);
  }
  plat::POINT operator()(const PathPoint& r) const {
    const __m128 t = Float(r);
    const __m128i i = _mm_cvttps_epi32(t);
    const std::int64_t both = _mm_cvtsi128_si64(i);
    const plat::LONG x = plat::LONG(std::int32_t(both)), y = plat::LONG(std::int32_t(both >> 32));
    if (x == INT32_MIN || y == INT32_MIN) return {Trunc(_mm_cvtss_f32(t)), Trunc(_mm_cvtss_f32(_mm_shuffle_ps(t, t, 1)))};
    return {x, y};
  }
  __m128 a, b, c;
};
#else
struct DeviceMap {
  explicit DeviceMap(const CMatrix3& m) : m(m) {}
  plat::POINT operator()(const PathPoint& r) const { return ToDevice(m, false, r); }
  const CMatrix3& m;
};
#endif

// Overlap of two rectangles with exclusive right and bottom edges.
// The device box of a Bezier piece from `from` through its three points.
struct PieceBox {
  PieceBox(const plat::POINT& from, const plat::POINT (&pts)[3])
      : minx(from.x), miny(from.y), maxx(from.x), maxy(from.y) {
    for (const plat::POINT& q : pts) {
      minx = std::min(minx, q.x);
      maxx = std::max(maxx, q.x);
      miny = std::min(miny, q.y);
      maxy = std::max(maxy, q.y);
    }
  }
  // Width plus height: a piece under 3 is drawn as a line.
  std::int64_t Size() const { return std::int64_t(maxx) - minx + (std::int64_t(maxy) - miny); }
  plat::LONG minx, miny, maxx, maxy;
};

#if defined(__SSE2__)
// The calls the walk below makes for a block of points alone (no colour or
// other special record before the end) whose device points all lie within
// 2^30 of the origin, given to the context at once: what the walk would
// build. The points go to device units two at a time, then the calls are
// told from the flags; false (nothing done) for any other block.
bool WalkAsProgram(const ReadRecords& r, std::size_t n, const CMatrix3& m, plat::DC* dc, plat::KeptStroke* keep,
                   PathPointsBox* box) {
  // Grown as needed, never made smaller: what is not written is not read.
  struct Room {
    std::vector<plat::POINT> dev;
    std::vector<std::uint8_t> ops;
    std::vector<plat::POINT> pts;
  };
  static thread_local Room room;
  Room& w = room;
  if (w.dev.size() < n + 1) w.dev.resize(n + 1);
  const PathPoint* const p = r.p;
  // Each lane's products and sums as ToDevice's: x m00 + y m10 + m20.
  const __m128 a = _mm_setr_ps(m.m00, m.m01, m.m00, m.m01), b = _mm_setr_ps(m.m10, m.m11, m.m10, m.m11),
               c = _mm_setr_ps(m.m20, m.m21, m.m20, m.m21);
  // Out of range (NaN converts to INT32_MIN too): beyond +-2^30.
  const __m128i above = _mm_set1_epi32((1 << 30) - 1), below = _mm_set1_epi32(-(1 << 30) + 1);
  __m128i bad = _mm_setzero_si128();
  plat::POINT* const dev = w.dev.data();
  // Without a turn, y m10 and x m01 are zeros: x m00 + m20 is the sum but
  // for the sign of a zero, which truncates alike (a point not finite
  // spoils its own lane either way).
  const bool straight = m.m01 == 0.0f && m.m10 == 0.0f;
  const __m128 d = _mm_setr_ps(m.m00, m.m11, m.m00, m.m11);
  // The points' box, gathered on the way where it is wanted (as BoxGather),
  // and without a turn for the device points' range: each sum grows or
  // shrinks with its coordinate (rounding keeps that order), so the sums of
  // the box's corners bound them all.
  BoxGather gather;
  const bool gathering = box != nullptr, boxed = gathering || straight;
  auto two = [&](std::size_t i, __m128 v, __m128i lanes) {
    if (boxed) {
      gather.lo = _mm_min_ps(v, gather.lo);
      gather.hi = _mm_max_ps(v, gather.hi);
      gather.nan = _mm_or_ps(gather.nan, _mm_cmpunord_ps(v, v));
    }
    __m128 f;
    if (straight) {
      f = _mm_add_ps(_mm_mul_ps(v, d), c);
    } else {
      const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0)), y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1));
      f = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, a), _mm_mul_ps(y, b)), c);
    }
    const __m128i t = _mm_cvttps_epi32(f);
    if (!straight)
      bad = _mm_or_si128(bad, _mm_and_si128(_mm_or_si128(_mm_cmpgt_epi32(t, above), _mm_cmplt_epi32(t, below)), lanes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dev + i), t);
  };
  const __m128i both = _mm_set1_epi32(-1), first = _mm_setr_epi32(-1, -1, 0, 0);
  // The points before the end; a special record among them leaves it all to the walk.
  std::size_t count = 0;
  for (; count + 2 <= n; count += 2) {
    if (((p[count].flags | p[count + 1].flags) & PP_SPECIAL) != 0) break;
    const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + count)));
    two(count, _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(p + count + 1)), both);
  }
  if (count < n && p[count].flags < PP_SPECIAL) {
    // The point in both halves: the second one's lanes count for no more.
    const __m128 one = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + count)));
    two(count, _mm_movelh_ps(one, one), first);
    ++count;
  }
  if (count < n && p[count].flags != PP_END) return false;
  if (boxed) {
    // Both halves as one (no NaN in lo or hi).
    gather.lo = _mm_min_ps(gather.lo, _mm_movehl_ps(gather.lo, gather.lo));
    gather.hi = _mm_max_ps(gather.hi, _mm_movehl_ps(gather.hi, gather.hi));
    gather.nan = _mm_or_ps(gather.nan, _mm_movehl_ps(gather.nan, gather.nan));
  }
  if (straight && count > 0) {
    // The corners' sums (a point not a number spoils its own).
    const __m128i t = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_movelh_ps(gather.lo, gather.hi), d), c));
    bad = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(t, above), _mm_cmplt_epi32(t, below)), _mm_castps_si128(gather.nan));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
  if (gathering) *box = gather.Box();
  // The calls, told from the flags.
  // A piece writes three points, the first of which may be a node that
  // wrote its own (a control point alone between nodes): at most one and a
  // half points for each, and room for the three written at the last.
  if (w.ops.size() < count + 1) w.ops.resize(count + 1);
  if (w.pts.size() < 2 * count + 4) w.pts.resize(2 * count + 4);
  std::uint8_t* const ops = w.ops.data();
  plat::POINT* const pts = w.pts.data();
  std::uint8_t* op = ops;
  plat::POINT* out = pts;
  __m128i cur = _mm_setzero_si128();  // the current point, in the low lanes
  // The piece ending at point k, from the two before it: a line where its
  // box is under 3 pixels across and down together, nothing where it has
  // none. The box is taken in floats: a truncated coordinate is one, and
  // rounding, being monotone, keeps the sums on their side of 0 and 3.
  auto curveTo = [&](std::size_t k) {
    const __m128i controls = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dev + k - 2));
    const __m128i e = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dev + k));
    const __m128 u = _mm_cvtepi32_ps(controls), v = _mm_cvtepi32_ps(_mm_unpacklo_epi64(e, cur));
    const __m128 mn = _mm_min_ps(u, v), mx = _mm_max_ps(u, v);
    const __m128 span = _mm_sub_ps(_mm_max_ps(mx, _mm_movehl_ps(mx, mx)), _mm_min_ps(mn, _mm_movehl_ps(mn, mn)));
    const float size = _mm_cvtss_f32(_mm_add_ss(span, _mm_shuffle_ps(span, span, _MM_SHUFFLE(1, 1, 1, 1))));
    // Written whichever it is, without branching on the data: the piece's
    // three points, or the end alone over the first for a line; the op and
    // the points kept by how far `op` and `out` move on.
    const int bezier = size >= 3.0f, any = size > 0.0f, line = any & (bezier ^ 1);
    const __m128i first = _mm_cvtsi64_si128(-std::int64_t(line));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_and_si128(first, e), _mm_andnot_si128(first, controls)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2), e);
    *op = std::uint8_t(line * plat::PathProgram::kLine + bezier * plat::PathProgram::kBezier);
    op += any;
    out += 3 * bezier + line;
    cur = e;
  };
  auto at = [&](std::size_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dev + k)); };
  Walk(p, count, [&](std::size_t k, Step step) {
    if (step == Step::Control) return true;
    const int start = (p[k].flags & 0x70) == PP_START;
    if (start | (step == Step::Node)) {
      // A move, or a line to another point: written either way, kept where
      // it starts or moves (no branch on which: figures start at any node).
      const __m128i q = at(k);
      const int kept = start | (_mm_movemask_epi8(_mm_cmpeq_epi32(q, cur)) != 0xFFFF);
      static_assert(plat::PathProgram::kMove + 1 == plat::PathProgram::kLine);
      *op = std::uint8_t(plat::PathProgram::kLine - start);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), q);
      op += kept;
      out += kept;
      cur = q;
    } else {
      curveTo(k);
    }
    return true;
  });
  dc->StrokeFigures(std::span<const std::uint8_t>(ops, std::size_t(op - ops)),
                    std::span<const plat::POINT>(pts, std::size_t(out - pts)), keep);
  return true;
}
#endif

bool Meets(const plat::RECT& a, const plat::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}


bool PtIn(const plat::RECT& r, plat::POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Pens and brushes made from colour records during one walk: the latest is
// selected, each earlier one deleted, and at the end the context gets its own
// objects back and the last ones are deleted too.
class ColorObjects {
 public:
  explicit ColorObjects(plat::DC* dc) : dc_(dc) {}
  ~ColorObjects() {
    Restore(pen_, oldPen_);
    Restore(brush_, oldBrush_);
  }
  void SelectPen(plat::COLORREF c) { Take(plat::CreatePen(plat::PS_SOLID, 1, c), pen_, oldPen_); }
  // Whether a colour record chose a pen or brush.
  bool Changed() const { return pen_ || brush_; }
  void SelectBrush(plat::COLORREF c) { Take(plat::CreateSolidBrush(c), brush_, oldBrush_); }

 private:
  // Selects `made`, deleting the one made before it; the context's own object
  // is kept for the end.
  template <class Handle>
  void Take(Handle made, Handle& own, Handle& original) {
    if (!made) return;
    Handle prev = dc_->SelectObject(made);
    if (own) {
      plat::DeleteObject(own);
    } else {
      original = prev;
    }
    own = made;
  }
  template <class Handle>
  void Restore(Handle own, Handle original) {
    if (!own) return;
    dc_->SelectObject(original);
    plat::DeleteObject(own);
  }

  plat::DC* dc_;
  plat::HPEN pen_ = nullptr;
  plat::HPEN oldPen_ = nullptr;
  plat::HBRUSH brush_ = nullptr;
  plat::HBRUSH oldBrush_ = nullptr;
};

}  // namespace

// ---- Drawing ----

PathPointsBox CPathPointList::BoxOfPoints() const {
  Records r(points);
  BoxGather g;
  Walk(r.p, r.n, [&](std::size_t i, Step step) {
    if (step != Step::Special) g.Add(r.p[i]);
    return true;
  });
  return g.Box();
}

namespace {

// The stroke through the records of a list's block, at most `limit` of them.
// Without a clip, through a matrix other than the identity, to a context that
// draws: all at once where the block allows (WalkAsProgram), else with the
// lines that follow one another given together.
void StrokeWalk(const CPathPointList& list, plat::DC* dc, const plat::RECT* clip, const CMatrix3& m,
                std::size_t limit, plat::KeptStroke* keep = nullptr, PathPointsBox* box = nullptr) {
  const ReadRecords r(list.points);
  const std::size_t n = std::min(limit, r.n);
  const bool identity = m.IsIdentity();
  const bool batched = !clip && !identity && !dc->IsRecording();
#if defined(__SSE2__)
  if (batched && WalkAsProgram(r, n, m, dc, keep, box && n == r.n ? box : nullptr)) {
    if (box && n != r.n) *box = list.BoxOfPoints();
    return;
  }
#endif
  ColorObjects colors(dc);
  dc->BeginPath();
  plat::POINT cur{};
  if (batched) {
    // The points' box wanted and the whole block walked: gathered on the way.
    BoxGather gather;
    const bool gathering = box && n == r.n;
    const DeviceMap dev(m);
    constexpr int kLines = 64;
    plat::POINT lines[kLines];
    int pending = 0;
    auto flush = [&] {
      if (pending) dc->PolylineTo(lines, pending);
      pending = 0;
    };
    auto lineTo = [&](plat::POINT p) {
      lines[pending++] = p;
      if (pending == kLines) flush();
    };
    // The piece ending at node i, from the two records before it.
    auto curveTo = [&](std::size_t i) {
#if defined(__SSE2__)
      {
        // The box of the truncated points is the truncated box of the
        // points (truncation keeps order): the controls need no converting
        // when the piece is a line. All in range and no NaN, else as below.
        const __m128 t1 = dev.Float(r.p[i - 2]), t2 = dev.Float(r.p[i - 1]), t3 = dev.Float(r.p[i]);
        const __m128 lo = _mm_min_ps(_mm_min_ps(t1, t2), t3), hi = _mm_max_ps(_mm_max_ps(t1, t2), t3);
        const __m128i ilo = _mm_cvttps_epi32(lo), ihi = _mm_cvttps_epi32(hi), ip = _mm_cvttps_epi32(t3);
        const __m128i bad32 = _mm_set1_epi32(INT32_MIN);
        const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(ilo, bad32), _mm_cmpeq_epi32(ihi, bad32)),
                                         _mm_cmpeq_epi32(ip, bad32));
        const __m128 nan = _mm_or_ps(_mm_cmpunord_ps(t1, t2), _mm_cmpunord_ps(t3, t3));
        if ((_mm_movemask_epi8(bad) & 0xFF) == 0 && (_mm_movemask_ps(nan) & 3) == 0) {
          auto lanes = [](__m128i v) {
            const std::int64_t both = _mm_cvtsi128_si64(v);
            return plat::POINT{plat::LONG(std::int32_t(both)), plat::LONG(std::int32_t(both >> 32))};
          };
          const plat::POINT l = lanes(ilo), h = lanes(ihi), p = lanes(ip);
          const plat::LONG minx = std::min(cur.x, l.x), maxx = std::max(cur.x, h.x);
          const plat::LONG miny = std::min(cur.y, l.y), maxy = std::max(cur.y, h.y);
          const std::int64_t s = std::int64_t(maxx) - minx + (std::int64_t(maxy) - miny);
          if (s > 0 && s < 3) {
            lineTo(p);
          } else if (s > 0) {
            flush();
            const plat::POINT pts[3] = {dev(r.p[i - 2]), dev(r.p[i - 1]), p};
            dc->PolyBezierTo(pts, 3);
          }
          cur = p;
          return;
        }
      }
#endif
      const plat::POINT p = dev(r.p[i]);
      const plat::POINT pts[3] = {dev(r.p[i - 2]), dev(r.p[i - 1]), p};
      const std::int64_t s = PieceBox(cur, pts).Size();
      if (s > 0 && s < 3) {
        lineTo(p);
      } else if (s > 0) {
        flush();
        dc->PolyBezierTo(pts, 3);
      }
      cur = p;
    };
    Walk(r.p, n, [&](std::size_t i, Step step) {
      const PathPoint& rec = r.p[i];
      if (step == Step::Special) {
        if (rec.flags == PP_COLOR) {
          flush();
          colors.SelectPen(RecordColor(rec));
        }
        return true;
      }
      if (gathering) gather.Add(rec);
      if (step == Step::Control) return true;
      if ((rec.flags & 0x70) == PP_START) {
        const plat::POINT p = dev(rec);
        flush();
        dc->MoveTo(p);
        cur = p;
      } else if (step == Step::Node) {
        const plat::POINT p = dev(rec);
        if (!(p == cur)) lineTo(p);
        cur = p;
      } else {
        curveTo(i);
      }
      return true;
    });
    flush();
    if (gathering) *box = gather.Box();
    box = nullptr;
  } else {
    bool penDown = false;
    Walk(r.p, n, [&](std::size_t i, Step step) {
      const PathPoint& rec = r.p[i];
      if (step == Step::Special) {
        if (rec.flags == PP_COLOR) colors.SelectPen(RecordColor(rec));
        return true;
      }
      if (step == Step::Control) return true;
      const plat::POINT p = ToDevice(m, identity, rec);
      if ((rec.flags & 0x70) == PP_START) {
        penDown = !clip || PtIn(*clip, p);
        if (penDown) dc->MoveTo(p);
        cur = p;
      } else if (step == Step::Node) {
        if (p == cur) return true;
        if (clip) {
          plat::RECT seen;
          RectFromPoints(cur.x, cur.y, p.x, p.y, seen);
          seen = plat::GrowRect(seen, 1, 1);
          if (Meets(seen, *clip)) {
            if (!penDown) dc->MoveTo(cur);
            dc->LineTo(p);
            penDown = true;
          } else {
            penDown = false;
          }
        } else {
          dc->LineTo(p);
        }
        cur = p;
      } else {
        const plat::POINT pts[3] = {ToDevice(m, identity, r.p[i - 2]), ToDevice(m, identity, r.p[i - 1]), p};
        const PieceBox b(cur, pts);
        const std::int64_t s = b.Size();
        if (s > 0) {
          const plat::RECT seen{b.minx, b.miny, plat::SatAdd(b.maxx, 1), plat::SatAdd(b.maxy, 1)};
          if (!clip || Meets(seen, *clip)) {
            if (clip && !penDown) dc->MoveTo(cur);
            if (s < 3) {
              dc->LineTo(p);
            } else {
              dc->PolyBezierTo(pts, 3);
            }
            penDown = true;
          } else {
            penDown = false;
          }
        }
        cur = p;
      }
      return true;
    });
  }
  dc->EndPath();
  if (box) *box = list.BoxOfPoints();
  if (keep && !colors.Changed()) {
    dc->StrokePath(keep);
  } else {
    if (keep) keep->Clear();
    dc->StrokePath();
  }
}

// Stroke and fill through the records as one path; 0 where a poly-Bezier fails.
int FillWalk(const CPathPointList& list, plat::DC* dc, const CMatrix3& m) {
  Records r(list.points);
  const bool identity = m.IsIdentity();
  ColorObjects colors(dc);
  dc->BeginPath();
  const bool whole = Walk(r.p, r.n, [&](std::size_t i, Step step) {
    const PathPoint& rec = r.p[i];
    if (step == Step::Special) {
      if (rec.flags == PP_COLOR) {
        colors.SelectPen(RecordColor(rec));
        colors.SelectBrush(RecordColor(rec));
      }
      return true;
    }
    if (step == Step::Control) return true;
    const plat::POINT p = ToDevice(m, identity, rec);
    if ((rec.flags & 0x70) == PP_START) {
      dc->MoveTo(p);
    } else if (step == Step::Node) {
      dc->LineTo(p);
    } else {
      const plat::POINT pts[3] = {ToDevice(m, identity, r.p[i - 2]), ToDevice(m, identity, r.p[i - 1]), p};
      if (!dc->PolyBezierTo(pts, 3)) return false;
    }
    if (rec.flags & PP_CLOSEEND) dc->CloseFigure();
    return true;
  });
  if (!whole) {
    dc->AbortPath();
    return 0;
  }
  dc->EndPath();
  return dc->StrokeAndFillPath();
}

}  // namespace

void CPathPointList::DrawOutline(plat::DC* dc, const plat::RECT* clip) const {
  if (!dc || !points) return;
  StrokeWalk(*this, dc, clip, matrix, BlockRecords());
}

void CPathPointList::DrawOutlineThrough(plat::DC* dc, const CMatrix3& m, plat::KeptStroke* keep,
                                        PointsBox* box) const {
  if (!dc || !points) {
    if (keep) keep->Clear();
    if (box) *box = PointsBox{};
    return;
  }
  // The whole block: the walk finds its size as it locks it.
  StrokeWalk(*this, dc, nullptr, m, SIZE_MAX, keep, box);
}

bool CPathPointList::DeviceShift(const CMatrix3& from, const CMatrix3& to, plat::POINT* by) const {
  if (!points || from.m00 != to.m00 || from.m01 != to.m01 || from.m10 != to.m10 || from.m11 != to.m11)
    return false;
  const ReadRecords r(points);
  const std::size_t n = r.n;
  // Through either matrix a point is the same products plus that matrix's
  // offset (as ToDevice sums them); an identity takes its own path.
  const bool shared = !from.IsIdentity() && !to.IsIdentity();
  bool first = true;
  std::int64_t dx = 0, dy = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (shared) {
    // Both places of a point at once: its products, then each offset (lanes
    // out of the LONG range, or NaN, read as INT32_MIN and go below).
    const __m128 a0 = _mm_setr_ps(from.m00, from.m01, from.m00, from.m01);
    const __m128 b0 = _mm_setr_ps(from.m10, from.m11, from.m10, from.m11);
    const __m128 off = _mm_setr_ps(from.m20, from.m21, to.m20, to.m21);
    for (; i < n; ++i) {
      const PathPoint& rec = r.p[i];
      if (rec.flags == PP_END) break;
      if (rec.flags >= PP_SPECIAL) continue;
      const __m128 prod = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(rec.x), a0), _mm_mul_ps(_mm_set1_ps(rec.y), b0));
      const __m128i t = _mm_cvttps_epi32(_mm_add_ps(prod, off));
      const std::int64_t lo = _mm_cvtsi128_si64(t), hi = _mm_cvtsi128_si64(_mm_unpackhi_epi64(t, t));
      const std::int32_t ax = std::int32_t(lo), ay = std::int32_t(lo >> 32), bx = std::int32_t(hi),
                         by = std::int32_t(hi >> 32);
      if (ax == INT32_MIN || ay == INT32_MIN || bx == INT32_MIN || by == INT32_MIN) break;  // the plain walk
      const std::int64_t ex = std::int64_t(bx) - ax, ey = std::int64_t(by) - ay;
      if (first) {
        dx = ex, dy = ey, first = false;
      } else if (ex != dx || ey != dy) {
        return false;
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const PathPoint& rec = r.p[i];
    if (rec.flags == PP_END) break;
    if (rec.flags >= PP_SPECIAL) continue;
    plat::POINT a, b;
    if (shared) {
      const float x = rec.x, y = rec.y;
      const float px = x * from.m00 + y * from.m10, py = x * from.m01 + y * from.m11;
      a = {Trunc(px + from.m20), Trunc(py + from.m21)};
      b = {Trunc(px + to.m20), Trunc(py + to.m21)};
    } else {
      a = ToDevice(from, from.IsIdentity(), rec);
      b = ToDevice(to, to.IsIdentity(), rec);
    }
    const std::int64_t ex = std::int64_t(b.x) - std::int64_t(a.x), ey = std::int64_t(b.y) - std::int64_t(a.y);
    if (first) {
      dx = ex, dy = ey, first = false;
    } else if (ex != dx || ey != dy) {
      return false;
    }
  }
  if (first || dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return false;
  *by = {plat::LONG(dx), plat::LONG(dy)};
  return true;
}

bool CPathPointList::DeviceFractions(const CMatrix3& m, Fractions* out) const {
  if (!points || m.IsIdentity()) return false;
  const ReadRecords r(points);
  const std::size_t n = r.n;
  Fractions f;
  const float offset[2] = {m.m20, m.m21};
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const PathPoint& rec = r.p[i];
    if (rec.flags == PP_END) break;
    if (rec.flags >= PP_SPECIAL) continue;
    // The products as ToDevice makes them; their sum with the offset in
    // double, exact but for far apart magnitudes (then within 2^-31 here).
    const float x = rec.x, y = rec.y;
    const float product[2] = {x * m.m00 + y * m.m10, x * m.m01 + y * m.m11};
    for (int a = 0; a < 2; ++a) {
      const double sum = double(product[a]) + double(offset[a]);
      if (!(sum >= 1.0 && sum < 0x1p22)) return false;
      const double fraction = sum - std::floor(sum);
      f.smallest[a] = std::min(f.smallest[a], fraction);
      if (fraction < 1.0 - Fractions::kNearOne) {
        f.largest[a] = std::max(f.largest[a], fraction);
      } else {
        if (f.nearCount[a] == Fractions::kNear) return false;
        f.near[a][f.nearCount[a]++] = product[a];
      }
    }
    any = true;
  }
  if (!any) return false;
  *out = f;
  return true;
}

bool PathDeviceFractions::Moves(int axis, float t0, float t1, double top, std::int64_t* k) const {
  auto plain = [](float t) { return t == 0.0f || (std::fabs(t) >= 0x1p-8f && std::fabs(t) < 0x1p22f); };
  if (axis < 0 || axis > 1 || !plain(t0) || !plain(t1) || !(top <= 0x1p14)) return false;
  const double d = double(t1) - double(t0);  // exact for such offsets
  const double whole = std::nearbyint(d), e = d - whole;
  if (!(std::fabs(e) < 0x1p-12)) return false;
  // Half the spacing of floats just below `top`; the fractions found in
  // double lie within 2^-31 of the exact ones.
  const double half = std::ldexp(1.0, std::ilogb(top) - 24);
  if (!(largest[axis] + std::max(e, 0.0) < 1.0 - half - 0x1p-30)) return false;
  if (e < 0.0 && !(smallest[axis] + e >= 0x1p-30)) return false;
  *k = std::int64_t(whole);
  for (int i = 0; i < nearCount[axis]; ++i) {
    const float p = near[axis][i], s0 = p + t0, s1 = p + t1;
    if (std::int64_t(s1) - std::int64_t(s0) != *k) return false;
  }
  return true;
}

void CPathPointList::DrawOutlineWith(plat::DC* dc, const CMatrix3* m) const {
  if (!dc || !points) return;
  CMatrix3 composed = matrix;
  if (m) composed.Multiply(*m);
  StrokeWalk(*this, dc, nullptr, composed, std::size_t(std::max(count, 0)));
}

int CPathPointList::FillPath(plat::DC* dc) const {
  if (!dc || !points) return 0;
  return FillWalk(*this, dc, matrix);
}

void CPathPointList::DrawFilled(plat::DC* dc) const {
  if (!FillPath(dc)) DrawOutline(dc, nullptr);
}

void CPathPointList::DrawFilledThrough(plat::DC* dc, const CMatrix3& m) const {
  if (!dc || !points) return;
  if (!FillWalk(*this, dc, m)) StrokeWalk(*this, dc, nullptr, m, BlockRecords());
}

void CPathPointList::DrawOutlineInColor(plat::DC* dc, std::uint32_t packed) const {
  if (!dc) return;
  plat::HPEN pen = ThePaletteStore().CreateColorPen(packed, plat::PS_SOLID, 1);
  plat::HPEN oldPen = dc->SelectObject(pen);
  DrawOutline(dc, nullptr);
  dc->SelectObject(oldPen);
  plat::DeleteObject(pen);
}

void CPathPointList::DrawFilledInColor(plat::DC* dc, std::uint32_t packed) const {
  if (!dc) return;
  plat::HPEN pen = ThePaletteStore().CreateColorPen(packed, plat::PS_SOLID, 1);
  plat::HBRUSH brush = ThePaletteStore().CreateColorBrush(packed, plat::BS_SOLID);
  plat::HPEN oldPen = dc->SelectObject(pen);
  plat::HBRUSH oldBrush = dc->SelectObject(brush);
  DrawFilled(dc);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  plat::DeleteObject(brush);
  plat::DeleteObject(pen);
}

bool CPathPointList::HitTest(float x, float y, float tolerance) const {
  if (!points) return false;
  Records r(points);
  const CFPoint at{x, y};
  CFPoint cur{};
  // The walk stops at the first segment within the tolerance.
  return !Walk(r.p, r.n, [&](std::size_t i, Step step) {
    if (step == Step::Special || step == Step::Control) return true;
    const PathPoint& rec = r.p[i];
    const CFPoint node{rec.x, rec.y};
    float hit = -1.0f;
    if (rec.flags & PP_START) {
      // a sub-path start only sets the current point
    } else if (step == Step::Node) {
      CFPoint p = at;
      hit = HitTestSegment(cur.x, cur.y, node.x, node.y, p, tolerance);
    } else {
      CBezierSegment seg{cur, {r.p[i - 2].x, r.p[i - 2].y}, {r.p[i - 1].x, r.p[i - 1].y}, node, {}};
      CFPoint p = at;
      hit = seg.HitTest(p, tolerance);
    }
    cur = node;
    return hit < 0.0f;
  });
}
