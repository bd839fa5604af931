// The export writers of a point list, appending to `out` through the list's
// pending matrix. HPGL: "PU"/"PD" moves, x and y cut to integers toward zero
// (saturating), curves flattened by WriteHpglBezier. EPS: Illustrator path
// operators, "%.3f". Points that are not finite are skipped, and so are
// sub-paths of a start alone (they paint nothing).
#pragma once
#include <string>

#include "model/geometry.h"

class CPathPointList;

void WriteHpgl(const CPathPointList& list, std::string& out);
void WriteEps(const CPathPointList& list, std::string& out);
// One cubic segment as "PD" moves: split until both end tangents are within
// 5 degrees of the chord, at most 11 levels deep.
void WriteHpglBezier(std::string& out, const CFPoint p[4], int depth);
