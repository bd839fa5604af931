// Closed contours of a cut pattern cut down to a box before the shape library
// flattens them, so that a ring of a hundred metres costs what it has inside
// the box, not its length.
#pragma once
#include <cstddef>
#include <vector>

#include "model/geometry.h"
#include "model/pathrecords.h"

namespace patternclip {

// About how many points the shape library flattens the records to (its
// flatness is a hundredth of a millimetre, at most 4096 pieces a curve).
std::size_t FlatPoints(const PathPoint* recs, std::size_t n);

// Appends the closed contours of the records (read as the shape library reads
// them: a start, then nodes, a curve where two control points come before its
// node, a contour closed by a node with the closed-end bit) cut down to the
// box: where a contour leaves the box it runs along the box's sides instead,
// so every point strictly inside the box lies inside as many contours as
// before. Curves are split where they cross a side. Open contours, which fill
// nothing, are left out. The box must be finite.
void ClipToBox(const PathPoint* recs, std::size_t n, const CFRect& box, std::vector<PathPoint>& out);

}  // namespace patternclip
