// Path point records: the record, its flags, bounded views of a block of
// them and the one walk over them that the list's walks share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gmem.h"

// Flag bits of a point record (flags below 0x80).
constexpr std::uint8_t PP_NODE = 0x01;      // on-curve node; clear: Bezier control point
constexpr std::uint8_t PP_SELECTED = 0x08;  // selected for node editing
constexpr std::uint8_t PP_START = 0x10;     // first node of a sub-path
constexpr std::uint8_t PP_OPENEND = 0x20;   // last node of an open sub-path
constexpr std::uint8_t PP_CLOSEEND = 0x40;  // last node of a closed sub-path
// Records of 0x80 and above are not points.
constexpr std::uint8_t PP_SPECIAL = 0x80;
constexpr std::uint8_t PP_COLOR = 0x81;  // bytes 0..2: red, green, blue
constexpr std::uint8_t PP_END = 0xFF;

#pragma pack(push, 1)
struct PathPoint {
  float x;
  float y;
  std::uint8_t flags;
};
#pragma pack(pop)
static_assert(sizeof(PathPoint) == 9);

// Walking a block of records: a locked view bounded by the block's size, and
// the kinds of record by their flags.
namespace pathrec {

constexpr std::size_t kRec = sizeof(PathPoint);

struct Records {
  explicit Records(plat::HGLOBAL h) : guard(h, &bytes) {
    if (guard) {
      p = guard.as<PathPoint>();
      n = bytes / kRec;
    }
  }
  std::size_t bytes = 0;
  plat::GlobalLockGuard guard;
  PathPoint* p = nullptr;
  std::size_t n = 0;
};

// The same bounded view for reading only, without a lock counted: for the
// drawing's walks, which run on several threads over shared glyphs.
struct ReadRecords {
  explicit ReadRecords(plat::HGLOBAL h) {
    std::size_t bytes = 0;
    if (const void* b = plat::GlobalBytes(h, &bytes)) {
      p = static_cast<const PathPoint*>(b);
      n = bytes / kRec;
    }
  }
  const PathPoint* p = nullptr;
  std::size_t n = 0;
};

inline bool IsPoint(std::uint8_t f) { return f < PP_SPECIAL; }
inline bool IsNode(std::uint8_t f) { return f < PP_SPECIAL && (f & PP_NODE); }
inline bool IsControl(std::uint8_t f) { return f < PP_SPECIAL && !(f & PP_NODE); }
inline bool EndsContour(std::uint8_t f) { return f < PP_SPECIAL && (f & (PP_OPENEND | PP_CLOSEEND)); }

// What a record is to a walk: not a point (a colour record or another of
// 0x80 and above), a control point, a node a line reaches (or a start), or a
// node ending a Bezier piece over the two records before it.
enum class Step : std::uint8_t { Special, Control, Node, PieceEnd };

// Walks p[0, n) up to the end record: fn(i, step) for each record; a node
// ends a piece where it follows a control point and has two records before
// it. Stops where fn gives false; whether it went to the end.
template <class Fn>
inline bool Walk(const PathPoint* p, std::size_t n, Fn&& fn) {
  bool afterControl = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t f = p[i].flags;
    if (f == PP_END) break;
    Step step;
    if (f >= PP_SPECIAL) {
      step = Step::Special;
    } else if (!(f & PP_NODE)) {
      step = Step::Control;
    } else {
      step = afterControl && i >= 2 ? Step::PieceEnd : Step::Node;
    }
    if (step != Step::Special) afterControl = step == Step::Control;
    if (!fn(i, step)) return false;
  }
  return true;
}

}  // namespace pathrec
