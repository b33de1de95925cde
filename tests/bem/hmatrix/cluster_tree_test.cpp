// Cluster trees by geometric bisection and the block trees over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bem/hmatrix/block_tree.h"
#include "bem/hmatrix/cluster_tree.h"
#include "point_kernel.h"

namespace bem::hmatrix {
namespace {

struct PointSet {
  const char* name;
  std::vector<Point> points;
  index_t leaf_size;
};

class ClusterTreeTest : public ::testing::TestWithParam<PointSet> {};

TEST_P(ClusterTreeTest, ClustersPartitionTheirParentsAndEncloseTheirItems) {
  const PointSet& s = GetParam();
  const ClusterTree t(s.points, {}, s.leaf_size);
  std::vector<index_t> sorted = t.permutation();
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    ASSERT_EQ(sorted[k], static_cast<index_t>(k)) << "the permutation holds every item once";
  }
  EXPECT_EQ(t.root().begin, 0);
  EXPECT_EQ(t.root().end, static_cast<index_t>(s.points.size()));
  for (const Cluster& c : t.clusters()) {
    for (index_t item : t.items(c)) {
      const Point& p = s.points[static_cast<std::size_t>(item)];
      for (int d = 0; d < 3; ++d) {
        EXPECT_LE(c.box.lo[d], p[d]);
        EXPECT_GE(c.box.hi[d], p[d]);
      }
    }
    if (c.leaf()) {
      EXPECT_LE(c.size(), s.leaf_size) << s.name;
      continue;
    }
    const Cluster& a = t.clusters()[static_cast<std::size_t>(c.first_child)];
    const Cluster& b = t.clusters()[static_cast<std::size_t>(c.second_child)];
    EXPECT_EQ(a.begin, c.begin);
    EXPECT_EQ(a.end, b.begin);
    EXPECT_EQ(b.end, c.end);
    EXPECT_GT(a.size(), 0);
    EXPECT_GT(b.size(), 0);
    EXPECT_EQ(a.level, c.level + 1);
  }
}

TEST_P(ClusterTreeTest, SameInputSameTree) {
  const PointSet& s = GetParam();
  const ClusterTree a(s.points, {}, s.leaf_size);
  const ClusterTree b(s.points, {}, s.leaf_size);
  EXPECT_EQ(a.permutation(), b.permutation());
  ASSERT_EQ(a.clusters().size(), b.clusters().size());
}

TEST_P(ClusterTreeTest, BlockLeavesCoverEveryPairOnceAndAreAdmissibleWhenLowRank) {
  const PointSet& s = GetParam();
  const ClusterTree t(s.points, {}, s.leaf_size);
  const BlockTree b(t, t, Admissibility{});
  std::vector<int> covered(s.points.size() * s.points.size(), 0);
  for (const BlockLeaf& leaf : b.leaves()) {
    const Cluster& r = t.clusters()[static_cast<std::size_t>(leaf.row_cluster)];
    const Cluster& c = t.clusters()[static_cast<std::size_t>(leaf.column_cluster)];
    EXPECT_EQ(leaf.low_rank, admissible(r.box, c.box, b.rule()));
    if (!leaf.low_rank) {
      EXPECT_TRUE(r.leaf() && c.leaf());
    }
    for (index_t i : t.items(r)) {
      for (index_t j : t.items(c)) {
        ++covered[static_cast<std::size_t>(i) * s.points.size() + static_cast<std::size_t>(j)];
      }
    }
  }
  EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
}

std::vector<Point> coincident() {
  std::vector<Point> p(40, Point{1.0, 2.0, 3.0});
  p.push_back({5.0, 2.0, 3.0});
  return p;
}

INSTANTIATE_TEST_SUITE_P(Sets,
                         ClusterTreeTest,
                         ::testing::Values(PointSet{"sphere", test::sphere_points(700), 32},
                                           PointSet{"square", test::square_points(25, 0.1), 16},
                                           PointSet{"coincident", coincident(), 8},
                                           PointSet{"one point", {{0.0, 0.0, 0.0}}, 1}),
                         [](const auto& param_info) {
                           std::string n = param_info.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

TEST(ClusterTreeExtentsTest, ElementBoxesAreEnclosed) {
  // Items with extents (elements around their centroids): cluster boxes hold the whole extents.
  const auto centres = test::square_points(10, 1.0);
  std::vector<Box> extents;
  for (const Point& c : centres) {
    extents.push_back({{c[0] - 0.7, c[1] - 0.7, c[2]}, {c[0] + 0.7, c[1] + 0.7, c[2]}});
  }
  const ClusterTree t(centres, extents, 4);
  for (const Cluster& c : t.clusters()) {
    for (index_t item : t.items(c)) {
      const Box& e = extents[static_cast<std::size_t>(item)];
      EXPECT_LE(c.box.lo[0], e.lo[0]);
      EXPECT_GE(c.box.hi[1], e.hi[1]);
    }
  }
}

TEST(ClusterTreeExtentsTest, BadInputIsNamed) {
  const auto p = test::square_points(3, 1.0);
  EXPECT_THROW(ClusterTree(p, {}, 0), std::invalid_argument);
  EXPECT_THROW(ClusterTree(p, std::vector<Box>(2), 4), std::invalid_argument);
  auto bad = p;
  bad[4][1] = std::nan("");
  try {
    ClusterTree t(bad, {}, 4);
    FAIL() << "a coordinate that is not a number is refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("item 5"), std::string::npos) << e.what();
  }
}

// Pairs of clusters near the plane x3 = 0 and the image rule of half-space kernels.
struct MirrorCase {
  const char* name;
  double row_depth;     // x3 of the row (source) patch
  double column_depth;  // x3 of the column patch
  double offset;        // horizontal distance between the patches
  bool plain;           // admissible without the image rule
  bool mirrored;        // admissible with it
};

class MirrorAdmissibilityTest : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(MirrorAdmissibilityTest, ImageOfTheRowClusterMustBeSeparatedToo) {
  const MirrorCase& m = GetParam();
  // Two vertical 1 x 1 patches (x1-x3 plane) centred at the given depths.
  Box rows{{0.0, 0.0, m.row_depth - 0.5}, {1.0, 0.0, m.row_depth + 0.5}};
  Box cols{{m.offset, 0.0, m.column_depth - 0.5}, {m.offset + 1.0, 0.0, m.column_depth + 0.5}};
  EXPECT_EQ(admissible(rows, cols, {2.0, false}), m.plain);
  EXPECT_EQ(admissible(rows, cols, {2.0, true}), m.mirrored);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs,
    MirrorAdmissibilityTest,
    ::testing::Values(
        // Sources above the plane over a patch below it, on their image: refused by the rule.
        MirrorCase{"sources_over_their_image", -1.0, 1.0, 0.0, true, false},
        // Sources just above the plane, a patch beside their image.
        MirrorCase{"sources_beside_their_image", -1.5, 1.5, 1.2, true, false},
        // Both at depth 1 (x3 positive into the solid), side by side: the image lies farther.
        MirrorCase{"side_by_side_at_depth", 1.0, 1.0, 2.0, true, true},
        // A deep source under a shallow patch: the image is far above.
        MirrorCase{"deep_under_shallow", 4.0, 0.6, 0.0, true, true},
        // Touching: refused either way.
        MirrorCase{"touching", 1.0, 1.0, 1.0, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The fraction of the matrix in low-rank leaves.
double low_rank_share(const ClusterTree& t, const BlockTree& b) {
  double a = 0.0;
  for (const BlockLeaf& l : b.leaves()) {
    if (l.low_rank) {
      a += static_cast<double>(t.clusters()[static_cast<std::size_t>(l.row_cluster)].size() *
                               t.clusters()[static_cast<std::size_t>(l.column_cluster)].size());
    }
  }
  return a / static_cast<double>(t.size() * t.size());
}

TEST(MirrorAdmissibilityTest, CloudAcrossTheSurfaceLosesLowRankLeavesToTheImageRule) {
  const ClusterTree t(test::sphere_points(600, 1.0, {0.0, 0.0, 0.0}), {}, 16);
  const BlockTree plain(t, t, {2.0, false});
  const BlockTree mirrored(t, t, {2.0, true});
  EXPECT_LT(low_rank_share(t, mirrored), low_rank_share(t, plain));
  for (const BlockLeaf& l : mirrored.leaves()) {
    if (l.low_rank) {
      const Box& r = t.clusters()[static_cast<std::size_t>(l.row_cluster)].box;
      const Box& c = t.clusters()[static_cast<std::size_t>(l.column_cluster)].box;
      EXPECT_LE(std::min(r.diameter(), c.diameter()), 2.0 * r.mirrored_x3().distance(c));
    }
  }
}

TEST(MirrorAdmissibilityTest, InsideTheHalfSpaceTheImageRuleFollowsFromThePlainOne) {
  // For boxes in x3 >= 0 the image of one box is never nearer the other than the box itself:
  // the rule refuses nothing more there (a cavity touching the surface included).
  for (double centre : {1.0, 3.0}) {
    const ClusterTree t(test::sphere_points(600, 1.0, {0.0, 0.0, centre}), {}, 16);
    const BlockTree plain(t, t, {2.0, false});
    const BlockTree mirrored(t, t, {2.0, true});
    ASSERT_EQ(plain.leaves().size(), mirrored.leaves().size());
    for (std::size_t k = 0; k < plain.leaves().size(); ++k) {
      EXPECT_EQ(plain.leaves()[k].low_rank, mirrored.leaves()[k].low_rank);
    }
  }
}

}  // namespace
}  // namespace bem::hmatrix
