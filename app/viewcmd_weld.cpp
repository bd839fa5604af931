// Weld, cut, and, xor, the line and reference cuts and the intersection of
// a cut pattern with the selection, through the shape library.
#include "app/viewcmd_weld.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/designview.h"
#include "app/patternclip.h"
#include "app/document.h"
#include "app/rulers.h"
#include "app/selecttracker.h"
#include "app/viewcmd.h"
#include "framework/wnd.h"
#include "framework/waitcursor.h"
#include "model/dllholder.h"
#include "model/groupobject.h"
#include "model/guideline.h"
#include "model/pathobject.h"
#include "model/pathpoints.h"
#include "model/records.h"
#include "model/undoitems.h"

namespace weldcmd {

// A function-local static, set from flexoril::kFileName on the first call; the returned reference
// lets a caller assign another name, and LoadWeldLib reads it again on every load, so a change
// takes effect at the next command.
std::string& LibraryFileName() {
  static std::string name = flexoril::kFileName;
  return name;
}

// A function-local static threshold, 200000 to start. PatternCopyFor clips only when a target's
// summed flat count is strictly greater than this value.
std::size_t& PatternClipAbove() {
  static std::size_t points = 200000;
  return points;
}

// std::fmod keeps the sign of its first argument, so a negative angle is shifted up by 180. For
// example, -30 gives 150, 370 gives 10 and 180 gives 0. A non-finite angle returns false and
// leaves *out unwritten.
bool FoldGuideAngle(double angle, double* out) {
  if (!std::isfinite(angle)) return false;
  double a = std::fmod(angle, 180.0);
  if (a < 0.0) a += 180.0;
  if (a >= 180.0) a = 0.0;  // a tiny negative rounds up to 180
  *out = a;
  return true;
}

}  // namespace weldcmd

namespace {

using WaitCursor = fw::CWaitCursor;

// Sets the file name before every Load, so the library loaded always follows the current
// LibraryFileName. Success means only that Load returned non-null; single entries may still be
// null.
bool LoadWeldLib(CWeldLib& lib) {
  lib.SetFileName(weldcmd::LibraryFileName());
  return lib.Load() != nullptr;
}

// The closed contours of a pattern path: its point records with open
// contours and non-point records dropped, and where each contour starts.
struct PatternContours {
  // Every kept point record, in order, already moved by the pattern's matrix. Pieces index into
  // this vector.
  std::vector<PathPoint> points;
  // A half-open range of points with its bounding box. straight is true only when every record in
  // the range has PP_NODE set, and flat is what patternclip::FlatPoints reports for the range.
  struct Piece {
    std::size_t first, last;  // [first, last) of points
    CFRect bounds;
    bool straight;     // nodes only
    std::size_t flat;  // what the shape library flattens it to
  };
  std::vector<Piece> pieces;
};

PatternContours ReadPattern(const CPathObject& pattern) {
  PatternContours out;
  if (!pattern.points) return out;
  pathrec::Records recs(pattern.points);
  if (!recs.p) return out;
  // Reads no more than the smaller of the record count and pattern.count. A count of zero or less
  // reads nothing and gives no pieces.
  const std::size_t n = std::min<std::size_t>(recs.n, pattern.count > 0 ? std::size_t(pattern.count) : 0);
  // Skips the transform when the matrix is the identity. Otherwise each kept point is mapped into
  // the same space as the other document objects' bounds.
  const bool moved = !pattern.matrix.IsIdentity();
  std::vector<std::size_t> starts;
  std::size_t mark = 0;
  for (std::size_t i = 0; i < n; ++i) {
    PathPoint r = recs.p[i];
    // PP_END is compared against the whole flags value, and reading stops there even when more
    // records follow.
    if (r.flags == PP_END) break;
    // Special records are dropped before any transform or classification, so they never reach
    // points.
    if (r.flags & PP_SPECIAL) continue;
    if (moved) {
      CFPoint q{r.x, r.y};
      pattern.matrix.TransformPoint(q);
      r.x = q.x, r.y = q.y;
    }
    // The bits masked by 0x70 choose between a contour start, an open end and an ordinary record.
    switch (r.flags & 0x70) {
      case PP_START:
        mark = out.points.size();
        while (!starts.empty() && starts.back() >= mark) starts.pop_back();
        starts.push_back(mark);
        out.points.push_back(r);
        break;
      case PP_OPENEND:
        // An open contour is discarded back to and including its start point. For example, a start
        // at index 5 followed by two records and an open end leaves points at size 5.
        out.points.resize(mark);
        while (!starts.empty() && starts.back() >= mark) starts.pop_back();
        break;
      default:
        out.points.push_back(r);
        break;
    }
  }
  // Records before the first start form a piece of their own.
  if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t first = starts[k];
    const std::size_t last = k + 1 < starts.size() ? starts[k + 1] : out.points.size();
    // Skips empty ranges, such as a trailing start whose contour was dropped. This keeps first <
    // last, which ReachesBox relies on.
    if (first >= last) continue;
    // The box is seeded from the piece's first point, so it stays normalized: left ≤ right and top
    // ≤ bottom.
    CFRect b(out.points[first].x, out.points[first].y, out.points[first].x, out.points[first].y);
    bool straight = true;
    for (std::size_t i = first; i < last; ++i) {
      const float x = out.points[i].x, y = out.points[i].y;  // packed: copied out
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      straight = straight && (out.points[i].flags & PP_NODE);
    }
    // The flat count is taken per piece here, so PatternCopyFor can sum it without flattening
    // again.
    out.pieces.push_back({first, last, b, straight, patternclip::FlatPoints(out.points.data() + first, last - first)});
  }
  return out;
}

