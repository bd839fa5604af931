// The bounds of a block's nodes and Bezier pieces: the pieces' samples (in
// vector registers, several at a time), the branchless minimum and maximum,
// CPathBounds and CPathNodeBox.
#include "model/pathbounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/bezier.h"

namespace pathbounds {
namespace {

using namespace pathrec;

// The sample parameters of a Bezier piece that leaves the bounds: t = 0.1,
// 0.11, ... while t < 0.9, t a float stepped by 0.01; the curve's weights at
// each, as the curve evaluation gives them (its value at the unit points).
struct BoundSamples {
  static constexpr int kMax = 96;
  int n = 0;
  float w0[kMax], w1[kMax], w2[kMax], w3[kMax];
  double least[4] = {1, 1, 1, 1};  // the least weight of each point
  BoundSamples() {
    for (float t = 0.1f; t < 0.9f && n < kMax; t += 0.01f, ++n) {
      CFPoint w;
      w0[n] = CBezierSegment{{1, 0}, {0, 0}, {0, 0}, {0, 0}, {}}.PointAt(t, w).x;
      w1[n] = CBezierSegment{{0, 0}, {1, 0}, {0, 0}, {0, 0}, {}}.PointAt(t, w).x;
      w2[n] = CBezierSegment{{0, 0}, {0, 0}, {1, 0}, {0, 0}, {}}.PointAt(t, w).x;
      w3[n] = CBezierSegment{{0, 0}, {0, 0}, {0, 0}, {1, 0}, {}}.PointAt(t, w).x;
      const float ws[4] = {w0[n], w1[n], w2[n], w3[n]};
      for (int i = 0; i < 4; ++i) least[i] = std::min(least[i], double(ws[i]));
    }
  }
};

const BoundSamples& Samples() {
  static const BoundSamples samples;
  return samples;
}

// One axis of a Bezier piece widens the bounds [lo, hi] by its samples, one
// after another as Widen does, with the curve evaluation's sums in its order.
// Samples lie within the piece's coordinates but for rounding: a side the
// piece stays well inside of is left as it is. Else the samples go four at a
// time into a few running extremes: their smallest and largest are what the
// one-by-one widening leaves (which steps over samples that are not numbers),
// unless that extreme is a zero, whose sign depends on the order; then the
// samples go one by one.
// The thread checker cannot run a resolver before it starts: GCC tells of it
// by a macro, clang by its feature test.
#if defined(__SANITIZE_THREAD__)
#define PATHPOINTS_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PATHPOINTS_THREAD_CHECKER 1
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(PATHPOINTS_THREAD_CHECKER)
// Eight samples a step where the processor has the wider registers.
#define SAMPLE_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define SAMPLE_CLONES
#endif

SAMPLE_CLONES void WidenAxisBySamples(float& lo, float& hi, float c0, float c1, float c2, float c3) {
  const float cmin = std::min(std::min(c0, c1), std::min(c2, c3));
  const float cmax = std::max(std::max(c0, c1), std::max(c2, c3));
  const double big = std::max(std::fabs(double(cmin)), std::fabs(double(cmax)));
  const double margin = big * 0x1p-20 + 1e-37;
  const bool low = !(double(cmin) - margin > double(lo));
  const bool high = !(double(cmax) + margin < double(hi));
  if (!low && !high) return;
  const BoundSamples& w = Samples();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  typedef float V8 __attribute__((vector_size(32)));
  // Eight running extremes a side.
  V8 lo8 = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf}, hi8 = -lo8;
  const int pairs = w.n / 8;
  for (int k = 0; k < pairs; ++k) {
    V8 a0, a1, a2, a3;
    std::memcpy(&a0, w.w0 + 8 * k, sizeof a0);
    std::memcpy(&a1, w.w1 + 8 * k, sizeof a1);
    std::memcpy(&a2, w.w2 + 8 * k, sizeof a2);
    std::memcpy(&a3, w.w3 + 8 * k, sizeof a3);
    const V8 u = a0 * c0 + a1 * c1 + a2 * c2 + a3 * c3;
    if (low) lo8 = u < lo8 ? u : lo8;
    if (high) hi8 = u > hi8 ? u : hi8;
  }
  float m = kInf, M = -kInf;
  for (int k = 0; k < 8; ++k) {
    m = std::min(m, lo8[k]);
    M = std::max(M, hi8[k]);
  }
  for (int i = 8 * pairs; i < w.n; ++i) {
    const float v = w.w0[i] * c0 + w.w1[i] * c1 + w.w2[i] * c2 + w.w3[i] * c3;
    m = std::min(m, v);
    M = std::max(M, v);
  }
  if ((low && m == 0.0f) || (high && M == 0.0f)) {
    for (int i = 0; i < w.n; ++i) {
      const float v = w.w0[i] * c0 + w.w1[i] * c1 + w.w2[i] * c2 + w.w3[i] * c3;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return;
  }
  if (low) lo = std::min(lo, m);
  if (high) hi = std::max(hi, M);
}

#if defined(__SSE2__)
// std::min and std::max of doubles, NaN and zeros as they have them, in
// the processor's own instructions: no branch on the values.
inline double MinOf(double x, double y) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(y), _mm_set_sd(x))); }
inline double MaxOf(double x, double y) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(y), _mm_set_sd(x))); }
#else
inline double MinOf(double x, double y) { return std::min(x, y); }
inline double MaxOf(double x, double y) { return std::max(x, y); }
#endif

