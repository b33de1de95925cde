// Meshes of the benchmarks: a closed geodesic sphere and a disc on the surface x3 = 0.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "tests/abi/sphere.h"

namespace bench {

using bem::test::Mesh;

// Each face of the icosahedron cut into f^2 triangles, the points pushed out onto the unit
// sphere: 10 f^2 + 2 points, faces keep the icosahedron's outward orientation.
inline Mesh geodesic_sphere(int f) {
  const Mesh ico = bem::test::icosphere(0);
  Mesh m;
  std::map<std::tuple<long long, long long, long long>, int> ids;
  const auto point = [&](const std::array<double, 3>& q) {
    const double r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    const std::array<double, 3> p{q[0] / r, q[1] / r, q[2] / r};
    const auto key = std::make_tuple(std::llround(p[0] * 1e9), std::llround(p[1] * 1e9),
                                     std::llround(p[2] * 1e9));
    if (const auto it = ids.find(key); it != ids.end()) return it->second;
    m.points.push_back(p);
    return ids[key] = static_cast<int>(m.points.size());
  };
  for (const auto& e : ico.elements) {
    const auto& a = ico.points[static_cast<std::size_t>(e[0] - 1)];
    const auto& b = ico.points[static_cast<std::size_t>(e[1] - 1)];
    const auto& c = ico.points[static_cast<std::size_t>(e[2] - 1)];
    const auto at = [&](int i, int j) {
      std::array<double, 3> q;
      for (int k = 0; k < 3; ++k) q[k] = a[k] + (b[k] - a[k]) * i / f + (c[k] - a[k]) * j / f;
      return point(q);
    };
    for (int i = 0; i < f; ++i) {
      for (int j = 0; i + j < f; ++j) {
        m.elements.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
        if (i + j + 1 < f) m.elements.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  }
  return m;
}

// Rings k = 1 ... rings of 6 k points around a centre point: 1 + 3 rings (rings + 1) points,
// 6 rings^2 triangles, normals pointing out of the solid x3 >= 0.
inline Mesh surface_disc(int rings) {
  Mesh m;
  m.points.push_back({0.0, 0.0, 0.0});
  std::vector<int> first{0};
  for (int k = 1; k <= rings; ++k) {
    first.push_back(static_cast<int>(m.points.size()));
    for (int j = 0; j < 6 * k; ++j) {
      const double angle = 2.0 * M_PI * j / (6 * k), r = static_cast<double>(k) / rings;
      m.points.push_back({r * std::cos(angle), r * std::sin(angle), 0.0});
    }
  }
  const auto at = [&](int k, int j) { return 1 + (k == 0 ? 0 : first[k] + j % (6 * k)); };
  for (int k = 1; k <= rings; ++k) {
    for (int s = 0; s < 6; ++s) {
      for (int t = 0; t < k; ++t) {
        const int outer = s * k + t, inner = s * (k - 1) + t;
        m.elements.push_back({at(k, outer), at(k - 1, inner), at(k, outer + 1)});
        if (t < k - 1) {
          m.elements.push_back({at(k - 1, inner), at(k - 1, inner + 1), at(k, outer + 1)});
        }
      }
    }
  }
  return m;
}

}  // namespace bench
