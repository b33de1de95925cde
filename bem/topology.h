// Which side of the boundary mesh the solid lies on, read from the mesh itself.
#pragma once

#include "problem.h"

namespace bem {

enum class RegionKind {
  open,              // some edge is used by one element, or by more than two
  closed_bounded,    // every edge shared by two elements; the solid is inside (volume > 0)
  closed_unbounded,  // the same, with the solid outside: a cavity in the infinite solid
};

struct Region {
  RegionKind kind;
  double volume;  // signed volume enclosed by a closed boundary; 0 for an open one
};

// A closed boundary is one whose every edge is shared by exactly two elements that traverse
// it in opposite directions. Its signed volume (1/3) sum area_e (c_e - x0) . n_e, with c_e the
// centroid and x0 point 1, is positive when the normals point out of the solid and the solid
// is inside; several closed surfaces add their volumes, so a hollow sphere is bounded. An edge
// shared by two elements that traverse it in the same direction (a flipped element) ends the
// process with a message naming both elements and the edge's points.
Region boundary_region(const Problem& p, const char* routine);

}  // namespace bem