// Closed-interval overlap, so boxes that only touch at an edge count as meeting. Both boxes must
// be normalized.
bool Meets(const CFRect& a, const CFRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Whether the segment comes within the box.
bool SegmentMeets(double x0, double y0, double x1, double y1, const CFRect& box) {
  // Parametric clipping. Each box side narrows the part [t0, t1] of the segment that lies inside,
  // and the segment misses as soon as that part becomes empty.
  double t0 = 0.0, t1 = 1.0;
  auto clip = [&](double p, double q) {
    // A segment parallel to this side lies inside it only if its start does. For example,
    // (0,0)→(10,0) against top -1 and bottom 1 passes both y tests this way, and the x tests
    // narrow t to [0.2, 0.4] for left 2 and right 4.
    if (p == 0.0) return q >= 0.0;
    const double r = q / p;
    if (p < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  const double dx = x1 - x0, dy = y1 - y0;
  return clip(-dx, x0 - box.left) && clip(dx, box.right - x0) && clip(-dy, y0 - box.top) &&
         clip(dy, box.bottom - y0);
}

// Whether a contour of straight edges comes within the box (a little
// widened) or lies around it: one that does neither fills nothing there.
bool ReachesBox(const std::vector<PathPoint>& points, std::size_t first, std::size_t last, CFRect box) {
  // Widening by 1e-3 lets an edge that lies exactly on the box side, or misses it only by float
  // rounding, still count as meeting.
  constexpr double kSlack = 1e-3;
  box.left -= kSlack, box.top -= kSlack, box.right += kSlack, box.bottom += kSlack;
  const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
  bool around = false;
  // j trails i and starts at last-1, so the closing edge from the last point back to the first is
  // tested too. This needs last > first.
  for (std::size_t i = first, j = last - 1; i < last; j = i++) {
    const double x0 = points[j].x, y0 = points[j].y, x1 = points[i].x, y1 = points[i].y;
    if (SegmentMeets(x0, y0, x1, y1, box)) return true;
    // A crossing-number test for the box centre. An edge that straddles cy and crosses to the
    // right of cx flips around. Because y0 and y1 lie on different sides of cy, the division never
    // has y1 == y0.
    if ((y0 > cy) != (y1 > cy) && cx < x0 + (cy - y0) * (x1 - x0) / (y1 - y0)) around = !around;
  }
  // Reached only when no edge meets the box. An odd crossing count then means the whole box lies
  // inside the contour.
  return around;
}

// The box of the bounds widened by `by`.
CFRect Widened(const CFRect& b, float by) { return CFRect(b.left - by, b.top - by, b.right + by, b.bottom + by); }

// The pieces near the bounds cut down to boxes around them, curved ones only:
// each to a box of its own, wider the larger the piece, so that nested rings
// keep apart along the box sides and the library can still take them in parts.
std::vector<PathPoint> ClippedPieces(const PatternContours& pattern,
                                     const std::vector<const PatternContours::Piece*>& near, const CFRect& bounds) {
  // Width plus height serves as the size measure; for example, a 10×4 piece has size 14.
  const auto sizeOf = [](const PatternContours::Piece* p) {
    return (p->bounds.right - p->bounds.left) + (p->bounds.bottom - p->bounds.top);
  };
  std::vector<float> sizes;
  for (const PatternContours::Piece* p : near)
    if (!p->straight) sizes.push_back(sizeOf(p));
  // Sorted distinct sizes of the curved pieces. A piece's rank is its index here, so pieces of
  // equal size share one box, and each larger size gets a box one step wider.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  // A step between boxes that single precision keeps apart where they lie.
  const float far = std::max({std::fabs(bounds.left), std::fabs(bounds.right), std::fabs(bounds.top),
                               std::fabs(bounds.bottom)}) + 1.0f + 64.0f * float(sizes.size());
  // For example, when far is about 1000 the float spacing is near 6e-5, eight steps are about
  // 5e-4, and step is 0.02. When far is about 1e6 the spacing is 0.0625, so step becomes 0.5.
  const float step = std::max(0.02f, 8.0f * (std::nextafter(far, INFINITY) - far));
  std::vector<PathPoint> recs;
  for (const PatternContours::Piece* p : near) {
    const PathPoint* first = pattern.points.data() + p->first;
    const std::size_t n = p->last - p->first;
    // Straight pieces are copied unchanged. They already passed ReachesBox in PatternCopyFor.
    if (p->straight) {
      recs.insert(recs.end(), first, first + n);
      continue;
    }
    // The size is computed the same way as the stored sizes, so lower_bound finds an exact match.
    // Rank 0 is widened by 1, and rank 2 by 1 + 2·step.
    const auto rank = std::lower_bound(sizes.begin(), sizes.end(), sizeOf(p)) - sizes.begin();
    patternclip::ClipToBox(first, n, Widened(bounds, 1.0f + step * float(rank)), recs);
  }
  return recs;
}

// The pieces of the pattern that meet the bounds as one path, cut down to
// the bounds' neighbourhood when they would flatten to many points; null when
// it would hold one point or none. `work` gets what the library flattens it to.
std::unique_ptr<CPathObject> PatternCopyFor(const PatternContours& pattern, const CFRect& bounds,
                                            std::size_t& work) {
  // Reset first, so every null return reports zero work.
  work = 0;
  std::vector<const PatternContours::Piece*> near;
  std::size_t points = 0;
  for (const PatternContours::Piece& piece : pattern.pieces) {
    if (!Meets(piece.bounds, bounds)) continue;
    // Curved pieces are kept on box overlap alone. A straight one must also cross the box or
    // enclose it, so a polygon whose box merely overlaps the bounds is dropped.
    if (piece.straight && !ReachesBox(pattern.points, piece.first, piece.last, bounds)) continue;
    near.push_back(&piece);
    points += piece.last - piece.first;
    work += piece.flat;
  }
  // A single point or none is not worth sending, so the caller skips this target.
  if (points <= 1) return nullptr;
  std::vector<PathPoint> clipped;
  // After clipping, work and points describe the clipped records, not the original pieces.
  if (work > weldcmd::PatternClipAbove()) {
    clipped = ClippedPieces(pattern, near, bounds);
    work = patternclip::FlatPoints(clipped.data(), clipped.size());
    if (clipped.size() <= 1) return nullptr;
    points = clipped.size();
  }
  auto copy = std::make_unique<CPathObject>();
  // Reserves one slot beyond the records that are added. A failed reservation gives null, and the
  // target is skipped.
  if (!copy->Reserve(points + 1)) return nullptr;
  if (!clipped.empty()) {
    for (const PathPoint& r : clipped) copy->AddPoint(r);
  } else {
    for (const PatternContours::Piece* piece : near)
      for (std::size_t i = piece->first; i < piece->last; ++i) copy->AddPoint(pattern.points[i]);
  }
  copy->EndPoints();
  return copy;
}

// Returns a normalized copy, because Meets and ReachesBox compare left against right and top
// against bottom.
CFRect Normalized(CFRect r) {
  r.Normalize();
  return r;
}

}  // namespace

// Returns an empty cut when there is no document or the pattern is not a path. Each selected
// non-image object becomes a target: a path form with subgroups flattened and its transform
// applied, paired with its own pattern copy. Targets whose copy comes back null are left out, and
// cut.work sums the flat counts of those kept.
CVORLAN98View::PatternCut CVORLAN98View::PreparePatternCut(CGraphObject* pattern) {
  WaitCursor wait;
  PatternCut cut;
  CVORLAN98Doc* doc = GetDoc();
  if (!doc || !pattern || pattern->kind != OBJ_PATH) return cut;
  const PatternContours contours = ReadPattern(static_cast<CPathObject&>(*pattern));
  for (int i = 0; i < doc->GetObjectCount(); ++i) {
    CGraphObject* o = doc->GetObjectAt(i);
    if (!o || o->selected == 0 || o->kind == OBJ_IMAGE) continue;
    // Set as soon as a candidate is found, even if its conversion or copy fails later. Because of
    // this, CutWithPattern may load the library and still return null.
    cut.any = true;
    PatternCut::Target t;
    t.shape = o->ConvertToPath(-1);
    if (!t.shape) continue;
    if (t.shape->kind == OBJ_GROUP) static_cast<CGroupObject&>(*t.shape).FlattenSubgroups();
    // Applies the transform into the points, as ReadPattern does for the pattern, so the bounds
    // used next match the points sent to the library.
    if (t.shape->kind == OBJ_PATH) static_cast<CPathObject&>(*t.shape).ApplyTransform();
    std::size_t work = 0;
    t.copy = PatternCopyFor(contours, Normalized(t.shape->bounds), work);
    if (!t.copy) continue;
    cut.work += work;
    cut.targets.push_back(std::move(t));
  }
  return cut;
}

// Never touches the document. Returns null when there were no candidates, the library fails to
// load or lacks its And entry, or no target gives a piece. A target that fails to write or is
// refused is skipped without notice. The group is created only on the first piece.
std::unique_ptr<CGroupObject> CVORLAN98View::CutWithPattern(PatternCut& cut) {
  WaitCursor wait;
  CWeldLib lib;
  if (!cut.any || !LoadWeldLib(lib) || !lib.dllWeldAnd) return nullptr;
  // The marks are XOR: erased once, not toggled per object.
  if (m_tracker) m_tracker->ClearSelection(nullptr, false);
  std::unique_ptr<CGroupObject> result;
  for (PatternCut::Target& t : cut.targets) {
    CFlexorilBlock a, b;
    if (!a.Write(*t.shape) || !b.Write(*t.copy)) continue;
    // TakeResultBlock turns the library's returned block into an object; a null result is skipped.
    std::unique_ptr<CGraphObject> piece = TakeResultBlock(lib.dllWeldAnd(a.Get(), b.Get()));
    if (!piece) continue;
    if (!result) result = std::make_unique<CGroupObject>();
    result->AddChild(std::move(piece));
  }
  return result;
}

std::unique_ptr<CGroupObject> CVORLAN98View::IntersectPatternWithSelection(CGraphObject* pattern) {
  // The two steps run back to back, with no check of cut.work between them.
  PatternCut cut = PreparePatternCut(pattern);
  return CutWithPattern(cut);
}

namespace {

// The range map at the end covers ID_WELD through ID_WELD_XOR, so these four values must stay
// consecutive.
constexpr std::uint32_t ID_WELD = 32830;
constexpr std::uint32_t ID_WELD_CUT = 32831;
constexpr std::uint32_t ID_WELD_AND = 32832;
constexpr std::uint32_t ID_WELD_XOR = 32833;
constexpr std::uint32_t ID_REFERENCE_CUT = 32887;

// Any other id gives null. CallWeld then returns null, and WeldObjects does nothing. An entry can
// also be null when the library lacks it.
flexoril::WeldFn WeldEntry(const CWeldLib& lib, std::uint32_t op) {
  switch (op) {
    case ID_WELD:
      return lib.dllWeld;
    case ID_WELD_CUT:
      return lib.dllWeldCut;
    case ID_WELD_AND:
      return lib.dllWeldAnd;
    case ID_WELD_XOR:
      return lib.dllWeldXor;
    default:
      return nullptr;
  }
}

// One call on the path forms of a and b (a path is sent as it is).
std::unique_ptr<CGraphObject> CallWeld(flexoril::WeldFn fn, CGraphObject& a, CGraphObject& b) {
  if (!fn) return nullptr;
  std::unique_ptr<CGraphObject> ca, cb;
  CGraphObject* pa = &a;
  CGraphObject* pb = &b;
  // Non-path objects are converted, and ca or cb owns the copy while it is written. A path object
  // is sent directly, without conversion.
  if (a.kind != OBJ_PATH) pa = (ca = a.ConvertToPath(-1)).get();
  if (b.kind != OBJ_PATH) pb = (cb = b.ConvertToPath(-1)).get();
  if (!pa || !pb) return nullptr;
  CFlexorilBlock sa, sb;
  if (!sa.Write(*pa) || !sb.Write(*pb)) return nullptr;
  // The converted copies are freed once written. The blocks alone carry the data into the call.
  ca.reset();
  cb.reset();
  return TakeResultBlock(fn(sa.Get(), sb.Get()));
}

// The object's path form as one flat group, as the line cut sends it.
std::unique_ptr<CGroupObject> FlatGroupOf(CGraphObject& o) {
  // A group is moved out of the generic pointer after its kind is checked, and any other shape is
  // wrapped in a new group. Either way, subgroups are flattened, so the library gets one level of
  // children.
  std::unique_ptr<CGraphObject> shape = o.ConvertToPath(-1);
  if (!shape) return nullptr;
  std::unique_ptr<CGroupObject> group;
  if (shape->kind == OBJ_GROUP) {
    group.reset(static_cast<CGroupObject*>(shape.release()));
  } else {
    group = std::make_unique<CGroupObject>();
    group->AddChild(std::move(shape));
  }
  group->FlattenSubgroups();
  return group;
}

std::unique_ptr<CGraphObject> CallLineCut(const CWeldLib& lib, CGraphObject& o, float x1, float y1, float x2,
                                          float y2) {
  // Returns null when the library lacks the entry, conversion fails or writing fails. The line's
  // end points are passed as given.
  if (!lib.dllLineCut) return nullptr;
  std::unique_ptr<CGroupObject> group = FlatGroupOf(o);
  CFlexorilBlock block;
  if (!group || !block.Write(*group)) return nullptr;
  return TakeResultBlock(lib.dllLineCut(block.Get(), x1, y1, x2, y2));
}

// Takes the object out of the document: an undo item keeps it while the
// view records, else it is deleted.
void TakeOut(CVORLAN98View& view, CVORLAN98Doc& doc, CGraphObject* o) {
  // A negative index means the object was not in the document, and nothing else happens. Its area
  // is invalidated, and the hover and edit pointers are cleared, before the object can be deleted.
  // The undo item keeps the index, so undo can put the object back at the same place.
  const int index = doc.RemoveObject(o);
  if (index < 0) return;
  o->InvalidateObjectRect(&view, true);
  if (view.GetHoverObject() == o) view.SetHoverObject(nullptr);
  if (view.GetEditObject() == o) view.SetEditObject(nullptr);
  CUndoList* undo = view.GetUndoList();
  if (undo->GetRecordDepth() != 0)
    undo->AppendUndoItem(std::make_unique<CUndoDelete>(o, index));
  else
    DeleteDetachedObject(&doc, o);
}

CGraphObject* AddOnTop(CVORLAN98View& view, CVORLAN98Doc& doc, std::unique_ptr<CGraphObject> o) {
  // Ownership leaves the unique_ptr here. The undo item is appended before AddObject, and only
  // while a record is open.
  CGraphObject* raw = o.release();
  CUndoList* undo = view.GetUndoList();
  if (undo->GetRecordDepth() != 0) undo->AppendUndoItem(std::make_unique<CUndoAddObject>(raw));
  doc.AddObject(raw, true);
  return raw;
}

// Selected objects other than images, from the last of the list to the first.
std::vector<CGraphObject*> SelectedTopDown(const CVORLAN98Doc& doc) {
  std::vector<CGraphObject*> out;
  // Walks from the last index down, so objects[0] is the last selected object in the document's
  // list.
  for (int i = doc.GetObjectCount() - 1; i >= 0; --i)
    if (CGraphObject* o = doc.GetObjectAt(i); o && o->selected != 0 && o->kind != OBJ_IMAGE) out.push_back(o);
  return out;
}

}  // namespace

// One operation on two objects, outside the document and without undo. Returns null on a null
// argument, a load failure, an unknown op or a refused call.
std::unique_ptr<CGraphObject> CVORLAN98View::WeldPair(std::uint32_t op, CGraphObject* a, CGraphObject* b) {
  CWeldLib lib;
  if (!a || !b || !LoadWeldLib(lib)) return nullptr;
  return CallWeld(WeldEntry(lib, op), *a, *b);
}

void CVORLAN98View::WeldObjects(std::uint32_t op) {
  WaitCursor wait;
  CVORLAN98Doc* doc = GetDoc();
  if (!doc) return;
  CWeldLib lib;
  if (!LoadWeldLib(lib)) return;
  const flexoril::WeldFn fn = WeldEntry(lib, op);
  std::vector<CGraphObject*> objects = SelectedTopDown(*doc);
  // Returns before the selection is cleared or the undo record is started, so nothing changes when
  // the op is unknown or fewer than two objects are selected.
  if (!fn || objects.size() < 2) return;
  CSelectTracker* tracker = Tracker();
  if (tracker) tracker->ClearSelection(nullptr, false);
  m_undo.StartRecord(0);
  std::unique_ptr<CGraphObject> result;
  // Weld: the topmost object with a group of all the others in one call.
  if (op == ID_WELD) {
    // welded lists only the originals whose conversion succeeded, plus objects[0], and they are
    // taken out only when the whole call returns a result.
    std::unique_ptr<CGraphObject> first = objects[0]->ConvertToPath(-1);
    auto rest = std::make_unique<CGroupObject>();
    std::vector<CGraphObject*> welded{objects[0]};
    for (std::size_t i = 1; i < objects.size(); ++i)
      if (std::unique_ptr<CGraphObject> p = objects[i]->ConvertToPath(-1)) {
        rest->AddChild(std::move(p));
        welded.push_back(objects[i]);
      }
    rest->FlattenSubgroups();
    if (first && rest->GetChildCount() > 0) result = CallWeld(fn, *first, *rest);
    if (result)
      for (CGraphObject* o : welded) TakeOut(*this, *doc, o);
  }
  // Else pairwise, the result so far first: a pair the library refuses stays.
  if (!result) {
    for (CGraphObject* o : objects) {
      if (!result) {
        result = o->ConvertToPath(-1);
        if (result) TakeOut(*this, *doc, o);
        continue;
      }
      if (std::unique_ptr<CGraphObject> r = CallWeld(fn, *result, *o)) {
        TakeOut(*this, *doc, o);
        result = std::move(r);
      }
    }
  }
  // The result goes on top of the list and becomes the only selection.
  if (result) {
    CGraphObject* added = AddOnTop(*this, *doc, std::move(result));
    if (tracker) tracker->Select(added);
    Invalidate();
  }
  // Reached on every path after StartRecord, so each record is closed.
  m_undo.EndRecord();
}

// The parameters are ignored; the line runs from the drag's start point to its last point. A
// non-null o implies a non-null tracker, which is why the tracker is used unchecked below. The
// object must still be in the document.
void CVORLAN98View::LineCutObject(std::uint32_t, float, float) {
  WaitCursor wait;
  CWeldLib lib;
  if (!LoadWeldLib(lib)) return;
  CVORLAN98Doc* doc = GetDoc();
  CSelectTracker* tracker = Tracker();
  CGraphObject* o = tracker ? tracker->GetCurrentObject() : nullptr;
  if (!doc || !o || o->kind == OBJ_IMAGE || doc->IndexOfObject(o) < 0) return;
  const ObjectDragState& d = ObjectDrag();
  std::unique_ptr<CGraphObject> pieces = CallLineCut(lib, *o, d.start.x, d.start.y, d.last.x, d.last.y);
  // Nothing back: the object stays as it was.
  if (!pieces) return;
  m_undo.StartRecord(0);
  tracker->ClearSelection(nullptr, false);
  TakeOut(*this, *doc, o);
  CGraphObject* added = AddOnTop(*this, *doc, std::move(pieces));
  tracker->Select(added);
  m_undo.EndRecord();
  Invalidate();
}

void CVORLAN98View::ReferenceLineCut() {
  WaitCursor wait;
  CVORLAN98Doc* doc = GetDoc();
  auto* guide = m_rulers ? dynamic_cast<CGuideLine*>(m_rulers->Guides().GetSelectedGuide()) : nullptr;
  double angle = 0.0;
  if (!doc || !guide || !weldcmd::FoldGuideAngle(guide->angle, &angle)) return;
  CWeldLib lib;
  if (!LoadWeldLib(lib)) return;
  std::vector<CGraphObject*> objects = SelectedTopDown(*doc);
  // Reversed into list order, so the pieces are added on top in the same order as the objects they
  // came from.
  std::reverse(objects.begin(), objects.end());
  if (objects.empty()) return;
  CSelectTracker* tracker = Tracker();
  if (tracker) tracker->ClearSelection(nullptr, false);
  m_undo.StartRecord(0);
  // The guide angle in radians, using the guide's position (gx, gy).
  const double r = angle / 180.0 * 3.1415926;
  const double gx = guide->x, gy = guide->y;
  std::unique_ptr<CGroupObject> collected;
  for (CGraphObject* o : objects) {
    CFRect b = o->bounds;
    b.Normalize();
    float x1, y1, x2, y2;
    // For shallow guides the x ends are fixed 10 past the box sides and y is solved from the
    // slope; steep guides fix y instead. This way neither form divides by a cosine or sine near
    // zero. For example, at 30° through (0,0) with a box from x=0 to x=100, the line runs from
    // (-10, 5.77) to (110, -63.5).
    if (angle < 45.0 || angle > 135.0) {
      x1 = b.left - 10.0f, x2 = b.right + 10.0f;
      y1 = float(gy + std::sin(r) * (gx - x1) / std::cos(r));
      y2 = float(gy + std::sin(r) * (gx - x2) / std::cos(r));
    } else {
      y1 = b.top - 10.0f, y2 = b.bottom + 10.0f;
      x1 = float(gx + std::cos(r) * (gy - y1) / std::sin(r));
      x2 = float(gx + std::cos(r) * (gy - y2) / std::sin(r));
    }
    std::unique_ptr<CGraphObject> pieces = CallLineCut(lib, *o, x1, y1, x2, y2);
    // Nothing back: the object stays.
    if (!pieces) continue;
    TakeOut(*this, *doc, o);
    if (!collected) collected = std::make_unique<CGroupObject>();
    collected->AddChild(std::move(pieces));
  }
  // Flattening makes each piece its own top-level object. Detaching index 0 repeatedly adds the
  // pieces in order, and they are left unselected.
  if (collected) {
    collected->FlattenSubgroups();
    while (collected->GetChildCount() > 0) AddOnTop(*this, *doc, collected->children.Detach(0));
  }
  if (tracker) tracker->GetSelectionRect(nullptr);
  m_undo.EndRecord();
  Invalidate();
}

namespace {

// The command id itself is passed to WeldObjects as op.
void OnWeld(CVORLAN98View& v, fw::UINT id) { v.WeldObjects(id); }
void OnLineCutTool(CVORLAN98View& v) { v.SetTool(ID_TOOL_LINE_CUT); }
void OnReferenceCut(CVORLAN98View& v) { v.ReferenceLineCut(); }

// Selected objects and selected images, counted from the flags.
void CountSelection(CVORLAN98View& v, int* objects, int* images) {
  *objects = *images = 0;
  CVORLAN98Doc* doc = v.GetDoc();
  for (int i = 0; doc && i < doc->GetObjectCount(); ++i)
    if (CGraphObject* o = doc->GetObjectAt(i); o && o->selected != 0) {
      ++*objects;
      *images += o->kind == OBJ_IMAGE;
    }
}

void OnUpdateOneShape(CVORLAN98View& v, fw::CCmdUI* ui) {
  int n, images;
  CountSelection(v, &n, &images);
  ui->Enable(n == 1 && images == 0);
}

void OnUpdateSomeShapes(CVORLAN98View& v, fw::CCmdUI* ui) {
  int n, images;
  CountSelection(v, &n, &images);
  ui->Enable(n >= 1 && images == 0);
}

// Cut, And and Xor need exactly two selected shapes, although WeldObjects accepts two or more.
// ID_WELD has no update handler here.
void OnUpdateTwoShapes(CVORLAN98View& v, fw::CCmdUI* ui) {
  int n, images;
  CountSelection(v, &n, &images);
  ui->Enable(n == 2 && images == 0);
}

// Needs at least one selected non-image and a selected guide. ReferenceLineCut also requires that
// guide to be a CGuideLine with a finite angle.
void OnUpdateReferenceCut(CVORLAN98View& v, fw::CCmdUI* ui) {
  int n, images;
  CountSelection(v, &n, &images);
  CViewRulers* rulers = v.GetRulers();
  ui->Enable(n > images && rulers && rulers->Guides().HasSelectedGuide());
}

}  // namespace

// The range entries assume the ids between their ends are consecutive.
FW_BEGIN_COMMAND_FAMILY(CVORLAN98View, viewcmd::WeldMap)
VIEW_ON_COMMAND_RANGE(ID_WELD, ID_WELD_XOR, OnWeld)
VIEW_ON_COMMAND(ID_TOOL_LINE_CUT, OnLineCutTool)
VIEW_ON_COMMAND(ID_REFERENCE_CUT, OnReferenceCut)
VIEW_ON_UPDATE(ID_TOOL_LINE_CUT, OnUpdateOneShape)
VIEW_ON_UPDATE(ID_TOOL_PARALLEL_CUT, OnUpdateSomeShapes)
VIEW_ON_UPDATE_RANGE(ID_TOOL_RADIATION_CUT, ID_TOOL_CIRCLE_CUT, OnUpdateOneShape)
VIEW_ON_UPDATE_RANGE(ID_WELD_CUT, ID_WELD_XOR, OnUpdateTwoShapes)
VIEW_ON_UPDATE(ID_REFERENCE_CUT, OnUpdateReferenceCut)
FW_END_COMMAND_FAMILY()
