// bemrun --route hmatrix through the real executable: K6 within 1e-3 of the dense route's for
// each library (each term against the largest diagonal term of its kind), the route's figures
// printed, --json and --vtk written; the command lines it refuses; --route auto takes the
// dense route.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::ChildRun;
using bemrun_test::read_bytes;
using bemrun_test::shell_quote;
using bemrun_test::TemporaryFolder;

using K6 = std::array<std::array<double, 6>, 6>;

// Runs bemrun in `folder` through the shell, with each argument quoted as one word.
// BEM_LIBRARY_PATH is unset so that a value in the test's environment cannot reach the child.
// `timeout 300` ends a hung run after 300 seconds.
ChildRun bemrun(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::string command = "unset BEM_LIBRARY_PATH; timeout 300 " + shell_quote(BEMRUN_EXECUTABLE);
  for (const std::string& a : arguments) command += " " + shell_quote(a);
  return bemrun_test::run_command(folder, command);
}

// The 36 numbers of "rigid_body_stiffness" in a summary written by --json.
K6 json_k6(const std::string& json) {
  // Starts as all zeros, so a missing key or a list cut short returns zeros for the terms not
  // read. The EXPECTs below have already marked the test failed in that case.
  K6 k{};
  const std::size_t at = json.find("\"rigid_body_stiffness\"");
  EXPECT_NE(at, std::string::npos) << json;
  if (at == std::string::npos) return k;
  // Parsing starts just past the first colon after the key, where the nested list of rows begins.
  const char* p = json.c_str() + json.find(':', at) + 1;
  // Reads the 36 numbers in row order: term n goes to row n / 6, column n % 6 (n = 14 lands in
  // k[2][2]). Before each number the loop skips brackets, commas, spaces and line ends, so the row
  // nesting and the layout of the JSON do not matter.
  for (int n = 0; n < 36; ++n) {
    while (*p != '\0' && std::string_view("[], \n").find(*p) != std::string_view::npos) ++p;
    char* end = nullptr;
    k[static_cast<std::size_t>(n / 6)][static_cast<std::size_t>(n % 6)] = std::strtod(p, &end);
    // strtod leaves `end` equal to `p` when nothing parses. Stopping there keeps the loop from
    // reading the same character 36 times.
    EXPECT_NE(end, p) << "term " << n << " of " << json.substr(at, 400);
    if (end == p) return k;
    p = end;
  }
  return k;
}

// Largest absolute difference between k and want, each term scaled by the largest diagonal term of
// its kind. Kinds are indices 0–2 and 3–5, picked by i / 3. A term coupling both kinds is divided
// by the geometric mean of the two scales: with largests 4 and 9, a difference of 0.006 in such a
// term scores 0.006 / 6 = 0.001.
double k6_difference(const K6& k, const K6& want) {
  // largest[0] holds the biggest |want[i][i]| for i in 0–2; largest[1] holds it for i in 3–5.
  double largest[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < 6; ++i) {
    largest[i / 3] = std::max(largest[i / 3], std::abs(want[i][i]));
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      worst = std::max(worst,
                       std::abs(k[i][j] - want[i][j]) / std::sqrt(largest[i / 3] * largest[j / 3]));
    }
  }
  return worst;
}

// One library run under both routes. The dense run is the reference that the H-matrix run's K6 is
// held to.
struct RouteCase {
  const char* name;
  const char* library;
  // A file name inside EXAMPLES_FOLDER: a model data file when `gmsh` is empty, otherwise a .geo
  // script.
  const char* mesh;  // in examples/
  // A .geo's Gmsh arguments (empty: the mesh is a model data file).
  const char* gmsh;
  // Passed as --physical when non-empty; empty passes no --physical at all.
  const char* physical;
  // The point given to --rigid-body.
  const char* about;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << c.name;
}

