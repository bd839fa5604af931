// The arc builder: an elliptical arc as a point list of Bezier pieces.
#pragma once
#include <memory>

#include "model/pathpoints.h"

// Elliptical arc in the rectangle, counter-clockwise (y up) from start to end
// (radians), at most one Bezier piece per quarter.
std::unique_ptr<CPathPointList> MakeArcPointList(float x1, float y1, float x2, float y2,
                                                 float start, float end);
