// Random small figures for the kept-stroke tests: a seeded generator, and a
// path through points of curves and lines alternately, moved by whole pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dc.h"

namespace smallfigures {

struct Seeded {
  std::uint32_t seed = 7;
  int operator()(int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % std::uint32_t(n));
  }
};

// pts[0], then in threes a curve or (every other three) a line to the third.
inline void Path(plat::DC& dc, const std::vector<plat::POINT>& pts, plat::POINT by, bool close) {
  dc.BeginPath();
  dc.MoveTo(pts[0].x + by.x, pts[0].y + by.y);
  for (std::size_t i = 1; i + 2 < pts.size(); i += 3) {
    const plat::POINT bez[] = {{pts[i].x + by.x, pts[i].y + by.y},
                               {pts[i + 1].x + by.x, pts[i + 1].y + by.y},
                               {pts[i + 2].x + by.x, pts[i + 2].y + by.y}};
    if (i % 2)
      dc.PolyBezierTo(bez, 3);
    else
      dc.LineTo(bez[2].x, bez[2].y);
  }
  if (close) dc.CloseFigure();
  dc.EndPath();
}

}  // namespace smallfigures