// The last test of SamplesWithin, for a piece inside [lo, hi] but not well
// inside.
[[gnu::noinline]] bool SamplesWithinNear(float lo, float hi, const double (&c)[4], double cmin, double cmax,
                                         double margin) {
  const double* least = Samples().least;
  double up = cmin - double(lo), down = double(hi) - cmax;
  for (int i = 0; i < 4; ++i) {
    up += least[i] * (c[i] - cmin);
    down += least[i] * (cmax - c[i]);
  }
  return up > 2 * margin && down > 2 * margin;
}

// Whether no sample of an axis of a piece can leave [lo, hi]. A sample is a
// sum of weighted coordinates whose rounding stays below the margin
// WidenAxisBySamples allows; above the least coordinate it lies by at least
// the least weights times the others' distances from it (and as much below
// the greatest), which a side must keep clear of by twice that margin. The
// first two tests, which tell most pieces, are made in the caller.
[[gnu::always_inline]] inline bool SamplesWithin(float lo, float hi, float c0, float c1, float c2, float c3) {
  const double c[4] = {c0, c1, c2, c3};
  const double cmin = MinOf(MinOf(c[0], c[1]), MinOf(c[2], c[3]));
  const double cmax = MaxOf(MaxOf(c[0], c[1]), MaxOf(c[2], c[3]));
  const bool inside = (cmin >= double(lo)) & (cmax <= double(hi));
  const double margin = MaxOf(std::fabs(cmin), std::fabs(cmax)) * 0x1p-20 + 1e-37;
  // Made together, without branching on either (the pieces of a glyph pass
  // one or another in no order). All well inside: the test
  // WidenAxisBySamples makes.
  const bool well = (cmin - margin > double(lo)) & (cmax + margin < double(hi));
  if (!inside | well) return inside;
  return SamplesWithinNear(lo, hi, c, cmin, cmax, margin);
}

}  // namespace

[[gnu::noinline]] void WidenBySamples(float& left, float& top, float& right, float& bottom, float x0,
                                      float y0, float x1, float y1, float x2, float y2, float x3,
                                      float y3) {
  WidenAxisBySamples(left, right, x0, x1, x2, x3);
  WidenAxisBySamples(top, bottom, y0, y1, y2, y3);
}

}  // namespace pathbounds

using namespace pathbounds;

CPathBounds::Box CPathBounds::Sampled(Box b, float x0, float y0, float x1, float y1, float x2,
                                      float y2, float x3, float y3) {
  WidenBySamples(b.l, b.t, b.r, b.b, x0, y0, x1, y1, x2, y2, x3, y3);
  return b;
}

