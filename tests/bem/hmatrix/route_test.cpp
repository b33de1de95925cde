// The H-matrix route's K6 against the dense route's (the exported library's rigidez condensed
// by the host library) for the three solutions: within 1e-3 at the default tolerance, closer
// at a tighter one; the same bits for 1, 2 and 3 threads; the storage limit, opcao 2 and a
// tolerance out of range refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bem/hmatrix/route.h"
#include "bem/parallel.h"
#include "entries_fixture.h"
#include "hostlib/rigid_body.h"
#include "library_paths.h"
#include "tests/abi/library.h"

namespace bem::hmatrix::test {
namespace {

constexpr double kAbout[3] = {0.2, -0.3, 0.4};

// The dense route's K6: the exported library's rigidez, condensed by the host library.
Stiffness6 dense_k6(const Case& c, const hostlib::Mesh& mesh) {
  bem::test::Library lib(library_path(c.lib),
                         with_traits(c.lib, []<class Traits>() { return Traits::routine; }));
  EXPECT_NE(lib.entry, nullptr) << library_path(c.lib);
  if (lib.entry == nullptr) return {};
  int opcao = c.opcao, ncont = mesh.npt(), npint = 0, nelem = mesh.nelem();
  double fator = c.fator, emod = kEmod, pois = kPois;
  std::vector<double> coord = mesh.coord;
  std::vector<int> inc = mesh.inc, tipo(static_cast<std::size_t>(ncont), 0);
  std::vector<double> rigidez(static_cast<std::size_t>(9 * ncont) *
                              static_cast<std::size_t>(ncont));
  lib.entry(&opcao, &ncont, &npint, &nelem, &fator, &emod, &pois, coord.data(), tipo.data(),
            inc.data(), rigidez.data());
  const hostlib::RigidBodyStiffness k =
      hostlib::rigid_body_stiffness(rigidez, mesh, {kAbout[0], kAbout[1], kAbout[2]});
  Stiffness6 out{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) out[i][j] = k.k[i][j];
  }
  return out;
}

// The largest difference of a term, relative to the largest diagonal term of its row's and its
// column's kind (translation, rotation) in the dense K6.
double k6_difference(const Stiffness6& k, const Stiffness6& want) {
  double largest[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < 6; ++i) {
    largest[i / 3] = std::max(largest[i / 3], std::abs(want[i][i]));
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      const double scale = std::sqrt(largest[i / 3] * largest[j / 3]);
      worst = std::max(worst, std::abs(k[i][j] - want[i][j]) / scale);
    }
  }
  return worst;
}

RouteResult route(const Case& c, const hostlib::Mesh& mesh, const RouteOptions& options) {
  return with_traits(c.lib, [&]<class Traits>() {
    Problem p;
    const double base = set_up<Traits>(c, mesh, p);
    return rigid_body_stiffness_hmatrix<Traits>(p, base, kAbout, options);
  });
}

class HMatrixRouteTest : public ::testing::TestWithParam<Case> {};

TEST_P(HMatrixRouteTest, K6WithinTheDenseRouteAndCloserAtATighterTolerance) {
  const Case& c = GetParam();
  const hostlib::Mesh mesh = case_mesh(c);
  const Stiffness6 want = dense_k6(c, mesh);
  double previous = 0.0;
  for (double eps : {1e-2, kDefaultRouteTolerance, 1e-5}) {
    RouteOptions o;
    o.eps = eps;
    const RouteResult r = route(c, mesh, o);
    const double error = k6_difference(r.k, want);
    std::printf(
        "%s, %d points, eps %.0e: K6 difference %.2e, iterations %d, ranks mean %.1f largest "
        "%lld, compression %.3f, %zu bytes (estimated %.0f)\n",
        c.name, mesh.npt(), eps, error, r.largest_iterations(), r.mean_rank,
        static_cast<long long>(r.largest_rank), r.compression, r.storage_bytes, r.estimated_bytes);
    EXPECT_GT(r.low_rank_leaves, 0) << "the mesh has admissible blocks";
    if (eps == kDefaultRouteTolerance) {
      EXPECT_LE(error, 1e-3) << "eps " << eps;
    }
    if (eps == 1e-5) {
      EXPECT_LT(error, previous) << "the difference falls with the tolerance";
    }
    previous = error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Solutions,
    HMatrixRouteTest,
    ::testing::Values(Case{"kelvin_cavity_3", Lib::full, "sphere-642.txt", 3, 0.0, 0.0, true},
                      Case{"mindlin_box_1", Lib::deep, "embedded-box.geo", 1, 0.0, 0.0, false, 0.5},
                      Case{"boussinesq_disk_3", Lib::surf, "disk-217.txt", 3},
                      Case{"mindlin_box_3", Lib::deep, "embedded-box.geo", 3, 0.0, 0.0, false,
                           0.5}),
    case_name);

TEST(HMatrixRoute, SameBitsForOneTwoAndThreeThreads) {
  const Case c{"mindlin_box_3", Lib::deep, "embedded-box.geo", 3, 0.0, 0.0, false, 0.5};
  const hostlib::Mesh mesh = case_mesh(c);
  std::vector<Stiffness6> k;
  std::vector<std::vector<int>> iterations;
  for (int threads : {1, 2, 3}) {
    const ScopedThreadCount scoped(threads);
    const RouteResult r = route(c, mesh, {});
    k.push_back(r.k);
    iterations.push_back(r.iterations);
  }
  for (std::size_t t = 1; t < k.size(); ++t) {
    EXPECT_EQ(iterations[t], iterations[0]) << t + 1 << " threads";
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(k[t][i][j], k[0][i][j]) << t + 1 << " threads, term " << i << "," << j;
      }
    }
  }
}

