// How the closed contours of one path lie against each other, found in one
// sweep over their edges: many contours cost about their edges, not their
// square.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <clipper.hpp>

namespace flx {

struct Nesting {
  // Contours around each one.
  std::vector<std::uint32_t> depth;
  // The innermost contour around each one; -1 for none.
  std::vector<std::int32_t> parent;
};

// The nesting of contours (each of at least three points) of which no two
// edges meet, but neighbours at their shared corner (and there without
// folding back along each other): the contours are simple and neither cross
// nor touch. With `touches`, two contours may also touch at a corner of
// both, neither passing into the other there. Nothing when two edges meet
// otherwise.
std::optional<Nesting> NestingOf(const ClipperLib::Paths& closed, bool touches = false);

// Takes out the corners where a closed contour turns straight back along
// itself, and repeated points: what bounds no area. Empty when fewer than
// three corners are left.
void DropSpikes(ClipperLib::Path& contour);

}  // namespace flx
