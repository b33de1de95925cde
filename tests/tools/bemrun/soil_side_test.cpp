// Meshes that Gmsh writes from the committed examples, as a user runs them: a spherical cavity
// and an embedded box foundation under bemdeep. Meshed as Gmsh orients them (normals out of the
// enclosed volume, into the soil) they are refused with the fix, and the earlier output stays;
// with the examples' ReverseMesh they run, and --check names the side of the soil.
#include <gtest/gtest.h>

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
using bemrun_test::write_bytes;

// One committed .geo example and the text bemrun must print for its meshes.
struct Example {
  const char* geo;
  const char* physical;
  // Expected after "solid side : " in --check output for the correctly oriented mesh.
  const char* side;  // what --check says of the right way round
  // A fragment that must appear in the refusal message for the mesh Gmsh orients by itself.
  const char* refusal;
};

void PrintTo(const Example& c, std::ostream* os) {
  *os << c.geo;
}

// Meshes `geo_text` with Gmsh (format 2.2 or 4.1) into folder/name.
ChildRun mesh_with_gmsh(const fs::path& folder,
                        const std::string& geo_text,
                        const std::string& name,
                        const char* format) {
  // Writes the .geo text under `name` in the folder, then runs Gmsh in 2D on it into name.msh,
  // limited to 300 seconds.
  write_bytes(folder / (name + ".geo"), geo_text);
  return bemrun_test::run_command(folder, "timeout 300 gmsh -2 -format " + std::string(format) +
                                              " " + name + ".geo -o " + name + ".msh");
}

ChildRun bemrun(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::string command = "unset BEM_LIBRARY_PATH; timeout 300 " + shell_quote(BEMRUN_EXECUTABLE);
  for (const std::string& a : arguments) command += " " + shell_quote(a);
  return bemrun_test::run_command(folder, command);
}

class SoilSide : public testing::TestWithParam<Example> {};

TEST_P(SoilSide, GmshOrientationIsRefusedAndTheExampleRuns) {
  const Example& c = GetParam();
  TemporaryFolder folder;
  const std::string example = read_bytes(fs::path(EXAMPLES_FOLDER) / c.geo);
  // Every example must contain this exact line. Erasing it gives the mesh Gmsh's own orientation;
  // the ASSERT fails if an example no longer has it.
  const std::string reverse = "ReverseMesh Surface{:};\n";
  const std::size_t at = example.find(reverse);
  ASSERT_NE(at, std::string::npos) << c.geo;
  std::string as_meshed = example;
  as_meshed.erase(at, reverse.size());

  // Both Gmsh formats are meshed and run, so each reader bemrun has gets the same check.
  for (const char* format : {"msh22", "msh41"}) {
    SCOPED_TRACE(format);
    const ChildRun wrong = mesh_with_gmsh(folder.path(), as_meshed, "wrong", format);
    ASSERT_EQ(wrong.status, 0) << wrong.out << wrong.err;
    // A marker in k.npy that the refused run must leave as it is, even with --force.
    write_bytes(folder.path() / "k.npy", "earlier result");
    const ChildRun refused = bemrun(folder.path(), {"--force", "-q", "--physical", c.physical, "-o",
                                                    "k.npy", "bemdeep", "wrong.msh"});
    // Status 1, not the usage status 2: the command line is valid and the mesh is what is refused.
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    const std::string said = refused.out + refused.err;
    EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    EXPECT_NE(said.find("Reverse the node order of its elements"), std::string::npos) << said;
    EXPECT_EQ(read_bytes(folder.path() / "k.npy"), "earlier result");

    const ChildRun right = mesh_with_gmsh(folder.path(), example, "right", format);
    ASSERT_EQ(right.status, 0) << right.out << right.err;
    // The mesh with ReverseMesh kept must run with --check and replace the marker in k.npy.
    const ChildRun run = bemrun(folder.path(), {"--force", "-q", "--check", "--physical",
                                                c.physical, "-o", "k.npy", "bemdeep", "right.msh"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("solid side                : ") + c.side), std::string::npos)
        << run.out;
    EXPECT_NE(read_bytes(folder.path() / "k.npy"), "earlier result");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples,
    SoilSide,
    testing::Values(
        Example{"cavity.geo", "cavity",
                "half-space below x3 = 0, outside its surfaces: 1 closed (normals into it)",
                "the closed surface of element 1"},
        Example{"embedded-box.geo", "foundation",
                "half-space below x3 = 0, outside its surfaces: 1 closed by the free surface "
                "(normals into it)",
                "closed by the free surface x3 = 0 along its rim, has its normals pointing out of "
                "the volume it encloses, into the soil"}),
    [](const testing::TestParamInfo<Example>& param) {
      // Turns the .geo name into a test name: the extension is dropped and '-' becomes '_', since
      // gtest names take only letters, digits and '_' ("embedded-box.geo" becomes "embedded_box").
      std::string name = param.param.geo;
      name = name.substr(0, name.find('.'));
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