CPathBounds CPathNodeBox::SettleHere(const PathPoint* recs, std::size_t n) const {
  CPathBounds out = from_;
  if (!has_) return out;
  // N: the nodes' box; S: the samples of the pieces sampled so far that leave
  // N (empty while +inf, -inf); R: the two together.
  const CPathBounds::Box nb = box_;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  CPathBounds::Box sb{kInf, kInf, -kInf, -kInf};
  CPathBounds::Box rb = nb;
  auto finite = [](const CPathBounds::Box& b) {
    return std::isfinite(b.l) && std::isfinite(b.t) && std::isfinite(b.r) && std::isfinite(b.b);
  };
  // Whether (x, y) lies within b.
  auto within = [](const CPathBounds::Box& b, float x, float y) {
    return (b.l <= x) & (x <= b.r) & (b.t <= y) & (y <= b.b);
  };
  bool settled = finite(nb);
  for (std::size_t j = 0; settled && j < count_; ++j) {
    const Note& note = notes_[j];
    const std::uint32_t at = note.at;
    if (at < 3 || at >= n) {
      settled = false;
      break;
    }
    const PathPoint* p = recs + at - 3;
    const bool xIn = SamplesWithin(nb.l, nb.r, p[0].x, p[1].x, p[2].x, p[3].x);
    const bool yIn = SamplesWithin(nb.t, nb.b, p[0].y, p[1].y, p[2].y, p[3].y);
    // The tests here made whole, not branching on each part.
    if (xIn & yIn) continue;
    // The samples' extremes; an axis within N is left out (S may then miss
    // a part within N, which the second test above allows for).
    float xl = kInf, xh = -kInf, yl = kInf, yh = -kInf;
    if (!xIn) WidenAxisBySamples(xl, xh, p[0].x, p[1].x, p[2].x, p[3].x);
    if (!yIn) WidenAxisBySamples(yl, yh, p[0].y, p[1].y, p[2].y, p[3].y);
    if (!((xl < nb.l) | (yl < nb.t) | (nb.r < xh) | (nb.b < yh))) continue;
    // Its points within the nodes' box then and the samples so far: not
    // sampled; outside that and N: sampled; else it depends on the rest.
    const CPathBounds::Box lb{std::min(note.l, sb.l), std::min(note.t, sb.t), std::max(note.r, sb.r),
                              std::max(note.b, sb.b)};
    const CPathBounds::Box hb{std::min(nb.l, sb.l), std::min(nb.t, sb.t), std::max(nb.r, sb.r),
                              std::max(nb.b, sb.b)};
    bool inL = true, inH = true;
    for (int k = 0; k < 4; ++k) {
      inL &= within(lb, p[k].x, p[k].y);
      inH &= within(hb, p[k].x, p[k].y);
    }
    if (inL) continue;
    if (inH) {
      settled = false;
      break;
    }
    sb = CPathBounds::Box{std::min(sb.l, xl), std::min(sb.t, yl), std::max(sb.r, xh), std::max(sb.b, yh)};
    rb = CPathBounds::Box{std::min(rb.l, xl), std::min(rb.t, yl), std::max(rb.r, xh), std::max(rb.b, yh)};
  }
  settled = settled && finite(rb) && rb.l != 0.0f && rb.t != 0.0f && rb.r != 0.0f && rb.b != 0.0f;
  if (settled) {
    out.box_ = rb;
    out.has_ = true;
    return out;
  }
  // Node by node, a piece's end with the three records before it.
  for (std::size_t i = 0; i < n; ++i) {
    const PathPoint& pt = recs[i];
    if (!IsNode(pt.flags)) continue;
    if (i >= 3 && IsControl(recs[i - 1].flags)) {
      const PathPoint &p0 = recs[i - 3], &p1 = recs[i - 2], &p2 = recs[i - 1];
      out.PieceEnd(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, pt.x, pt.y);
    } else {
      out.Node(pt.x, pt.y);
    }
  }
  return out;
}
