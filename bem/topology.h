// Which side of the boundary mesh the solid lies on, read from the mesh itself, and the checks
// that make a mesh a boundary at all: every edge on one or two elements, two elements on an edge
// traversing it in opposite directions, no triangle listed twice.
#pragma once

#include <vector>

#include "problem.h"

namespace bem {

enum class RegionKind {
  open,              // some edge is used by one element only
  closed_bounded,    // every edge shared by two elements; the solid is inside (volume > 0)
  closed_unbounded,  // the same, with the solid outside: a cavity in the infinite solid
};

struct Region {
  RegionKind kind;
  double volume;         // signed volume enclosed by a closed boundary; 0 for an open one
  int open_edge[2];      // an edge of one element (point numbers), when open
  index_t open_element;  // that element
};

// Ends the process, naming the elements and points, when the mesh is no boundary surface:
// - the same three points form two elements (a triangle listed twice);
// - an edge belongs to three or more elements;
// - two elements on an edge traverse it in the same direction, so one of them is flipped (on an
//   open mesh as on a closed one: the normals of a surface must agree across every edge).
void check_edges(const Problem& p, const char* routine);

// The mesh's region, after check_edges. A closed boundary is one whose every edge is shared by
// two elements. Its signed volume (1/3) sum area_e (c_e - x0) . n_e, with c_e the centroid and
// x0 point 1, is positive when the normals point out of the solid and the solid is inside;
// several closed surfaces add their volumes, so a hollow sphere is bounded.
Region boundary_region(const Problem& p);

// Ends the process when the mesh is open: the full-space solution needs the whole boundary of a
// region. The message names an edge of one element.
void require_closed_boundary(const Region& region, const Problem& p, const char* routine);

// A connected surface of the mesh (elements joined across shared edges), as a half-space library
// sees it.
struct Surface {
  enum Kind {
    closed,             // every edge shared by two of its elements
    closed_by_surface,  // its rim lies on the free surface x3 = 0, which closes it
    flat,               // every point on the free surface: it encloses nothing
    open,               // its rim leaves the free surface: it encloses nothing
  } kind;
  index_t first_element;  // its lowest element number
  index_t elements;       // how many elements it has
  // Signed volume (1/3) sum area_e (c_e - x0) . n_e about a point x0 on the free surface (for a
  // closed surface any point will do): positive when the normals point out of the volume the
  // surface encloses (with the free surface), into the soil. 0 for flat and open surfaces.
  double volume;
  // Sum of the magnitudes of the terms of that sum: the scale against which the sign is read.
  double volume_scale;
};

// The connected surfaces of a mesh below the free surface, after check_edges; `tolerance` is the
// distance from x3 = 0 within which a point counts as on the free surface.
std::vector<Surface> half_space_surfaces(const Problem& p, double tolerance);

// A half-space library's solid is the half-space outside every closed surface and below the free
// surface, so a surface's normals must point out of the soil: into a cavity, into an embedded
// foundation. Ends the process naming the first surface (its lowest element) whose signed volume
// says its normals point into the soil, and saying to reverse the node order.
void check_soil_side(const Problem& p, double tolerance, const char* routine);

}  // namespace bem
