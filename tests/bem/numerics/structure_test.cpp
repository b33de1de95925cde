// The result matrix by the direction-block route equals, entry for entry, the dense
// procedure: mtrans of order ngl inverted, g times it, that inverted, times h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bem/matrizgeqf.h"
#include "numerics_support.h"
#include "tests/abi/sphere.h"
#include "tests/bem/support/dense.h"
#include "tests/bem/support/matrices.h"

namespace bem {
namespace {

using numerics::test::Dense;

struct Model {
  test::Mesh mesh;
  std::vector<double> coord;
  std::vector<int> inc, tipo;
  int opcao = 1, ncont = 0, npint = 0, nelem = 0;
  double fator = 0.0, emod = 210000.0, pois = 0.3;
  Problem p;

  explicit Model(int subdivisions) : mesh(test::icosphere(subdivisions)) {
    coord = mesh.coord();
    inc = mesh.inc();
    tipo.assign(mesh.points.size(), 0);
    ncont = static_cast<int>(mesh.points.size());
    nelem = static_cast<int>(mesh.elements.size());
    const EntryArguments args{&opcao, &ncont,       &npint,      &nelem,     &fator, &emod,
                              &pois,  coord.data(), tipo.data(), inc.data(), nullptr};
    load_problem(args, p);
    element_properties(p);
  }
};

Matrix from_dense(const Dense& d, const char* what) {
  Matrix m(d.n, d.n, what);
  std::memcpy(m.data(), d.data(), static_cast<std::size_t>(d.n * d.n) * sizeof(double));
  return m;
}

// The dense procedure, step by step.
std::vector<double> dense_route(const Problem& p, const Dense& g, const Dense& h, bool with_h) {
  const index_t n = p.ngl;
  const Matrix mt = test::mtrans(p);
  std::vector<double> w1(static_cast<std::size_t>(n * n)), w2(w1.size()), out(w1.size());
  numerics::test::inverse(n, mt.data(), n, w1.data(), n);
  numerics::test::multiply(n, g.data(), w1.data(), w2.data());
  numerics::test::inverse(n, w2.data(), n, w1.data(), n);
  if (!with_h) return w1;
  numerics::test::multiply(n, w1.data(), h.data(), out.data());
  return out;
}

struct RouteCase {
  int subdivisions;
  bool with_h;
  int threads;
};

class DirectionBlocks : public ::testing::TestWithParam<RouteCase> {};

// g and h with entries spread over decades, so that a term added in another order or rounded
// otherwise shows; orders up to 486 cross the blocks of the factorisation and the inverse.
TEST_P(DirectionBlocks, EveryEntryEqualsTheDenseProcedure) {
  const RouteCase& c = GetParam();
  numerics::test::ScopedThreads threads(c.threads);
  Model m(c.subdivisions);
  const index_t n = m.p.ngl;
  const Dense g = numerics::test::graded_matrix(n, 11, 2.0);
  const Dense h = numerics::test::graded_matrix(n, 12, 2.0);
  const std::vector<double> expected = dense_route(m.p, g, h, c.with_h);

  Matrix gm = from_dense(g, "g"), hm = from_dense(h, "h");
  std::vector<double> rigidez(static_cast<std::size_t>(n * n), -1.0);
  test::matrizgeqf(m.p, gm, hm, c.with_h, rigidez.data());
  index_t mismatches = 0;
  for (std::size_t k = 0; k < rigidez.size(); ++k) mismatches += rigidez[k] != expected[k];
  EXPECT_EQ(mismatches, 0) << "of " << rigidez.size();
  EXPECT_EQ(gm.data(), nullptr) << "g is released";
  EXPECT_EQ(hm.data(), nullptr) << "h is released";
}

INSTANTIATE_TEST_SUITE_P(Meshes,
                         DirectionBlocks,
                         ::testing::Values(RouteCase{1, true, 1},
                                           RouteCase{1, false, 2},
                                           RouteCase{2, true, 3},
                                           RouteCase{2, false, 1}),
                         [](const ::testing::TestParamInfo<RouteCase>& case_info) {
                           return "Subdivisions" + std::to_string(case_info.param.subdivisions) +
                                  (case_info.param.with_h ? "WithH" : "WithoutH") + "Threads" +
                                  std::to_string(case_info.param.threads);
                         });

// mtrans is M_s (x) I3: equal directions only, the same scalar entries in each.
TEST(DirectionBlocks, MtransIsTheScalarMatrixInEachDirection) {
  Model m(1);
  const Matrix s = mtrans_scalar(m.p), d = test::mtrans(m.p);
  index_t wrong = 0;
  for (index_t b = 1; b <= m.p.npt; ++b) {
    for (index_t a = 1; a <= m.p.npt; ++a) {
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
          wrong += d(dof(a, i), dof(b, j)) != (i == j ? s(a, b) : 0.0);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(s(1, 1), 0.0);
}

}  // namespace
}  // namespace bem
