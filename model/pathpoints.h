// The point list that owns a movable block of path point records, and the
// builder that writes a new one in one go. Beside it, each in its own file:
// the records and their walk (pathrecords.h), the bounds (pathbounds.h), the
// drawing walk (pathdraw.h, pathdraw.cpp), the export writers (pathexport.h)
// and the arc builder (patharc.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/geometry.h"
#include "model/pathdraw.h"
#include "model/pathrecords.h"
#include "platform/gmem.h"

namespace plat {
class DC;
class KeptStroke;
}

class CPathBounds;

// A pending transform, a movable block of PathPoint records and the bounds of
// the points. The block always has room for capacity + 2 records; it starts at
// 100 records, grows by 50 and is trimmed when the end record is appended.
// The list owns its block and frees it when destroyed; DetachPoints hands the
// block over to another owner.
class CPathPointList {
 public:
  static constexpr int kFirstCapacity = 100;
  static constexpr int kGrowBy = 50;

  CMatrix3 matrix;
  plat::HGLOBAL points = 0;
  std::int32_t capacity = 0;
  std::int32_t count = 0;
  // min x, min y, max x, max y of the nodes; all 0.0 while hasBounds is false.
  CFRect bounds;
  bool hasBounds = false;

  CPathPointList() = default;
  ~CPathPointList();
  CPathPointList(const CPathPointList&) = delete;
  CPathPointList& operator=(const CPathPointList&) = delete;

  void FreePoints();
  // The block, now the caller's; the list is left empty.
  plat::HGLOBAL DetachPoints();
  // Records the block can hold (its size / 9).
  std::size_t BlockRecords() const;

  int AddPoint(const PathPoint& pt);
  int AddPoint(float x, float y, std::uint8_t flags) { return AddPoint(PathPoint{x, y, flags}); }
  int AppendPoint(const PathPoint& pt);
  int EndPoints();
  void CloseSubpath();
  void RemoveEndRecords();
  void ReopenLastSubpath();
  // Null when this list has no block.
  std::unique_ptr<CPathPointList> Clone(const CMatrix3* m = nullptr) const;
  void Transform(const CMatrix3* m);
  void ApplyTransform();
  void AppendList(CPathPointList* other);
  std::unique_ptr<CPathPointList> ReverseSubpaths();

  // Path records: "#", u32 length L = 69 + 9n, kind 128, u16 flags, bounds,
  // matrix, u32 colour, u32 n, n records ending with the end record, 0xF1, 0xFF.
  // Null for anything that is not a whole, consistent path record within `size`.
  static std::unique_ptr<CPathPointList> CreateFromRecord(const std::uint8_t* rec,
                                                          std::size_t size);
  static std::unique_ptr<CPathPointList> CreateFromRecord(plat::HGLOBAL block);
  // A new block into *out; returns the length, or 0 (and *out = 0) for fewer
  // than two records before the end record.
  std::uint32_t SaveToRecord(plat::HGLOBAL* out) const;