// The mesh file in `folder` that the case runs on.
std::string case_mesh(const RouteCase& c, const fs::path& folder) {
  const std::string source = std::string(EXAMPLES_FOLDER) + "/" + c.mesh;
  // With no Gmsh arguments the example file is used in place. Otherwise Gmsh meshes it in 2D,
  // format 4.1, into mesh.msh inside the temporary folder.
  if (std::string(c.gmsh).empty()) return source;
  const ChildRun meshed =
      bemrun_test::run_command(folder, "timeout 300 gmsh -2 -format msh41 " + std::string(c.gmsh) +
                                           " " + shell_quote(source) + " -o mesh.msh");
  EXPECT_EQ(meshed.status, 0) << meshed.out << meshed.err;
  return (folder / "mesh.msh").string();
}

class HMatrixRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(HMatrixRoute, K6WithinTheDenseRoutesAndTheFiguresPrinted) {
  const RouteCase& c = GetParam();
  TemporaryFolder folder;
  const std::string mesh = case_mesh(c, folder.path());
  std::vector<std::string> common = {"--rigid-body", c.about};
  if (!std::string(c.physical).empty()) {
    common.insert(common.end(), {"--physical", c.physical});
  }
  // Both runs share --rigid-body and --physical, so the two K6 come from the same problem. Only
  // the dense run is quiet and uses --no-matrix. Only the H-matrix run adds --vtk.
  std::vector<std::string> dense = common, hmatrix = common;
  dense.insert(dense.end(), {"-q", "--no-matrix", "--json", "dense.json", c.library, mesh});
  hmatrix.insert(hmatrix.end(), {"--route", "hmatrix", "--json", "hmatrix.json", "--vtk",
                                 "hmatrix.vtu", c.library, mesh});
  // The dense run goes first; a failure in it stops the case before the longer H-matrix run.
  const ChildRun d = bemrun(folder.path(), dense);
  ASSERT_EQ(d.status, 0) << d.out << d.err;
  const ChildRun h = bemrun(folder.path(), hmatrix);
  ASSERT_EQ(h.status, 0) << h.out << h.err;
  // Each line the H-matrix run must print on stdout: the route and its tolerance, the iteration
  // and rank figures, compression, storage, timings, the stiffness with its units, and the note
  // that rigidez was not formed.
  for (const char* line :
       {"route              : hmatrix (tolerance 1.0e-03",
        "iterations         :", "ranks              : mean",
        "compression        :", "storage            :", "time by phase      : clustering",
        "time estimated     : ", "rigid body stiffness", "units", "rigidez not formed"}) {
    EXPECT_NE(h.out.find(line), std::string::npos) << line << "\n" << h.out;
  }
  // Without -q the estimate comes before the work, on stderr (no bar: stderr is not a terminal).
  EXPECT_NE(h.err.find("bemrun: H-matrix route estimated: "), std::string::npos) << h.err;
  // After the H-matrix run the folder must hold no mesh.npy.
  EXPECT_FALSE(fs::exists(folder.path() / "mesh.npy")) << "no rigidez under the H-matrix route";
  const std::string vtu = read_bytes(folder.path() / "hmatrix.vtu");
  // The VTK output must carry the force_rz array.
  EXPECT_NE(vtu.find("Name=\"force_rz\""), std::string::npos) << "the motions' nodal forces";
  // The H-matrix K6 is scored against the dense K6 with the per-kind scaling of k6_difference.
  const double difference = k6_difference(json_k6(read_bytes(folder.path() / "hmatrix.json")),
                                          json_k6(read_bytes(folder.path() / "dense.json")));
  // Printed even when the case passes, so the margin left under 1e-3 shows in the log.
  std::printf("%s: K6 difference %.2e\n", c.name, difference);
  EXPECT_LE(difference, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries,
    HMatrixRoute,
    testing::Values(RouteCase{"bemsurf_disk", "bemsurf", "disk-217.txt", "", "", "0,0,0"},
                    RouteCase{"bemdeep_box", "bemdeep", "embedded-box.geo", "-setnumber lc 0.6",
                              "foundation", "0,0,2"},
                    RouteCase{"bemfull_cavity", "bemfull", "cavity.geo", "-clscale 0.6", "cavity",
                              "0,0,20"}),
    [](const testing::TestParamInfo<RouteCase>& param) { return std::string(param.param.name); });

// A command line bemrun must reject as a usage error, and a fragment of the message it must print.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // before LIBRARY MESH
  // Empty means BEMSURF_LIBRARY, a library path rather than a name. Only the library_path case
  // uses this.
  const char* library;
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class RouteRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RouteRefusal, UsageErrorNamesTheFault) {
  const Refusal& r = GetParam();
  TemporaryFolder folder;
  std::vector<std::string> arguments = r.arguments;
  // The library and the disk-217 mesh always come last, after the case's options.
  arguments.push_back(std::string(r.library).empty() ? BEMSURF_LIBRARY : r.library);
  arguments.push_back(std::string(EXAMPLES_FOLDER) + "/disk-217.txt");
  const ChildRun run = bemrun(folder.path(), arguments);
  // Status 2 marks a usage error. The folder must stay empty, so the refusal comes before anything
  // is written.
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(folder.path())) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines,
    RouteRefusal,
    testing::Values(
        Refusal{"no_rigid_body", {"--route", "hmatrix"}, "bemsurf", "needs --rigid-body X,Y,Z"},
        Refusal{"library_path",
                {"--route", "hmatrix", "--rigid-body", "0,0,0"},
                "",
                "runs the core built into bemrun: LIBRARY is"},
        Refusal{"opcao_2",
                {"--route", "hmatrix", "--rigid-body", "0,0,0", "--opcao", "2"},
                "bemsurf",
                "takes --opcao 1 or 3"},
        Refusal{"check",
                {"--route", "hmatrix", "--rigid-body", "0,0,0", "--check"},
                "bemsurf",
                "--check does not apply"},
        Refusal{"output",
                {"--route", "hmatrix", "--rigid-body", "0,0,0", "-o", "k.npy"},
                "bemsurf",
                "-o does not apply"},
        Refusal{"tolerance_without_the_route",
                {"--rigid-body", "0,0,0", "--tolerance", "1e-3"},
                "bemsurf",
                "--tolerance applies to --route hmatrix only"},
        Refusal{"tolerance_too_loose",
                {"--route", "hmatrix", "--rigid-body", "0,0,0", "--tolerance", "0.5"},
                "bemsurf",
                "--tolerance must lie in (0, 0.1]"},
        Refusal{"unknown_route",
                {"--route", "sparse"},
                "bemsurf",
                "--route is dense, hmatrix or auto"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// Runs the H-matrix route with tolerance 0.05, looser than the default 0.001, and with 1e-5,
// tighter. Only the looser one may warn. Each must echo its tolerance in scientific form on the
// route line.
TEST(RouteTolerance, LooserThanTheDefaultWarnedTighterNot) {
  TemporaryFolder folder;
  const std::string mesh = std::string(EXAMPLES_FOLDER) + "/disk-217.txt";
  for (const char* eps : {"0.05", "1e-5"}) {
    const ChildRun run = bemrun(folder.path(), {"-q", "--route", "hmatrix", "--tolerance", eps,
                                                "--rigid-body", "0,0,0", "bemsurf", mesh});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const bool loose = std::string(eps) == "0.05";
    EXPECT_EQ(run.err.find("warning: --tolerance 0.05 is looser than the default 0.001") !=
                  std::string::npos,
              loose)
        << run.err;
    // -q must also suppress the estimate that a run without -q prints to stderr.
    EXPECT_EQ(run.err.find("route estimated"), std::string::npos) << "-q prints no estimate";
    EXPECT_NE(run.out.find(loose ? "tolerance 5.0e-02" : "tolerance 1.0e-05"), std::string::npos)
        << run.out;
  }
}

// With --route auto on disk-217, k.npy must hold a full matrix of 651 × 651 terms (3 × 217 = 651).
// stdout must not mention hmatrix.
TEST(RouteAuto, TakesTheDenseRoute) {
  TemporaryFolder folder;
  const ChildRun run = bemrun(folder.path(), {"-q", "--route", "auto", "-o", "k.npy", "bemsurf",
                                              std::string(EXAMPLES_FOLDER) + "/disk-217.txt"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(bemrun_test::read_npy(folder.path() / "k.npy").data.size(), 651u * 651u);
  EXPECT_EQ(run.out.find("hmatrix"), std::string::npos) << run.out;
}

}  // namespace
