// The core's progress records in-process: they come from the calling thread only, whatever
// the thread count, they change nothing in rigidez, and a call abandoned from its callback
// leaves nothing recording behind it.
#include "bem/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bem/driver.h"
#include "bem/numerics/inverse.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"
#include "tests/abi/disk.h"
#include "tests/abi/sphere.h"

namespace bem {
namespace {

struct Seen {
  std::thread::id thread;
  std::string phase;
  std::int64_t done, total;
};

struct Recorder {
  std::vector<Seen> seen;
  std::string stop_in;  // a phase whose first record past 0 throws
};

void take(void* context, const char* phase, std::int64_t done, std::int64_t total) {
  auto* r = static_cast<Recorder*>(context);
  r->seen.push_back({std::this_thread::get_id(), phase, done, total});
  if (r->stop_in == phase && done > 0) throw std::runtime_error("stopped");
}

// Sets the callback for a scope.
struct Hooked {
  explicit Hooked(Recorder& r) { progress::set_callback(take, &r); }
  ~Hooked() { progress::set_callback(nullptr, nullptr); }
};

// rigidez of a call of the library on m, with `recorder` taking the records when given.
template <class Traits>
std::vector<double> rigidez_of(const test::Mesh& m, int opcao, Recorder* recorder) {
  int ncont = static_cast<int>(m.points.size()), npint = 0,
      nelem = static_cast<int>(m.elements.size());
  double fator = opcao == 2 ? (Traits::h_in_rigidez ? 0.5 : 0.05) : 0.0, emod = 1000.0, pois = 0.25;
  std::vector<double> coord = m.coord();
  std::vector<int> inc = m.inc(), tipo(m.points.size(), 0);
  std::vector<double> rigidez(9 * m.points.size() * m.points.size());
  const EntryArguments args{&opcao, &ncont,       &npint,      &nelem,     &fator,        &emod,
                            &pois,  coord.data(), tipo.data(), inc.data(), rigidez.data()};
  if (recorder == nullptr) {
    run_entry<Traits>(args);
  } else {
    const Hooked hooked(*recorder);
    run_entry<Traits>(args);
  }
  return rigidez;
}

// A sphere as a cavity at depth 3, its faces out of the soil (into the cavity).
test::Mesh cavity(test::Mesh m) {
  for (auto& q : m.points) q[2] += 3.0;
  for (auto& e : m.elements) std::swap(e[1], e[2]);
  return m;
}

struct ThreadCase {
  const char* name;
  int threads;
  int opcao;
  std::vector<double> (*run)(int opcao, Recorder* recorder);
};

template <class Traits>
std::vector<double> on_sphere(int opcao, Recorder* r) {
  return rigidez_of<Traits>(test::icosphere(2), opcao, r);
}
template <class Traits>
std::vector<double> on_disk(int opcao, Recorder* r) {
  return rigidez_of<Traits>(test::disk(7), opcao, r);
}
std::vector<double> in_cavity(int opcao, Recorder* r) {
  return rigidez_of<MindlinTraits>(cavity(test::icosphere(2)), opcao, r);
}

void PrintTo(const ThreadCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgressThreads : public testing::TestWithParam<ThreadCase> {};

TEST_P(ProgressThreads, RecordsComeFromTheCallingThreadAndChangeNothing) {
  const ThreadCase& c = GetParam();
  const ScopedThreadCount threads(c.threads);
  const std::vector<double> plain = c.run(c.opcao, nullptr);
  Recorder recorder;
  const std::vector<double> recorded = c.run(c.opcao, &recorder);
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(recorder.seen.back().phase, "done");
  int assembly = 0;
  for (const Seen& s : recorder.seen) {
    EXPECT_EQ(s.thread, std::this_thread::get_id()) << s.phase << " " << s.done;
    assembly += s.phase == "assembly";
  }
  EXPECT_GE(assembly, 2);  // the workers' points show in the caller's records
  ASSERT_EQ(plain.size(), recorded.size());
  EXPECT_TRUE(plain == recorded) << "rigidez changed with the records taken";
}

INSTANTIATE_TEST_SUITE_P(
    Libraries,
    ProgressThreads,
    testing::Values(ThreadCase{"kelvin_one_thread", 1, 1, on_sphere<KelvinTraits>},
                    ThreadCase{"kelvin_two_threads", 2, 1, on_sphere<KelvinTraits>},
                    ThreadCase{"cerruti_opcao2", 2, 2, on_disk<BoussinesqCerrutiTraits>},
                    ThreadCase{"mindlin_opcao3", 2, 3, in_cavity}),
    [](const testing::TestParamInfo<ThreadCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The callback throws half-way through the second inversion: the call ends with its
// exception, an inversion made afterwards outside any call records nothing, and the next
// call records from its start and gives the plain result.
TEST(Progress, AnAbandonedCallLeavesNothingRecordingBehindIt) {
  const ScopedThreadCount threads(2);
  Recorder stopping;
  stopping.stop_in = "inversion-2";
  EXPECT_THROW(on_sphere<KelvinTraits>(1, &stopping), std::runtime_error);
  ASSERT_FALSE(stopping.seen.empty());
  EXPECT_EQ(stopping.seen.back().phase, "inversion-2");
  EXPECT_LT(stopping.seen.back().done, stopping.seen.back().total);

  Recorder after;
  {
    const Hooked hooked(after);
    const index_t n = 300;
    Matrix a(n, n, "a");
    for (index_t i = 1; i <= n; ++i) {
      for (index_t j = 1; j <= n; ++j)
        a(i, j) = i == j ? 4.0 * n : 1.0 / static_cast<double>(i + j);
    }
    numerics::inverse_in_place(n, a.data(), n);
  }
  EXPECT_TRUE(after.seen.empty()) << after.seen.front().phase;

  Recorder next;
  const std::vector<double> again = on_sphere<KelvinTraits>(1, &next);
  ASSERT_FALSE(next.seen.empty());
  EXPECT_EQ(next.seen.front().phase, "assembly");
  EXPECT_EQ(next.seen.front().done, 0);
  EXPECT_EQ(next.seen.back().phase, "done");
  EXPECT_TRUE(again == on_sphere<KelvinTraits>(1, nullptr));
}

}  // namespace
}  // namespace bem