  // The drawing walk, in pathdraw.cpp.
  // Stroked as one platform path; with a clip (device), moves and lines
  // outside it are skipped.
  void DrawOutline(plat::DC* dc, const plat::RECT* clip = nullptr) const;
  // Through the pending matrix composed with m, no clip, at most count records.
  void DrawOutlineWith(plat::DC* dc, const CMatrix3* m = nullptr) const;
  // Stroke and fill; the platform's result, 0 without a block or when a
  // poly-Bezier fails.
  int FillPath(plat::DC* dc) const;
  void DrawFilled(plat::DC* dc) const;
  // The same with a solid one-pixel pen (and brush) of a packed colour,
  // selected for the call only.
  void DrawOutlineInColor(plat::DC* dc, std::uint32_t packed) const;
  void DrawFilledInColor(plat::DC* dc, std::uint32_t packed) const;
  void Draw(plat::DC* dc) const { DrawFilled(dc); }
  bool HitTest(float x, float y, float tolerance) const;
  // The box of the points (records below PP_SPECIAL up to the end record)
  // in the list's own units.
  using PointsBox = PathPointsBox;
  PointsBox BoxOfPoints() const;
  // DrawOutline and DrawFilled through m in place of the pending matrix;
  // with `keep`, the stroke's pixels are kept there for DC::StrokeKept (not
  // for a list with colour records); with `box`, BoxOfPoints is left there
  // (gathered as the walk goes where it can).
  void DrawOutlineThrough(plat::DC* dc, const CMatrix3& m, plat::KeptStroke* keep = nullptr,
                          PointsBox* box = nullptr) const;
  void DrawFilledThrough(plat::DC* dc, const CMatrix3& m) const;
  // The whole-pixel move taking each point's device place through `from` to
  // its place through `to` (as a stroke through them meets it); false where
  // the two differ other than by a shared move.
  bool DeviceShift(const CMatrix3& from, const CMatrix3& to, plat::POINT* by) const;
  // The points' device places through a matrix before their truncation.
  using Fractions = PathDeviceFractions;
  // False for the identity, without points, where a place is not finite,
  // lies below 1 or from 2^22, or where more come near.
  bool DeviceFractions(const CMatrix3& m, Fractions* out) const;

 private:
  friend class CPathPointBuilder;
  bool Grow();
  // The bounds for the point just written as record n - 1 of recs.
  void KeepBounds(const PathPoint* recs, std::size_t available, int n);
};

// v / 3 as the float division gives it, by a multiplication in double: the
// product lies within 2^-52 of v / 3, while no float v has v / 3 nearer than
// 2^-25 (relative) to a halfway point between floats, so both round alike.
inline float ThirdOf(float v) { return float(double(v) * (1.0 / 3.0)); }

// Builds a new list point by point with its records in a working buffer that
// grows geometrically; the list's block is written once, when the end record
// is appended (trimmed as the list trims it) or when the builder goes (with
// the capacity the list's own growth would have reached). The list gets the
// same records, counts and bounds as through its own AddPoint. Nothing else
// may touch the list while the builder lives. A list that already has a block
// is built through its own AddPoint.
class CPathPointBuilder {
 public:
  explicit CPathPointBuilder(CPathPointList& list);
  ~CPathPointBuilder();
  CPathPointBuilder(const CPathPointBuilder&) = delete;
  CPathPointBuilder& operator=(const CPathPointBuilder&) = delete;

  int AddPoint(const PathPoint& pt) { return AddPoints(&pt, 1); }
  int AddPoint(float x, float y, std::uint8_t flags) { return AddPoint(PathPoint{x, y, flags}); }
  // The points one after another, as AddPoint would add them.
  int AddPoints(const PathPoint* pts, std::size_t n);
  // Room for n points to be written in place; Commit(k) then adds the first
  // k of them as AddPoints would. Valid until the next call.
  PathPoint* Room(std::size_t n);
  int Commit(std::size_t k);
  // The same for k records without an end record whose bounds `kept` has
  // kept, one after another from the list's.
  int Commit(std::size_t k, const CPathBounds& kept);
  int EndPoints() { return AddPoint(PathPoint{0.0f, 0.0f, PP_END}); }
  int count() const { return direct_ ? list_.count : std::int32_t(buf_->size); }

  struct Buffer {
    std::unique_ptr<PathPoint[]> p;
    std::size_t size = 0, cap = 0;
  };

 private:
  void Flush();

  CPathPointList& list_;
  Buffer* buf_ = nullptr;
  bool direct_;
  bool dirty_ = false;  // records the block does not hold yet
  // The capacity the list's own growth would have now.
  std::int32_t capacity_ = 0;
};

// Copies the source's records before its end record onto the target, the
// first as a plain node continuing the target's sub-path, then ends the target.
int AppendContinuation(CPathPointList& target, const CPathPointList& source);
