// The batched regular rule against the scalar one: g and h must agree bit for bit.
#include "bem/integration/regular_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bem/calculo.h"
#include "bem/driver.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"
#include "tests/abi/disk.h"
#include "tests/abi/sphere.h"
#include "tests/bem/support/matrices.h"

namespace bem {
namespace {

enum class Lib { full, deep, surf };

struct Case {
  const char* name;
  Lib lib;
  int opcao;
  double fator;         // 0: 7^2 and 4^2 sub-triangles; 0.6: 4^2 and 1; 0.3: 6^2 and 3^2
  bool disc;            // surface disc, else a sphere
  double depth;         // of the sphere's centre below x3 = 0 (half-space kernels)
  int refinements = 1;  // of the sphere; from 2 on most pairs take the rule on whole elements
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

struct Assembled {
  Matrix g, h;
};

template <class Traits>
Assembled assemble_case(const Case& c) {
  test::Mesh m = c.disc ? test::disk(3) : test::icosphere(c.refinements);
  for (auto& q : m.points) q[2] += c.depth;
  int opcao = c.opcao, ncont = static_cast<int>(m.points.size()), npint = 0,
      nelem = static_cast<int>(m.elements.size());
  double fator = c.fator, emod = 210000.0, pois = 0.3;
  std::vector<double> coord = m.coord();
  std::vector<int> inc = m.inc(), tipo(m.points.size(), 0);
  std::vector<double> rigidez(9 * m.points.size() * m.points.size());
  const EntryArguments args{&opcao, &ncont,       &npint,      &nelem,     &fator,        &emod,
                            &pois,  coord.data(), tipo.data(), inc.data(), rigidez.data()};
  Problem p;
  load_problem(args, p);
  p.fator = fator;
  element_properties(p);
  if (p.opcao == 2) pontofora(p, Traits::routine);
  Assembled a{Matrix(p.ngl, p.ngl, "g"), Matrix(p.ngl, p.ngl, "h")};
  test::assemble<Traits>(p, hammer7(), a.g, a.h);
  return a;
}

Assembled assemble_case(const Case& c) {
  switch (c.lib) {
    case Lib::full:
      return assemble_case<KelvinTraits>(c);
    case Lib::deep:
      return assemble_case<MindlinTraits>(c);
    case Lib::surf:
      break;
  }
  return assemble_case<BoussinesqCerrutiTraits>(c);
}

// Index of the first entry whose bits differ, or -1.
std::int64_t first_difference(const Matrix& a, const Matrix& b) {
  const std::int64_t n = a.rows() * a.cols();
  for (std::int64_t i = 0; i < n; ++i) {
    if (std::memcmp(a.data() + i, b.data() + i, sizeof(double)) != 0) return i;
  }
  return -1;
}

class BatchedRegularRule : public ::testing::TestWithParam<Case> {};

TEST_P(BatchedRegularRule, BitIdenticalToScalarRoute) {
  const std::vector<int> lanes = supported_regular_lanes();
  if (lanes.size() == 1) GTEST_SKIP() << "no batched route on this processor";
  const Case& c = GetParam();
  Assembled scalar{Matrix(1, 1, "g"), Matrix(1, 1, "h")};
  {
    const ScopedRegularLanes only_scalar(1);
    ASSERT_EQ(regular_batch_lanes(), 1);
    scalar = assemble_case(c);
  }
  // The comparison must see real values: a route that wrote nothing would pass trivially.
  double norm = 0.0;
  for (std::int64_t i = 0; i < scalar.g.rows() * scalar.g.cols(); ++i) {
    norm += std::abs(scalar.g.data()[i]);
  }
  EXPECT_GT(norm, 0.0);
  for (const int n : lanes) {
    if (n == 1) continue;
    const ScopedRegularLanes batched_lanes(n);
    ASSERT_EQ(regular_batch_lanes(), n);
    const Assembled batched = assemble_case(c);
    ASSERT_EQ(scalar.g.rows(), batched.g.rows());
    EXPECT_EQ(first_difference(scalar.g, batched.g), -1) << "g, " << n << " lanes";
    EXPECT_EQ(first_difference(scalar.h, batched.h), -1) << "h, " << n << " lanes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllKernels,
    BatchedRegularRule,
    ::testing::Values(Case{"kelvin_opcao1", Lib::full, 1, 0.0, false, 0.0},
                      Case{"kelvin_opcao2", Lib::full, 2, 0.3, false, 0.0},
                      Case{"kelvin_opcao3", Lib::full, 3, 0.6, false, 0.0},
                      // Runs of whole elements, one per lane, between subdivided ones.
                      Case{"kelvin_whole_elements_opcao1", Lib::full, 1, 0.0, false, 0.0, 2},
                      Case{"kelvin_whole_elements_opcao2", Lib::full, 2, 0.5, false, 0.0, 2},
                      Case{"mindlin_disc_opcao1", Lib::deep, 1, 0.0, true, 0.0},
                      Case{"mindlin_buried_opcao2", Lib::deep, 2, 0.3, false, 2.5},
                      Case{"mindlin_buried_opcao3", Lib::deep, 3, 0.6, false, 1.5},
                      Case{"mindlin_disc_opcao3", Lib::deep, 3, 0.3, true, 0.0},
                      Case{"mindlin_whole_elements_opcao1", Lib::deep, 1, 0.0, false, 1.5, 2},
                      Case{"mindlin_whole_elements_opcao2", Lib::deep, 2, 0.5, false, 2.5, 2},
                      Case{"cerruti_opcao1", Lib::surf, 1, 0.0, true, 0.0},
                      Case{"cerruti_opcao2", Lib::surf, 2, 0.3, true, 0.0},
                      Case{"cerruti_opcao3", Lib::surf, 3, 0.6, true, 0.0}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace bem
