// bemrun --refine through the real program, Gmsh and the surface library: a rigid circle meshed
// from a .geo at several sizes converges to the closed forms within its own error estimate, and
// every fault (no Gmsh, a geometry Gmsh refuses, too few levels, a size that does not refine, a
// mesh too large, an existing summary) is refused with a message naming it before any output.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

using bemrun_test::ChildRun;
using bemrun_test::read_bytes;
using bemrun_test::run_command;
using bemrun_test::shell_quote;
using bemrun_test::TemporaryFolder;
using bemrun_test::write_bytes;

const std::string kExamples = EXAMPLES_FOLDER;

// bemrun with the surface library and the material G = 1, nu = 0.25.
std::string bemrun(const std::string& arguments, const std::string& geo) {
  return shell_quote(BEMRUN_EXECUTABLE) + " -q --emod 2.5 --pois 0.25 " + arguments + " " +
         shell_quote(BEMSURF_LIBRARY) + " " + shell_quote(geo);
}

// The number after "key": in the JSON object of the term `name` of the summary's "terms".
double term_field(const std::string& json, const std::string& name, const std::string& key) {
  const std::size_t term = json.find("{\"name\": \"" + name + "\"");
  EXPECT_NE(term, std::string::npos) << name << " missing in\n" << json;
  if (term == std::string::npos) return std::nan("");
  const std::size_t at = json.find("\"" + key + "\": ", term);
  return std::stod(json.substr(at + key.size() + 4));
}

struct Convergence {
  const char* name;
  const char* geo;
  const char* size;  // --size-variable's finest value
  int levels;
  const char* term;
  double exact;             // the closed form, G = 1 and radius 1
  double largest_error;     // of the extrapolated value against it, relative
  double largest_estimate;  // the error estimate, relative: it must say something
};

// The rigid circle bonded to the half-space: vertical 4 G a ln(3 - 4 nu) / (1 - 2 nu)
// (Mossakovskii), torsion 16 G a^3 / 3 (exact; no normal stress, so bonding changes nothing).
const double kBondedVertical = 4.0 * std::log(2.0) / 0.5;
const double kTorsion = 16.0 / 3.0;

class RefineConvergence : public testing::TestWithParam<Convergence> {};