// The records of each phase: its name, the last count and its total.
struct PhaseRecord {
  std::string phase;
  std::int64_t done = 0, total = 0;
};

void collect(void* context, const char* phase, std::int64_t done, std::int64_t total) {
  auto& records = *static_cast<std::vector<PhaseRecord>*>(context);
  if (std::string(phase) == "call") return;
  if (records.empty() || records.back().phase != phase) records.push_back({phase, 0, 0});
  records.back().done = done;
  records.back().total = total;
}

TEST(HMatrixRoute, ProgressCountsEachPhasesWork) {
  const Case c{"boussinesq_disk_3", Lib::surf, "disk-217.txt", 3};
  std::vector<PhaseRecord> records;
  progress::set_callback(collect, &records);
  const RouteResult r = route(c, case_mesh(c), {});
  progress::set_callback(nullptr, nullptr);
  ASSERT_EQ(records.size(), 5u);
  const char* const phases[] = {"clustering", "compression", "preconditioner", "iterations",
                                "done"};
  for (std::size_t k = 0; k < records.size(); ++k) EXPECT_EQ(records[k].phase, phases[k]);
  // Compression: the entries integrated, against the estimate's (within 25 %).
  EXPECT_GT(records[1].done, records[1].total * 3 / 4);
  // Each phase ends at its total (the iterations' products not needed count as done).
  for (std::size_t k = 0; k < records.size(); ++k) {
    EXPECT_EQ(records[k].done, records[k].total) << records[k].phase;
  }
  EXPECT_GT(records[3].total, r.largest_iterations());
}

// The estimate reaches the caller once, after the clustering's records and before any of the
// compression's, and is the one the result gives: storage and seconds by phase, the
// compression's from the timed cost of the entries (not zero), for g alone and for g and h.
struct EstimateSeen {
  std::vector<PhaseRecord> records;
  int calls = 0;
  std::size_t records_before = 0;
  double bytes = 0.0, seconds = 0.0;
};

void seen_estimate(void* context, double bytes, double seconds) {
  auto& seen = *static_cast<EstimateSeen*>(context);
  ++seen.calls;
  seen.records_before = seen.records.size();
  seen.bytes = bytes;
  seen.seconds = seconds;
}

class HMatrixRouteEstimateTest : public ::testing::TestWithParam<Case> {};

TEST_P(HMatrixRouteEstimateTest, EstimateReportedBeforeTheCompression) {
  const Case& c = GetParam();
  EstimateSeen seen;
  RouteOptions o;
  o.on_estimate = seen_estimate;
  o.estimate_context = &seen;
  progress::set_callback(collect, &seen.records);
  const RouteResult r = route(c, case_mesh(c), o);
  progress::set_callback(nullptr, nullptr);
  ASSERT_EQ(seen.calls, 1);
  ASSERT_EQ(seen.records_before, 1u) << "records before the estimate";
  EXPECT_EQ(seen.records[0].phase, "clustering");
  EXPECT_EQ(seen.bytes, r.estimated_bytes);
  EXPECT_EQ(seen.seconds, r.estimated_seconds);
  EXPECT_GT(r.estimated.compression, 0.0);
  EXPECT_GT(r.estimated.iterations, 0.0);
  EXPECT_EQ(r.estimated.clustering, r.times.clustering);
  EXPECT_DOUBLE_EQ(r.estimated_seconds,
                   r.estimated.clustering + r.estimated.compression + r.estimated.iterations);
  std::printf(
      "%s: estimated %.3f s (compression %.3f, iterations %.3f), took %.3f s "
      "(compression %.3f, iterations %.3f)\n",
      c.name, r.estimated_seconds, r.estimated.compression, r.estimated.iterations,
      r.times.clustering + r.times.compression + r.times.preconditioner + r.times.iterations,
      r.times.compression, r.times.iterations);
}

INSTANTIATE_TEST_SUITE_P(Solutions,
                         HMatrixRouteEstimateTest,
                         ::testing::Values(Case{"boussinesq_disk_3", Lib::surf, "disk-217.txt", 3},
                                           Case{"kelvin_cavity_3", Lib::full, "sphere-162.txt", 3,
                                                0.0, 0.0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HMatrixRoute, StorageBeyondTheLimitRefusedBeforeTheBuild) {
  const Case c{"kelvin_cavity_3", Lib::full, "sphere-162.txt", 3, 0.0, 0.0, true};
  RouteOptions o;
  o.storage_limit = 4096;
  try {
    route(c, case_mesh(c), o);
    FAIL() << "a limit of 4 KiB was accepted";
  } catch (const StorageError& e) {
    EXPECT_NE(std::string(e.what()).find("162 points"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("cannot be allocated"), std::string::npos) << e.what();
  }
}

TEST(HMatrixRoute, Opcao2Refused) {
  const Case c{"kelvin_cavity_2", Lib::full, "sphere-162.txt", 2, 0.3, 0.0, true};
  try {
    route(c, case_mesh(c), {});
    FAIL() << "opcao 2 was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("opcao 1 or 3"), std::string::npos) << e.what();
  }
}

TEST(HMatrixRoute, ToleranceOutOfRangeRefused) {
  const Case c{"kelvin_cavity_3", Lib::full, "sphere-162.txt", 3, 0.0, 0.0, true};
  const hostlib::Mesh mesh = case_mesh(c);
  for (double eps : {0.0, -1e-4, 1.0, std::nan("")}) {
    RouteOptions o;
    o.eps = eps;
    EXPECT_THROW(route(c, mesh, o), std::invalid_argument) << eps;
  }
}

}  // namespace
}  // namespace bem::hmatrix::test
