// Assembly of the held rows and columns of a block-cyclic layout: every process of a grid,
// played in turn in this process, must hold exactly the entries assemble() gives, bit for bit,
// and the split rigid-body rule must give diagonal_blocks() to rounding.
#include "bem/distributed_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bem/subelementacao.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"
#include "test_support.h"
#include "tests/abi/disk.h"
#include "tests/abi/sphere.h"
#include "tests/bem/support/matrices.h"

namespace bem {
namespace {

TEST(CyclicAxis, HeldIndicesCountAndMapBackAndForth) {
  const struct {
    index_t n, nb;
    int procs;
  } cases[] = {{0, 3, 2},   {1, 3, 4},   {10, 3, 1},  {10, 3, 3},
               {100, 6, 4}, {97, 48, 2}, {486, 48, 3}};
  for (const auto& c : cases) {
    index_t total = 0;
    for (int me = 0; me < c.procs; ++me) {
      const CyclicAxis a{c.n, c.nb, c.procs, me};
      index_t held = 0;
      for (index_t g = 0; g < c.n; ++g) {
        if (!a.held(g)) continue;
        EXPECT_EQ(a.local(g), held) << c.n << " " << c.nb << " " << c.procs << " " << me;
        EXPECT_EQ(a.global(held), g);
        ++held;
      }
      EXPECT_EQ(a.count(), held) << c.n << " " << c.nb << " " << c.procs << " " << me;
      total += held;
    }
    EXPECT_EQ(total, c.n);
  }
}

struct Layout {
  int nprow, npcol;
  index_t nb;
  DofOrder order;
  bool padded;  // direction-major: directions start at a multiple of nb npcol
  const char* name;
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

struct Case {
  Problem p;
  double base;
};

Case sphere_case(int opcao) {
  const test::Mesh m = test::icosphere(1);
  Case c{test::make_problem(m.points, m.elements, 1.0, 0.25, opcao, opcao == 2 ? 0.5 : 0.0), 1.0};
  if (opcao == 2) pontofora(c.p, "test");
  return c;
}

// Below the surface of the half-space x3 >= 0: the image terms reach the diagonal blocks.
Case buried_sphere_case() {
  test::Mesh m = test::icosphere(1);
  for (auto& q : m.points) q[2] += 3.0;
  return Case{test::make_problem(m.points, m.elements, 1.0, 0.25, 1, 0.0), 0.0};
}

Case disk_case(int opcao) {
  const test::Mesh m = test::disk(3);
  Case c{test::make_problem(m.points, m.elements, 1.0, 0.3, opcao, opcao == 2 ? 0.5 : 0.0), 1.0};
  if (opcao == 2) pontofora(c.p, "test");
  return c;
}

// One process's part of g or h: its storage and how the core sees it.
struct Held {
  std::vector<double> data;
  LocalBlock block;
};

Held held_part(const Problem& p, const Layout& l, int myrow, int mycol) {
  const index_t n = p.ngl;
  const index_t cycle = l.nb * l.npcol;
  const index_t stride = l.padded ? (p.npt + cycle - 1) / cycle * cycle : p.npt;
  const index_t cols = l.order == DofOrder::point_major ? n : 3 * stride;
  Held h;
  h.block.rows = CyclicAxis{n, l.nb, l.nprow, myrow};
  h.block.cols = CyclicAxis{cols, l.nb, l.npcol, mycol};
  h.block.order = l.order;
  h.block.stride = stride;
  h.block.ld = std::max<index_t>(1, h.block.rows.count());
  h.data.assign(static_cast<std::size_t>(h.block.ld * std::max<index_t>(1, h.block.cols.count())),
                0.0);
  h.block.data = h.data.data();
  return h;
}

// Calls check(row, col, local value) for every held entry of a real (not padding) column.
template <class Check>
void for_each_held(const Problem& p, const LocalBlock& b, Check check) {
  for (index_t lc = 0; lc < b.cols.count(); ++lc) {
    index_t point = 0;
    int k = 0;
    if (!b.column_dof(b.cols.global(lc), p.npt, point, k)) continue;
    for (index_t lr = 0; lr < b.rows.count(); ++lr) {
      check(b.rows.global(lr) + 1, dof(point, k), b.data[lc * b.ld + lr]);
    }
  }
}

class HeldAssembly : public testing::TestWithParam<Layout> {
 protected:
  template <class Traits>
  void expect_same_entries(const Case& c) {
    const Problem& p = c.p;
    const HammerRule rule = hammer7();
    Matrix g(p.ngl, p.ngl, "g"), h(p.ngl, p.ngl, "h");
    test::assemble<Traits>(p, rule, g, h);
    const Layout& l = GetParam();
    std::vector<int> covered(static_cast<std::size_t>(p.ngl * p.ngl), 0);
    for (int myrow = 0; myrow < l.nprow; ++myrow) {
      for (int mycol = 0; mycol < l.npcol; ++mycol) {
        Held gl = held_part(p, l, myrow, mycol), hl = held_part(p, l, myrow, mycol);
        assemble_held_rows<Traits>(p, rule, gl.block, hl.block);
        for_each_held(p, gl.block, [&](index_t r, index_t col, double v) {
          ASSERT_EQ(v, g(r, col)) << Traits::routine << " g(" << r << ", " << col << ")";
          ++covered[offset(p.ngl, r, col)];
        });
        for_each_held(p, hl.block, [&](index_t r, index_t col, double v) {
          ASSERT_EQ(v, h(r, col)) << Traits::routine << " h(" << r << ", " << col << ")";
        });
        // Padding columns stay zero.
        for (index_t lc = 0; lc < gl.block.cols.count(); ++lc) {
          index_t point = 0;
          int k = 0;
          if (gl.block.column_dof(gl.block.cols.global(lc), p.npt, point, k)) continue;
          for (index_t lr = 0; lr < gl.block.rows.count(); ++lr) {
            ASSERT_EQ(gl.data[static_cast<std::size_t>(lc * gl.block.ld + lr)], 0.0);
          }
        }
      }
    }
    // Every entry is held by exactly one process.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), p.ngl * p.ngl);
  }
};

TEST_P(HeldAssembly, EveryHeldEntryIsTheWholeAssemblysEntryBitForBit) {
  for (int opcao : {1, 2}) {
    expect_same_entries<KelvinTraits>(sphere_case(opcao));
    expect_same_entries<MindlinTraits>(disk_case(opcao));
    expect_same_entries<BoussinesqCerrutiTraits>(disk_case(opcao));
  }
}

// The rule in two halves: partial row sums on each process, added over the process row, then
// the diagonal entries.
template <class Traits>
void expect_split_rule_gives_diagonal_blocks(const Layout& l, const Case& c, double base) {
  const Problem& p = c.p;
  const HammerRule rule = hammer7();
  Matrix g(p.ngl, p.ngl, "g"), h(p.ngl, p.ngl, "h");
  test::assemble<Traits>(p, rule, g, h);
  double scale = 0.0;
  for (index_t k = 0; k < p.ngl * p.ngl; ++k) scale = std::max(scale, std::abs(h.data()[k]));
  diagonal_blocks(p, base, h);

  std::vector<std::vector<Held>> parts(static_cast<std::size_t>(l.nprow));
  for (int myrow = 0; myrow < l.nprow; ++myrow) {
    std::vector<double> row_total;
    for (int mycol = 0; mycol < l.npcol; ++mycol) {
      Held part = held_part(p, l, myrow, mycol);
      Held none = held_part(p, l, myrow, mycol);
      none.block.data = nullptr;
      assemble_held_rows<Traits>(p, rule, none.block, part.block);
      std::vector<double> sums;
      diagonal_row_sums(p, part.block, sums);
      if (row_total.empty()) row_total.assign(sums.size(), 0.0);
      for (std::size_t k = 0; k < sums.size(); ++k) row_total[k] += sums[k];
      parts[static_cast<std::size_t>(myrow)].push_back(std::move(part));
    }
    for (Held& part : parts[static_cast<std::size_t>(myrow)]) {
      apply_diagonal_blocks(p, base, row_total, part.block);
      for_each_held(p, part.block, [&](index_t r, index_t col, double v) {
        EXPECT_NEAR(v, h(r, col), 1e-13 * scale)
            << Traits::routine << " h(" << r << ", " << col << ")";
      });
    }
  }
}

TEST_P(HeldAssembly, SplitRigidBodyRuleGivesTheDiagonalBlocks) {
  for (double base : {0.0, 1.0}) {
    expect_split_rule_gives_diagonal_blocks<KelvinTraits>(GetParam(), sphere_case(1), base);
    expect_split_rule_gives_diagonal_blocks<MindlinTraits>(GetParam(), buried_sphere_case(), base);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grids,
    HeldAssembly,
    testing::Values(Layout{1, 1, 48, DofOrder::point_major, false, "one_process"},
                    Layout{2, 3, 3, DofOrder::direction_major, true, "grid2x3_nb3_padded"},
                    Layout{3, 2, 6, DofOrder::direction_major, false, "grid3x2_nb6_unpadded"},
                    Layout{2, 2, 9, DofOrder::point_major, false, "grid2x2_nb9_point_major"},
                    Layout{4, 1, 3, DofOrder::direction_major, true, "grid4x1_nb3_padded"}),
    [](const testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace bem