TEST_P(RefineConvergence, ExtrapolatedValueLiesWithinItsErrorOfTheClosedForm) {
  const Convergence& c = GetParam();
  TemporaryFolder folder;
  const ChildRun run =
      run_command(folder.path(),
                  bemrun("--refine " + std::to_string(c.levels) + " --size-variable lc=" + c.size +
                             " --rigid-body 0,0,0 --physical base --json k.json",
                         kExamples + "/" + c.geo));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The points of every level are printed before the first run.
  EXPECT_LT(run.out.find("level " + std::to_string(c.levels) + " "), run.out.find("call time"))
      << run.out;
  const std::string json = read_bytes(folder / "k.json");
  const double value = term_field(json, c.term, "extrapolated");
  const double error = term_field(json, c.term, "error");
  EXPECT_LE(std::abs(value - c.exact), error) << c.term << " " << value << " +- " << error;
  EXPECT_LE(std::abs(value / c.exact - 1.0), c.largest_error) << value;
  EXPECT_LT(error / c.exact, c.largest_estimate) << error;
  if (c.levels == 2) {
    EXPECT_NE(run.out.find("two levels: the order is not observed"), std::string::npos) << run.out;
    EXPECT_NE(json.find("\"observed_order\": null"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Circle,
    RefineConvergence,
    testing::Values(Convergence{"UniformVertical", "footing-circle.geo", "0.1", 3, "Kzz",
                                kBondedVertical, 0.003, 0.01},
                    Convergence{"UniformTorsion", "footing-circle.geo", "0.1", 3, "Krz", kTorsion,
                                0.005, 0.02},
                    Convergence{"GradedVertical", "footing-circle-graded.geo", "0.06", 3, "Kzz",
                                kBondedVertical, 0.003, 0.02},
                    Convergence{"UniformVerticalTwoLevels", "footing-circle.geo", "0.1", 2, "Kzz",
                                kBondedVertical, 0.003, 0.02}),
    [](const testing::TestParamInfo<Convergence>& param) { return std::string(param.param.name); });

// The coarse graded circle (46 / 126 / 326 points) converges at an observed order near 1.9, far
// from 1: bemrun says which terms are not yet in the asymptotic range, and still answers.
TEST(RefineWarning, NamesTheTermsOutsideTheAsymptoticRange) {
  TemporaryFolder folder;
  const ChildRun run = run_command(
      folder.path(), bemrun("--refine 3 --size-variable lc=0.06 --rigid-body 0,0,0 --physical base "
                            "--json k.json",
                            kExamples + "/footing-circle-graded.geo"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("bemrun: warning: Kzz (uz): observed order 1."), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("is far from the expected 1.00; the levels are not yet in the "
                         "asymptotic range (refine further)"),
            std::string::npos)
      << run.err;
  const std::string json = read_bytes(folder / "k.json");
  EXPECT_NE(json.find("\"warning\": \"observed order 1."), std::string::npos) << json;
}

struct Refusal {
  const char* name;
  const char* arguments;  // before the library; GEO stands for the geometry
  const char* geometry;   // the example used, or "bad.geo", "not-a-geo.msh"
  const char* environment;
  int status;
  const char* message;
};

class RefineRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RefineRefusal, FailsWithAMessageNamingTheFaultAndWritesNothing) {
  const Refusal& r = GetParam();
  TemporaryFolder folder;
  // A geometry Gmsh refuses: a line to a point that does not exist.
  write_bytes(folder / "bad.geo", "Point(1) = {0, 0, 0, 1};\nLine(1) = {1, 2};\n");
  write_bytes(folder / "not-a-geo.msh", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
  write_bytes(folder / "old.json", "earlier summary");
  const std::string geometry = std::filesystem::exists(folder / r.geometry)
                                   ? (folder / r.geometry).string()
                                   : kExamples + "/" + r.geometry;
  const ChildRun run =
      run_command(folder.path(), std::string(r.environment) + " " + bemrun(r.arguments, geometry));
  EXPECT_EQ(run.status, r.status) << run.out << run.err;
  EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  EXPECT_EQ(read_bytes(folder / "old.json"), "earlier summary");
  // Nothing but the files made here: no .npy, no summary, no mesh left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++files;
  }
  EXPECT_EQ(files, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    RefineRefusal,
    testing::Values(Refusal{"NoGmsh", "--refine 2 --rigid-body 0,0,0", "footing-circle.geo",
                            "PATH=/nonexistent", 1,
                            "cannot be started: No such file or directory (install "
                            "Gmsh: apt-get install gmsh)"},
                    Refusal{"GeometryGmshRefuses", "--refine 2 --rigid-body 0,0,0", "bad.geo", "",
                            1, "level 1 (size factor 2) of "},
                    Refusal{"GmshErrorLinesShown", "--refine 2 --rigid-body 0,0,0", "bad.geo", "",
                            1, "Error   : "},
                    Refusal{"OneLevel", "--refine 1 --rigid-body 0,0,0", "footing-circle.geo", "",
                            2, "--refine needs a whole number of levels from 2 to 8; got '1'"},
                    Refusal{"NoReferencePoint", "--refine 2", "footing-circle.geo", "", 2,
                            "--refine needs --rigid-body X,Y,Z"},
                    Refusal{"MatrixOutput", "--refine 2 --rigid-body 0,0,0 -o k.npy",
                            "footing-circle.geo", "", 2, "--refine writes no rigidez"},
                    Refusal{"RatioOfOne", "--refine 2 --ratio 1 --rigid-body 0,0,0",
                            "footing-circle.geo", "", 2, "--ratio must lie in (1, 4]"},
                    Refusal{"RatioWithoutRefine", "--ratio 2 --rigid-body 0,0,0",
                            "footing-circle.geo", "", 2, "--ratio applies to --refine only"},
                    Refusal{"NotAGeometry", "--refine 2 --rigid-body 0,0,0", "not-a-geo.msh", "", 1,
                            "give a .geo file as MESH"},
                    Refusal{"SizeVariableNotInTheGeometry",
                            "--refine 2 --size-variable nosuch=0.2 --rigid-body 0,0,0",
                            "footing-circle.geo", "", 1,
                            "the size does not refine this geometry (is nosuch the .geo's size "
                            "variable?)"},
                    Refusal{"MeshTooLarge",
                            "--refine 2 --size-variable lc=0.008 --rigid-body 0,0,0",
                            "footing-circle.geo", "", 1, "but only"},
                    Refusal{"ExistingSummary", "--refine 2 --rigid-body 0,0,0 --json old.json",
                            "footing-circle.geo", "", 1, "old.json"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

}  // namespace
