// The entries of g and h from the element integration, for any sets of source and unknown
// points, against the dense assembly: every entry bit for bit, for the three libraries and
// opcao 1, 2 and 3.
#include "bem/hmatrix/element_entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bem/parallel.h"
#include "entries_fixture.h"

namespace bem::hmatrix::test {
namespace {

struct Dense {
  Problem p;
  Matrix g, h;
};

// g and h of the dense route (h before the rigid-body rule).
template <class Traits>
void dense(const Case& c, Dense& d) {
  set_up<Traits>(c, case_mesh(c), d.p);
  d.g = Matrix(d.p.ngl, d.p.ngl, "g");
  d.h = Matrix(d.p.ngl, d.p.ngl, "h");
  bem::test::assemble<Traits>(d.p, hammer7(), d.g, d.h);
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every entry of the block rows x cols (leading dimension ld) against the dense matrix.
void expect_block(const Matrix& full,
                  const std::vector<index_t>& rows,
                  const std::vector<index_t>& cols,
                  const double* block,
                  index_t ld,
                  const char* what) {
  int differ = 0;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    for (int b = 1; b <= 3; ++b) {
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int a = 1; a <= 3; ++a) {
          const double want = full(dof(rows[r] + 1, a), dof(cols[c] + 1, b));
          const double got = block[3 * r + a - 1 + ld * (3 * c + b - 1)];
          if (!same_bits(want, got) && differ++ == 0) {
            ADD_FAILURE() << what << ": source point " << rows[r] + 1 << " direction " << a
                          << ", unknown point " << cols[c] + 1 << " direction " << b << ": dense "
                          << want << ", generated " << got;
          }
        }
      }
    }
  }
  EXPECT_EQ(differ, 0) << what << ": entries that differ from the dense assembly";
}

// The adjacency lists every element once at each of its nodes, in increasing order, with the
// node's local number; the centre of the disk is surrounded by the first ring's hexagon.
TEST(PointElementsTest, AdjacencyAndSupportBoxesOfTheDisk) {
  const Case c{"disk", Lib::surf, "disk-217.txt", 1};
  Problem p;
  set_up<BoussinesqCerrutiTraits>(c, case_mesh(c), p);
  const PointElements around(p);
  ASSERT_EQ(around.points(), p.npt);
  std::vector<int> seen(static_cast<std::size_t>(p.nelem) + 1, 0);
  for (index_t q = 0; q < p.npt; ++q) {
    index_t last = 0;
    for (const ElementNode& en : around.around(q)) {
      EXPECT_LT(last, en.element) << "point " << q + 1;
      last = en.element;
      EXPECT_EQ(p.inc(en.element, en.local), q + 1) << "element " << en.element;
      ++seen[static_cast<std::size_t>(en.element)];
    }
  }
  for (index_t e = 1; e <= p.nelem; ++e) EXPECT_EQ(seen[static_cast<std::size_t>(e)], 3) << e;
  EXPECT_EQ(around.around(0).size(), 6u);

  const std::vector<Box> boxes = support_boxes(p, around);
  ASSERT_EQ(boxes.size(), static_cast<std::size_t>(p.npt));
  const double r = 0.125, s = r * std::sqrt(3.0) / 2.0;
  EXPECT_NEAR(boxes[0].lo[0], -r, 1e-8);
  EXPECT_NEAR(boxes[0].hi[0], r, 1e-8);
  EXPECT_NEAR(boxes[0].lo[1], -s, 1e-8);
  EXPECT_NEAR(boxes[0].hi[1], s, 1e-8);
  for (const Box& b : boxes) {
    EXPECT_EQ(b.lo[2], 0.0);
    EXPECT_EQ(b.hi[2], 0.0);
    EXPECT_GT(b.diameter(), 0.1);  // at least an element's side (1/8) in each support
  }
}

class ElementEntriesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ElementEntriesTest, WholeBlockIsTheDenseAssembly) {
  with_traits(GetParam().lib, [&]<class Traits>() {
    Dense d;
    dense<Traits>(GetParam(), d);
    const PointElements around(d.p);
    const HammerRule rule = hammer7();
    const ElementEntries<Traits> entries(d.p, rule, around);
    const std::vector<index_t> all = all_points(d.p.npt);
    Matrix g(d.p.ngl, d.p.ngl, "g"), h(d.p.ngl, d.p.ngl, "h");
    g.fill(1.0);  // every entry must be written
    h.fill(1.0);
    entries.block(all, all, g.data(), d.p.ngl, h.data(), d.p.ngl);
    expect_block(d.g, all, all, g.data(), d.p.ngl, "g");
    expect_block(d.h, all, all, h.data(), d.p.ngl, "h");
  });
}

