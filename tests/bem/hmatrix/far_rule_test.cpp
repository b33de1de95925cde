// The cheaper rules of far element pairs: their error against the 7-point rule, measured on
// every element of a mesh from sources in 14 directions at growing distances, stays under the
// bounds far_rule.h states (whose thresholds follow from them); and the entries built with the
// far rule differ from the full rule's only within the budget, while the default keeps them
// bit for bit.
#include "bem/hmatrix/far_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bem/hmatrix/element_entries.h"
#include "entries_fixture.h"

namespace bem::hmatrix {
namespace {

struct RuleCase {
  const char* name;
  test::Case mesh;
  int points;       // 3 or 1
  double constant;  // the stated error constant
  int power;        // the error falls as ratio^-power
};

class FarRuleErrorTest : public ::testing::TestWithParam<RuleCase> {};
class FarRuleEntriesTest : public ::testing::TestWithParam<test::Case> {};

// The largest relative error of ge and he (each against its largest entry) over the mesh's
// elements and 14 directions, with the source's nearest node at `ratio` mean sides or more.
template <class Traits>
double largest_error(const Problem& p, int points, double ratio) {
  using Kernel = typename Traits::Kernel;
  const Material mat = material(p.pois);
  const RegularPoints& full = regular_points(1, hammer7());
  const RegularPoints& cheap = whole_element_points(points);
  static const double dirs[14][3] = {{1, 0, 0},  {-1, 0, 0},  {0, 1, 0},   {0, -1, 0},  {0, 0, 1},
                                     {0, 0, -1}, {1, 1, 1},   {1, 1, -1},  {1, -1, 1},  {1, -1, -1},
                                     {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  double worst = 0.0;
  for (index_t e = 1; e <= p.nelem; ++e) {
    const double a = mean_side(p, e);
    double centre[3];
    for (int c = 1; c <= 3; ++c) {
      centre[c - 1] = (p.node(e, 1, c) + p.node(e, 2, c) + p.node(e, 3, c)) / 3.0;
    }
    for (const auto& d : dirs) {
      const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      double s[3];
      for (int c = 0; c < 3; ++c) s[c] = centre[c] + d[c] / norm * (ratio + 1.0) * a;
      // Half-space kernels: the source inside the solid (x3 >= 0).
      if (Traits::mesh_lies != HalfSpaceMesh::anywhere && s[2] < 0.0) {
        s[2] = centre[2] + std::abs(d[2] / norm) * (ratio + 1.0) * a;
      }
      RegularElement el{};
      if (!whole_element_pair<Traits>(p, s, e, el)) continue;
      ElementBlock g7{}, h7{}, gc{}, hc{};
      integrate_whole_elements_batched(batch_kernel<Kernel>(), mat, &el, 1, full, &g7, &h7);
      integrate_whole_elements_batched(batch_kernel<Kernel>(), mat, &el, 1, cheap, &gc, &hc);
      const auto error = [](const ElementBlock& want, const ElementBlock& got) {
        double top = 0.0, diff = 0.0;
        for (std::size_t i = 0; i < std::size(want.v); ++i) {
          top = std::max(top, std::abs(want.v[i]));
          diff = std::max(diff, std::abs(got.v[i] - want.v[i]));
        }
        return top > 0.0 ? diff / top : 0.0;
      };
      worst = std::max({worst, error(g7, gc), error(h7, hc)});
    }
  }
  return worst;
}

TEST_P(FarRuleErrorTest, ErrorUnderTheStatedBoundAtEveryDistance) {
  const RuleCase& c = GetParam();
  test::with_traits(c.mesh.lib, [&]<class Traits>() {
    if (whole_element_lanes(batch_kernel<typename Traits::Kernel>()) == 0) {
      GTEST_SKIP() << "no whole-element route on this processor: the far rule is not used";
    }
    Problem p;
    test::set_up<Traits>(c.mesh, test::case_mesh(c.mesh), p);
    for (double ratio : {4.0, 8.0, 16.0, 32.0, 64.0, 128.0}) {
      const double error = largest_error<Traits>(p, c.points, ratio);
      const double bound = c.constant / std::pow(ratio, c.power);
      std::printf("%s, %d-point rule, ratio %5.0f: largest error %.2e, bound %.2e\n", c.name,
                  c.points, ratio, error, bound);
      EXPECT_LE(error, bound) << "ratio " << ratio;
      EXPECT_GT(error, bound / 1000.0) << "ratio " << ratio << ": the bound is far too loose";
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Rules,
    FarRuleErrorTest,
    ::testing::Values(RuleCase{"kelvin_4",
                               {"", test::Lib::full, "sphere-642.txt", 1, 0.0, 0.0, true},
                               4,
                               kFourPointError,
                               3},
                      RuleCase{"kelvin_3",
                               {"", test::Lib::full, "sphere-642.txt", 1, 0.0, 0.0, true},
                               3,
                               kThreePointError,
                               2},
                      RuleCase{"mindlin_4",
                               {"", test::Lib::deep, "embedded-box.geo", 1, 0.0, 0.0, false, 0.5},
                               4,
                               1.0,
                               3},
                      RuleCase{"mindlin_3",
                               {"", test::Lib::deep, "embedded-box.geo", 1, 0.0, 0.0, false, 0.5},
                               3,
                               1.0,
                               2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The entries with the far rule brought close (4 points from 3 mean sides, 3 points from 6, so
// that most pairs of a small mesh take them) against the full rule's: the source points'
// rows against every unknown, each row within the element bound at the nearest relaxed
// ratio (errors of the rows' elements add up to at most a few of the largest entry), and not
// bit for bit (the cheaper rules were used).
TEST_P(FarRuleEntriesTest, RelaxedEntriesWithinTheBoundOfTheirRules) {
  const test::Case& c = GetParam();
  test::with_traits(c.lib, [&]<class Traits>() {
    if (whole_element_lanes(batch_kernel<typename Traits::Kernel>()) == 0) {
      GTEST_SKIP() << "no whole-element route on this processor: the far rule is not used";
    }
    Problem p;
    test::set_up<Traits>(c, test::case_mesh(c), p);
    const PointElements around(p);
    const HammerRule rule = hammer7();
    FarRule far;
    far.four_point_ratio = 3.0;
    far.three_point_ratio = 6.0;
    const ElementEntries<Traits> exact(p, rule, around), relaxed(p, rule, around, far);
    const std::vector<index_t> all = test::all_points(p.npt);
    std::vector<double> g0(static_cast<std::size_t>(3 * p.ngl)), h0(g0.size()), g1(g0.size()),
        h1(g0.size());
    double worst = 0.0;
    int differ = 0;
    for (index_t i = 0; i < p.npt; i += 7) {
      exact.row_block(i, all, g0.data(), h0.data());
      relaxed.row_block(i, all, g1.data(), h1.data());
      for (const auto& [want, got] : {std::pair{&g0, &g1}, std::pair{&h0, &h1}}) {
        double top = 0.0, diff = 0.0;
        for (std::size_t k = 0; k < want->size(); ++k) {
          top = std::max(top, std::abs((*want)[k]));
          diff = std::max(diff, std::abs((*got)[k] - (*want)[k]));
          differ += std::memcmp(&(*want)[k], &(*got)[k], sizeof(double)) != 0;
        }
        if (top > 0.0) worst = std::max(worst, diff / top);
      }
    }
    std::printf("%s: largest difference of a row %.2e of its largest entry\n", c.name, worst);
    EXPECT_GT(differ, 0) << "the cheaper rules were not used";
    EXPECT_LE(worst, kFourPointError / 27.0);
  });
}

INSTANTIATE_TEST_SUITE_P(Meshes,
                         FarRuleEntriesTest,
                         ::testing::Values(test::Case{"kelvin_cavity", test::Lib::full,
                                                      "sphere-642.txt", 1, 0.0, 0.0, true},
                                           test::Case{"mindlin_box", test::Lib::deep,
                                                      "embedded-box.geo", 3, 0.0, 0.0, false, 0.5}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace bem::hmatrix
