// One call of a library's export on a mesh, as a processor makes it, and the footing figure
// the tests read from the result.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "library.h"
#include "sphere.h"

namespace bem::test {

struct CallOptions {
  int opcao = 1;
  double fator = 0.0;
  double emod = 1000.0;
  double pois = 0.25;
};

// rigidez (ngl x ngl, column-major) of every point of m taken as a boundary point; empty when
// the library cannot be loaded.
inline std::vector<double> call_entry(const char* path,
                                      const char* symbol,
                                      const Mesh& m,
                                      CallOptions o = {}) {
  Library lib(path, symbol);
  EXPECT_NE(lib.entry, nullptr) << path;
  if (!lib.entry) return {};
  int ncont = static_cast<int>(m.points.size()), npint = 0,
      nelem = static_cast<int>(m.elements.size());
  std::vector<double> coord = m.coord();
  std::vector<int> inc = m.inc(), tipo(m.points.size(), 0);
  std::vector<double> rigidez(9 * m.points.size() * m.points.size());
  lib.entry(&o.opcao, &ncont, &npint, &nelem, &o.fator, &o.emod, &o.pois, coord.data(), tipo.data(),
            inc.data(), rigidez.data());
  return rigidez;
}

// Sum of the vertical forces for a unit vertical displacement of every node.
inline double vertical_stiffness(const std::vector<double>& rigidez, std::size_t npt) {
  const std::size_t ngl = 3 * npt;
  double sum = 0;
  for (std::size_t i = 0; i < npt; ++i) {
    for (std::size_t j = 0; j < npt; ++j) sum += rigidez[(3 * i + 2) + ngl * (3 * j + 2)];
  }
  return sum;
}

}  // namespace bem::test
