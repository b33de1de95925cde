// The rule of --route auto: a table of runs (library, size, what the run asks for, the memory)
// and the route each must take, with the reason said; the dense route's storage; and bemrun
// itself, whose default is auto, on both sides of the crossover.
#include "hostlib/route_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostlib/mesh_input.h"
#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using hostlib::Route;
using hostlib::RouteFacts;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// A run that the H-matrix route can take, of `points` points, whose dense route fits.
RouteFacts eligible(const char* library, int points) {
  RouteFacts f;
  f.library = library;
  f.points = points;
  f.rigid_body = true;
  f.writes_rigidez = false;
  f.dense_bytes = 1.0 * kGiB;
  f.available_bytes = 20.0 * kGiB;
  return f;
}

RouteFacts with(RouteFacts f, void (*change)(RouteFacts&)) {
  change(f);
  return f;
}

void too_big(RouteFacts& f) {
  f.dense_bytes = 30.0 * kGiB;
}

struct ChoiceCase {
  const char* name;
  RouteFacts facts;
  Route route;
  bool possible;
  const char* reason;  // a part of the reason
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class AutoRoute : public testing::TestWithParam<ChoiceCase> {};

TEST_P(AutoRoute, TakesTheRouteTheRuleSaysAndSaysWhy) {
  const ChoiceCase& c = GetParam();
  const hostlib::RouteChoice choice = hostlib::choose_route(c.facts);
  EXPECT_EQ(choice.route, c.route) << choice.reason;
  EXPECT_EQ(choice.possible, c.possible) << choice.reason;
  EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
}

using hostlib::kCrossoverBemdeep;
using hostlib::kCrossoverBemfull;
using hostlib::kCrossoverBemsurf;

INSTANTIATE_TEST_SUITE_P(
    Rule,
    AutoRoute,
    testing::Values(
        // The crossover of each library, on both sides of it.
        ChoiceCase{"bemsurf_below", eligible("bemsurf", kCrossoverBemsurf - 1), Route::dense, true,
                   "below bemsurf's measured crossover"},
        ChoiceCase{"bemsurf_at", eligible("bemsurf", kCrossoverBemsurf), Route::hmatrix, true,
                   "at or above bemsurf's measured crossover"},
        ChoiceCase{"bemdeep_below", eligible("bemdeep", kCrossoverBemdeep - 1), Route::dense, true,
                   "below bemdeep's"},
        ChoiceCase{"bemdeep_at", eligible("bemdeep", kCrossoverBemdeep), Route::hmatrix, true,
                   "bemdeep's"},
        ChoiceCase{"bemfull_below", eligible("bemfull", kCrossoverBemfull - 1), Route::dense, true,
                   "below bemfull's"},
        ChoiceCase{"bemfull_far_above", eligible("bemfull", 100000), Route::hmatrix, true,
                   "100,000 points"},
        // A dense route that does not fit goes to the H-matrix route below the crossover.
        ChoiceCase{"dense_does_not_fit", with(eligible("bemsurf", 100), too_big), Route::hmatrix,
                   true, "the dense route needs 30.0 GiB, 20.0 GiB available"},
        // The memory unknown: the crossover alone decides.
        ChoiceCase{"memory_unknown",
                   with(eligible("bemdeep", kCrossoverBemdeep - 1),
                        [](RouteFacts& f) {
                          f.dense_bytes = 1e15;
                          f.available_bytes = 0.0;
                        }),
                   Route::dense, true, "below"},
        // Where the H-matrix route does not apply: dense when it fits, else refused saying why.
        ChoiceCase{"library_path", eligible("/opt/lib/libbemsurf.so", 50000), Route::dense, true,
                   "not a library's path"},
        ChoiceCase{"library_path_too_big", with(eligible("/opt/lib/libbemsurf.so", 50000), too_big),
                   Route::dense, false, "the dense route needs 30.0 GiB"},
        ChoiceCase{"no_rigid_body",
                   with(eligible("bemsurf", 50000), [](RouteFacts& f) { f.rigid_body = false; }),
                   Route::dense, true, "needs --rigid-body X,Y,Z or --foundations"},
        ChoiceCase{"rigidez_written",
                   with(eligible("bemsurf", 50000), [](RouteFacts& f) { f.writes_rigidez = true; }),
                   Route::dense, true, "--no-matrix leaves it out"},
        ChoiceCase{"rigidez_written_too_big",
                   with(with(eligible("bemsurf", 50000), too_big),
                        [](RouteFacts& f) { f.writes_rigidez = true; }),
                   Route::dense, false, "--no-matrix leaves it out"},
        ChoiceCase{"check", with(eligible("bemdeep", 50000), [](RouteFacts& f) { f.check = true; }),
                   Route::dense, true, "--check reads rigidez"},
        ChoiceCase{"refine",
                   with(eligible("bemdeep", 50000), [](RouteFacts& f) { f.refine = true; }),
                   Route::dense, true, "--refine reads rigidez"},
        ChoiceCase{"opcao_2", with(eligible("bemfull", 50000), [](RouteFacts& f) { f.opcao = 2; }),
                   Route::dense, true, "--opcao 1 or 3"}),
    [](const testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

// The dense route holds bemrun's rigidez and the library's working storage: h beyond them
// only where rigidez holds it (bemdeep's, not bemsurf's), so the two differ by one matrix.
TEST(DenseRouteBytes, RigidezAndTheWorkingStorageWithHWhereRigidezHoldsIt) {
  const hostlib::Mesh mesh =
      hostlib::load_mesh(std::string(EXAMPLES_FOLDER) + "/disk-217.txt", std::nullopt).mesh;
  const double ngl = 3.0 * mesh.npt();
  hostlib::Options options;
  options.library = "bemsurf";
  const double surface = hostlib::dense_route_bytes(mesh, options);
  options.library = "bemdeep";
  const double deep = hostlib::dense_route_bytes(mesh, options);
  EXPECT_GT(surface, 8.0 * ngl * ngl);
  EXPECT_LT(surface, 3.0 * 8.0 * ngl * ngl);
  EXPECT_DOUBLE_EQ(deep - surface, 8.0 * ngl * ngl);
}

bemrun_test::ChildRun bemrun(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::string command =
      "unset BEM_LIBRARY_PATH; timeout 300 " + bemrun_test::shell_quote(BEMRUN_EXECUTABLE);
  for (const std::string& a : arguments) command += " " + bemrun_test::shell_quote(a);
  return bemrun_test::run_command(folder, command);
}

struct RunCase {
  const char* name;
  int rings;  // of the disk: 1 + 3 rings (rings + 1) points
  std::vector<std::string> arguments;
  const char* choice;  // the "auto route" line's value, its start
  const char* output;  // the "output" line's value, its start
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class AutoRouteRun : public testing::TestWithParam<RunCase> {};

// bemrun without --route on a disk made by the examples' generator: the route the rule takes,
// the line that says so, and what is written.
TEST_P(AutoRouteRun, TheDefaultRouteSaysWhichAndWhy) {
  const RunCase& c = GetParam();
  bemrun_test::TemporaryFolder folder;
  const bemrun_test::ChildRun made = bemrun_test::run_command(
      folder.path(), std::string(TEST_PYTHON) + " " +
                         bemrun_test::shell_quote(std::string(EXAMPLES_FOLDER) + "/make_disk.py") +
                         " --rings " + std::to_string(c.rings) + " -o disk.txt");
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::vector<std::string> arguments = {"-q", "--rigid-body", "0,0,0"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  arguments.insert(arguments.end(), {"bemsurf", "disk.txt"});
  const bemrun_test::ChildRun run = bemrun(folder.path(), arguments);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::size_t line = run.out.find("auto route");
  ASSERT_NE(line, std::string::npos) << run.out;
  const std::size_t value = run.out.find(": ", line) + 2;
  EXPECT_EQ(run.out.compare(value, std::string(c.choice).size(), c.choice), 0) << run.out;
  const std::size_t output = run.out.find("output");
  ASSERT_NE(output, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(c.output, output), std::string::npos) << run.out;
  EXPECT_EQ(fs::exists(folder.path() / "disk.npy"), c.arguments.empty()) << run.out;
}

// The rings of the smallest disk at or above bemsurf's crossover.
int rings_above_the_crossover() {
  int rings = 1;
  while (1 + 3 * rings * (rings + 1) < hostlib::kCrossoverBemsurf) ++rings;
  return rings;
}

INSTANTIATE_TEST_SUITE_P(
    Bemrun,
    AutoRouteRun,
    testing::Values(
        RunCase{"small_dense", 8, {"--no-matrix"}, "dense: 217 points, below", "rigidez not"},
        RunCase{"large_hmatrix",
                rings_above_the_crossover(),
                {"--no-matrix"},
                "hmatrix:",
                "rigidez not formed"},
        RunCase{"large_with_rigidez_dense",
                rings_above_the_crossover(),
                {},
                "dense: rigidez is written",
                "disk.npy"}),
    [](const testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

}  // namespace