// Points in no particular order, a point twice among the columns, a leading dimension with
// padding that must stay untouched, single rows and single columns, h not wanted.
TEST_P(ElementEntriesTest, RowColumnAndSubBlocksOfAnyPointSets) {
  with_traits(GetParam().lib, [&]<class Traits>() {
    Dense d;
    dense<Traits>(GetParam(), d);
    const PointElements around(d.p);
    const HammerRule rule = hammer7();
    const ElementEntries<Traits> entries(d.p, rule, around);
    const index_t n = d.p.npt;
    std::vector<index_t> rows, cols;
    for (index_t q = n - 1; q >= 0; q -= 3) rows.push_back(q);
    for (index_t q = 0; q < n; q += 5) cols.push_back((q * 7) % n);
    cols.push_back(cols.front());

    const index_t ld = 3 * static_cast<index_t>(rows.size()) + 2;
    const auto width = 3 * cols.size();
    std::vector<double> g(ld * width, -7.0), h(ld * width, -7.0);
    entries.block(rows, cols, g.data(), ld, h.data(), ld);
    expect_block(d.g, rows, cols, g.data(), ld, "g block");
    expect_block(d.h, rows, cols, h.data(), ld, "h block");
    for (std::size_t col = 0; col < width; ++col) {
      EXPECT_EQ(g[ld * col + ld - 1], -7.0) << "padding of column " << col << " written";
    }

    for (const index_t i : {index_t{0}, n / 2, n - 1}) {
      std::vector<double> rg(3 * width), rh(3 * width);
      entries.row_block(i, cols, rg.data(), rh.data());
      expect_block(d.g, {i}, cols, rg.data(), 3, "g row block");
      expect_block(d.h, {i}, cols, rh.data(), 3, "h row block");
      const index_t j = (i * 11 + 3) % n;
      std::vector<double> cg(9 * rows.size());
      entries.column_block(j, rows, cg.data(), nullptr);
      expect_block(d.g, rows, {j}, cg.data(), 3 * static_cast<index_t>(rows.size()),
                   "g column block");
    }
  });
}

// Column blocks from several threads at once, into one matrix: each thread's scratch is its
// own.
TEST_P(ElementEntriesTest, ConcurrentColumnBlocksAreTheDenseAssembly) {
  with_traits(GetParam().lib, [&]<class Traits>() {
    Dense d;
    dense<Traits>(GetParam(), d);
    const PointElements around(d.p);
    const HammerRule rule = hammer7();
    const ElementEntries<Traits> entries(d.p, rule, around);
    const std::vector<index_t> all = all_points(d.p.npt);
    const ScopedThreadCount threads(2);
    Matrix g(d.p.ngl, d.p.ngl, "g"), h(d.p.ngl, d.p.ngl, "h");
    parallel_for(
        d.p.npt,
        [&](std::int64_t begin, std::int64_t end) {
          for (index_t j = begin; j < end; ++j) {
            entries.column_block(j, all, &g(1, dof(j + 1, 1)), &h(1, dof(j + 1, 1)));
          }
        },
        8);
    expect_block(d.g, all, all, g.data(), d.p.ngl, "g");
    expect_block(d.h, all, all, h.data(), d.p.ngl, "h");
  });
}

// g and h through the H-matrix's generator interface: the whole block, a row and a column.
TEST_P(ElementEntriesTest, GeneratorInterfaceGivesGAndH) {
  with_traits(GetParam().lib, [&]<class Traits>() {
    Dense d;
    dense<Traits>(GetParam(), d);
    const PointElements around(d.p);
    const HammerRule rule = hammer7();
    const ElementEntries<Traits> entries(d.p, rule, around);
    const index_t n = d.p.npt;
    std::vector<index_t> rows, cols;
    for (index_t q = 0; q < n; q += 2) rows.push_back(q);
    for (index_t q = n - 1; q >= 0; q -= 3) cols.push_back(q);
    const auto ld = 3 * static_cast<index_t>(rows.size());
    for (const Influence which : {Influence::g, Influence::h}) {
      const ElementEntryGenerator<Traits> gen(entries, which);
      const Matrix& full = which == Influence::g ? d.g : d.h;
      const char* name = which == Influence::g ? "g" : "h";
      EXPECT_EQ(gen.row_points(), n);
      EXPECT_EQ(gen.column_points(), n);
      std::vector<double> block(static_cast<std::size_t>(ld * 3 * cols.size()));
      gen.dense_block(rows, cols, block.data());
      expect_block(full, rows, cols, block.data(), ld, name);
      std::vector<double> row(9 * cols.size()), column(static_cast<std::size_t>(3 * ld));
      gen.row_block(rows[1], cols, row.data());
      expect_block(full, {rows[1]}, cols, row.data(), 3, name);
      gen.column_block(cols[1], rows, column.data());
      expect_block(full, rows, {cols[1]}, column.data(), ld, name);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Libraries,
                         ElementEntriesTest,
                         ::testing::ValuesIn(all_cases()),
                         case_name);

}  // namespace
}  // namespace bem::hmatrix::test
