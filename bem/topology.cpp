#include "topology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "constants.h"
#include "numerics/errors.h"

namespace bem {
namespace {

[[noreturn]] void reject(const char* routine, const std::string& text) {
  numerics::stop(numerics::Severity::fatal, kCodeInput, routine, "Invalid input: " + text);
}

struct EdgeUse {
  int low, high;  // point numbers, low < high
  index_t element;
  bool forward;  // traversed from low to high
};

// Every edge of every element, sorted by edge and then by element.
std::vector<EdgeUse> edge_uses(const Problem& p) {
  std::vector<EdgeUse> uses;
  uses.reserve(static_cast<std::size_t>(3 * p.nelem));
  for (index_t e = 1; e <= p.nelem; ++e) {
    for (int k = 1; k <= 3; ++k) {
      const int a = p.inc(e, k), b = p.inc(e, k % 3 + 1);
      uses.push_back({std::min(a, b), std::max(a, b), e, a < b});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    if (x.low != y.low) return x.low < y.low;
    if (x.high != y.high) return x.high < y.high;
    return x.element < y.element;
  });
  return uses;
}

// Calls visit(first, count) for each run of uses of one edge.
template <class Visit>
void for_each_edge(const std::vector<EdgeUse>& uses, Visit visit) {
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    while (j < uses.size() && uses[j].low == uses[i].low && uses[j].high == uses[i].high) ++j;
    visit(i, j - i);
    i = j;
  }
}

void check_repeated_triangles(const Problem& p, const char* routine) {
  std::vector<std::array<int, 3>> sorted(static_cast<std::size_t>(p.nelem));
  std::vector<index_t> order(static_cast<std::size_t>(p.nelem));
  for (index_t e = 1; e <= p.nelem; ++e) {
    auto& t = sorted[static_cast<std::size_t>(e - 1)];
    t = {p.inc(e, 1), p.inc(e, 2), p.inc(e, 3)};
    std::sort(t.begin(), t.end());
    order[static_cast<std::size_t>(e - 1)] = e;
  }
  const auto key = [&](index_t e) { return sorted[static_cast<std::size_t>(e - 1)]; };
  std::sort(order.begin(), order.end(),
            [&](index_t a, index_t b) { return key(a) != key(b) ? key(a) < key(b) : a < b; });
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (key(order[k - 1]) != key(order[k])) continue;
    const auto t = key(order[k]);
    reject(routine, "elements " + std::to_string(order[k - 1]) + " and " +
                        std::to_string(order[k]) + " are the same triangle, of points " +
                        std::to_string(t[0]) + ", " + std::to_string(t[1]) + " and " +
                        std::to_string(t[2]) + ": remove one of them.");
  }
}

double signed_volume(const Problem& p) {
  double volume = 0.0;
  for (index_t e = 1; e <= p.nelem; ++e) {
    double dot = 0.0;
    for (int c = 1; c <= 3; ++c) {
      const double centroid_offset = (p.node(e, 1, c) - p.coord(1, c)) / 3.0 +
                                     (p.node(e, 2, c) - p.coord(1, c)) / 3.0 +
                                     (p.node(e, 3, c) - p.coord(1, c)) / 3.0;
      dot += centroid_offset * p.normal(e, c);
    }
    volume += p.area(e, 1) * dot;
  }
  return volume / 3.0;
}

// Union-find over the elements, joined across edges shared by two elements.
index_t root_of(std::vector<index_t>& parent, index_t e) {
  while (parent[static_cast<std::size_t>(e)] != e) {
    parent[static_cast<std::size_t>(e)] =
        parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(e)])];
    e = parent[static_cast<std::size_t>(e)];
  }
  return e;
}

}  // namespace

