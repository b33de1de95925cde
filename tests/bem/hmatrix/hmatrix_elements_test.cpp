// H-matrices of g and h compressed from the core's element integration (the entry generator),
// each alone and both together from one integration: their products within the tolerance of
// the dense g and h, for the three solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "bem/hammer.h"
#include "bem/hmatrix/element_entries.h"
#include "bem/hmatrix/hmatrix.h"
#include "bem/hmatrix/point_elements.h"
#include "bem/hmatrix/storage_estimate.h"
#include "entries_fixture.h"
#include "point_kernel.h"

namespace bem::hmatrix {
namespace {

struct ElementCase {
  const char* name;
  test::Case mesh;
  bool mirror;  // the image rule of the half-space
};

class ElementHMatrixTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ElementHMatrixTest, ProductsOfGAndHWithinTheTolerance) {
  const ElementCase& c = GetParam();
  test::with_traits(c.mesh.lib, [&]<class Traits>() {
    Problem p;
    test::set_up<Traits>(c.mesh, test::case_mesh(c.mesh), p);
    const PointElements around(p);
    const HammerRule rule = hammer7();
    const ElementEntries<Traits> entries(p, rule, around);
    std::vector<Point> nodes(static_cast<std::size_t>(p.npt));
    for (index_t q = 0; q < p.npt; ++q) {
      nodes[static_cast<std::size_t>(q)] = {p.coord(q + 1, 1), p.coord(q + 1, 2),
                                            p.coord(q + 1, 3)};
    }
    // Rows: the source points; columns: the unknowns, boxed with their elements.
    const ClusterTree rows(nodes, {}, 32);
    const ClusterTree cols(nodes, support_boxes(p, around), 32);
    const BlockTree tree(rows, cols, Admissibility{2.0, c.mirror});
    const std::vector<index_t> all = test::all_points(p.npt);
    const auto x = test::test_vector(p.ngl, 6);
    // The dense products of g and h, both from one integration (the entries are the dense
    // assembly's either way: hmatrix_entries_test).
    std::vector<double> dense[2], exact[2];
    for (std::vector<double>& a : dense) a.resize(static_cast<std::size_t>(p.ngl * p.ngl));
    entries.block(all, all, dense[0].data(), p.ngl, dense[1].data(), p.ngl);
    for (int which : {0, 1}) {
      const std::vector<double>& a = dense[which];
      std::vector<double>& e = exact[which];
      e.assign(static_cast<std::size_t>(p.ngl), 0.0);
      for (index_t j = 0; j < p.ngl; ++j) {
        for (index_t i = 0; i < p.ngl; ++i) {
          e[static_cast<std::size_t>(i)] +=
              a[static_cast<std::size_t>(i + p.ngl * j)] * x[static_cast<std::size_t>(j)];
        }
      }
    }
    // A product's error against the dense one; Boussinesq-Cerruti's h vanishes on the
    // surface: then the product must be zero too.
    const auto check = [&](const HMatrix& h, int which, double eps, const char* build) {
      std::vector<double> y(static_cast<std::size_t>(p.ngl));
      h.multiply(x.data(), y.data());
      const std::vector<double>& e = exact[which];
      const bool zero = std::all_of(e.begin(), e.end(), [](double v) { return v == 0.0; });
      const double error = zero ? std::sqrt(std::inner_product(y.begin(), y.end(), y.begin(), 0.0))
                                : test::relative_difference(y, e);
      std::printf(
          "%s %s (%s), %lld points, eps %.0e: product error %.2e, compression %.3f, ranks "
          "mean %.1f largest %lld, entries %.3g\n",
          c.name, which == 0 ? "g" : "h", build, static_cast<long long>(p.npt), eps, error,
          h.stats().compression(), h.stats().mean_rank(),
          static_cast<long long>(h.stats().largest_rank), h.stats().entries_evaluated);
      EXPECT_LE(error, 3.0 * eps) << (which == 0 ? "g" : "h") << " built " << build;
      EXPECT_GT(h.stats().low_rank_leaves, 0) << "the mesh has admissible blocks";
      if (zero) {
        EXPECT_EQ(h.stats().largest_rank, 0) << build;
      }
    };
    const ElementPairGenerator<Traits> pair(entries);
    for (double eps : {1e-3, 1e-5}) {
      BuildOptions o;
      o.aca.eps = eps;
      double separate_entries = 0.0;
      for (Influence which : {Influence::g, Influence::h}) {
        const ElementEntryGenerator<Traits> generator(entries, which);
        const HMatrix h(tree, generator, o);
        check(h, which == Influence::g ? 0 : 1, eps, "alone");
        separate_entries += h.stats().entries_evaluated;
      }
      // Built together: each within the tolerance as well, from fewer integrations.
      const auto [g, h] = HMatrix::build_pair(tree, pair, o);
      check(g, 0, eps, "paired");
      check(h, 1, eps, "paired");
      EXPECT_EQ(g.stats().entries_evaluated, h.stats().entries_evaluated);
      EXPECT_LT(g.stats().entries_evaluated, 0.75 * separate_entries);
      // The pair's estimate before the build: the storage of both and the shared entries,
      // and the timed cost of an entry far and near.
      const StorageEstimate e = estimate_storage(tree, pair, o);
      const double taken = static_cast<double>(g.stats().total_bytes() + h.stats().total_bytes());
      std::printf("%s eps %.0e: pair estimated %.3g bytes, %.3g entries; taken %.3g, %.3g\n",
                  c.name, eps, e.total_bytes(), e.entries, taken, g.stats().entries_evaluated);
      EXPECT_GT(e.total_bytes() / taken, 0.8);
      EXPECT_LT(e.total_bytes() / taken, 1.25);
      // The entries at the default tolerance (at 1e-5 the samples miss about a fifth: the
      // estimate of the time is low there).
      if (eps >= 1e-3) {
        EXPECT_GT(e.entries / g.stats().entries_evaluated, 0.8);
        EXPECT_LT(e.entries / g.stats().entries_evaluated, 1.25);
      }
      EXPECT_GT(e.seconds_per_far_entry, 0.0);
      EXPECT_GT(e.seconds_per_near_entry, 0.0);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Meshes,
    ElementHMatrixTest,
    ::testing::Values(
        ElementCase{
            "kelvin_cavity", {"", test::Lib::full, "sphere-642.txt", 1, 0.0, 0.0, true}, false},
        ElementCase{"boussinesq_disk", {"", test::Lib::surf, "disk-217.txt", 3}, false},
        ElementCase{"mindlin_box",
                    {"", test::Lib::deep, "embedded-box.geo", 3, 0.0, 0.0, false, 0.5},
                    true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace bem::hmatrix