void check_edges(const Problem& p, const char* routine) {
  check_repeated_triangles(p, routine);
  const std::vector<EdgeUse> uses = edge_uses(p);
  for_each_edge(uses, [&](std::size_t first, std::size_t count) {
    const EdgeUse& x = uses[first];
    if (count >= 3) {
      std::string elements;
      for (std::size_t k = 0; k < count; ++k) {
        elements += (k == 0           ? ""
                     : k + 1 == count ? " and "
                                      : ", ") +
                    std::to_string(uses[first + k].element);
      }
      reject(routine, "the edge from point " + std::to_string(x.low) + " to point " +
                          std::to_string(x.high) + " belongs to " + std::to_string(count) +
                          " elements (" + elements +
                          "): an edge of a boundary surface belongs to one element or two.");
    }
    if (count == 2 && x.forward == uses[first + 1].forward) {
      reject(routine, "elements " + std::to_string(x.element) + " and " +
                          std::to_string(uses[first + 1].element) +
                          " both traverse their common edge from point " +
                          std::to_string(x.forward ? x.low : x.high) + " to point " +
                          std::to_string(x.forward ? x.high : x.low) +
                          ": one of them is flipped, so their normals point to opposite sides of "
                          "the surface; list the flipped element's nodes in the reverse order.");
    }
  });
}

Region boundary_region(const Problem& p) {
  const std::vector<EdgeUse> uses = edge_uses(p);
  Region region{RegionKind::open, 0.0, {0, 0}, 0};
  bool closed = true;
  for_each_edge(uses, [&](std::size_t first, std::size_t count) {
    if (count == 2 || !closed) return;
    closed = false;
    const EdgeUse& x = uses[first];
    region.open_edge[0] = x.forward ? x.low : x.high;
    region.open_edge[1] = x.forward ? x.high : x.low;
    region.open_element = x.element;
  });
  if (!closed) return region;
  region.volume = signed_volume(p);
  region.kind = region.volume > 0.0 ? RegionKind::closed_bounded : RegionKind::closed_unbounded;
  return region;
}

void require_closed_boundary(const Region& region, const Problem& p, const char* routine) {
  if (region.kind != RegionKind::open) return;
  reject(routine, "the edge from point " + std::to_string(region.open_edge[0]) + " to point " +
                      std::to_string(region.open_edge[1]) + " belongs to element " +
                      std::to_string(region.open_element) +
                      " only: the mesh is an open surface, but the full-space solution needs "
                      "the whole boundary of a region, every edge shared by two elements. A "
                      "footing on the surface of the ground belongs to bemsurf (or bemdeep), "
                      "which model the free surface; close the surface for bemfull (" +
                      std::to_string(p.nelem) + " elements).");
}

std::vector<Surface> half_space_surfaces(const Problem& p, double tolerance) {
  const std::vector<EdgeUse> uses = edge_uses(p);
  std::vector<index_t> parent(static_cast<std::size_t>(p.nelem) + 1);
  std::iota(parent.begin(), parent.end(), index_t{0});
  for_each_edge(uses, [&](std::size_t first, std::size_t count) {
    if (count != 2) return;
    const index_t a = root_of(parent, uses[first].element);
    const index_t b = root_of(parent, uses[first + 1].element);
    parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
  });
  // Each surface is named by its lowest element, which is the root of its set.
  std::vector<Surface> surfaces;
  std::vector<int> surface_of(static_cast<std::size_t>(p.nelem) + 1, -1);
  for (index_t e = 1; e <= p.nelem; ++e) {
    const index_t r = root_of(parent, e);
    if (r == e) {
      surface_of[static_cast<std::size_t>(e)] = static_cast<int>(surfaces.size());
      surfaces.push_back({Surface::closed, e, 0, 0.0, 0.0});
    }
    surface_of[static_cast<std::size_t>(e)] = surface_of[static_cast<std::size_t>(r)];
    ++surfaces[static_cast<std::size_t>(surface_of[static_cast<std::size_t>(e)])].elements;
  }
  const auto on_surface = [&](int point) { return std::fabs(p.coord(point, 3)) <= tolerance; };
  // The point about which each volume is taken: a point of the rim, moved onto x3 = 0, or the
  // first node of a closed surface.
  std::vector<std::array<double, 3>> origin(surfaces.size());
  for (std::size_t s = 0; s < surfaces.size(); ++s) {
    const index_t e = surfaces[s].first_element;
    for (int c = 1; c <= 3; ++c) origin[s][static_cast<std::size_t>(c - 1)] = p.node(e, 1, c);
  }
  std::vector<char> rim_seen(surfaces.size(), 0);
  for_each_edge(uses, [&](std::size_t first, std::size_t count) {
    if (count != 1) return;
    const EdgeUse& x = uses[first];
    const auto s = static_cast<std::size_t>(surface_of[static_cast<std::size_t>(x.element)]);
    if (!on_surface(x.low) || !on_surface(x.high)) {
      surfaces[s].kind = Surface::open;
      return;
    }
    if (surfaces[s].kind == Surface::closed) surfaces[s].kind = Surface::closed_by_surface;
    if (!rim_seen[s]) {
      rim_seen[s] = 1;
      origin[s] = {p.coord(x.low, 1), p.coord(x.low, 2), 0.0};
    }
  });
  std::vector<char> off_surface(surfaces.size(), 0);
  for (index_t e = 1; e <= p.nelem; ++e) {
    const auto s = static_cast<std::size_t>(surface_of[static_cast<std::size_t>(e)]);
    for (int k = 1; k <= 3; ++k) off_surface[s] |= !on_surface(p.inc(e, k));
  }
  for (std::size_t s = 0; s < surfaces.size(); ++s) {
    if (!off_surface[s]) surfaces[s].kind = Surface::flat;
  }
  for (index_t e = 1; e <= p.nelem; ++e) {
    Surface& surface = surfaces[static_cast<std::size_t>(surface_of[static_cast<std::size_t>(e)])];
    if (surface.kind == Surface::open || surface.kind == Surface::flat) continue;
    const auto& x0 = origin[static_cast<std::size_t>(surface_of[static_cast<std::size_t>(e)])];
    double dot = 0.0;
    for (int c = 1; c <= 3; ++c) {
      const double o = x0[static_cast<std::size_t>(c - 1)];
      const double centroid_offset =
          (p.node(e, 1, c) - o) / 3.0 + (p.node(e, 2, c) - o) / 3.0 + (p.node(e, 3, c) - o) / 3.0;
      dot += centroid_offset * p.normal(e, c);
    }
    surface.volume += p.area(e, 1) * dot / 3.0;
    surface.volume_scale += std::fabs(p.area(e, 1) * dot / 3.0);
  }
  return surfaces;
}

void check_soil_side(const Problem& p, double tolerance, const char* routine) {
  for (const Surface& s : half_space_surfaces(p, tolerance)) {
    if (s.kind != Surface::closed && s.kind != Surface::closed_by_surface) continue;
    // Rounding cannot give a sign this far from zero; a surface the wrong way round gives a
    // volume of the order of its scale.
    if (!(s.volume > 1e-9 * s.volume_scale)) continue;
    const std::string what =
        s.kind == Surface::closed
            ? "the closed surface of element " + std::to_string(s.first_element) + " (" +
                  std::to_string(s.elements) + " elements)"
            : "the surface of element " + std::to_string(s.first_element) + " (" +
                  std::to_string(s.elements) +
                  " elements), closed by the free surface x3 = 0 along its rim,";
    reject(routine,
           what +
               " has its normals pointing out of the volume it encloses, into the soil. "
               "The solid of a half-space library is the half-space below the free surface "
               "and outside every closed surface, so the normals must point out of the "
               "soil: into the cavity or the foundation. Reverse the node order of its "
               "elements (nodes 1, 3, 2 instead of 1, 2, 3).");
  }
}

}  // namespace bem
