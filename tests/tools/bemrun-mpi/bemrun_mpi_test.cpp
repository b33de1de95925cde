// bemrun-mpi under mpirun on this machine: rigidez as the single-process library gives it,
// in a .npy file laid out as bemrun's, and a failing process ends the whole job with its
// message. Every mpirun is bounded by timeout(1).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/full_disk.h"
#include "tests/tools/bemrun/model_text.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::Npy;
using bemrun_test::read_npy;
using bemrun_test::TemporaryFolder;
using JobRun = bemrun_test::ChildRun;
using bemrun_test::shell_quote;

// Seconds allowed to one job; a job that hangs ends with status 124.
constexpr int kJobSeconds = 120;
constexpr int kTimedOut = 124;

// Runs a shell command in `folder` with one thread per process, output captured. Shared-memory
// transfers go through copies, which containers that forbid cross-process memory access allow.
JobRun run_in(const fs::path& folder, const std::string& command) {
  return bemrun_test::run_command(
      folder,
      "OPENBLAS_NUM_THREADS=1 BEM_THREADS=1 OMPI_MCA_btl_vader_single_copy_mechanism=none " +
          command);
}

std::string mpirun_prefix() {
  std::string prefix =
      "timeout " + std::to_string(kJobSeconds) + " " + shell_quote(MPIEXEC) + " --oversubscribe";
  if (geteuid() == 0) prefix += " --allow-run-as-root";
  return prefix;
}

// "-np P bemrun-mpi arguments..." for one application context of mpirun.
std::string context(int processes, const std::vector<std::string>& arguments) {
  std::string c = "-np " + std::to_string(processes) + " " + shell_quote(BEMRUN_MPI_EXECUTABLE);
  for (const std::string& a : arguments) c += " " + shell_quote(a);
  return c;
}

JobRun mpirun(const fs::path& folder, int processes, const std::vector<std::string>& arguments) {
  return run_in(folder, mpirun_prefix() + " " + context(processes, arguments));
}

// bemrun with the libraries of the build tree (found by name), the reference of a job.
JobRun bemrun_run(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::string command = "env -u BEM_LIBRARY_PATH " + shell_quote(BEMRUN_EXECUTABLE);
  for (const std::string& a : arguments) command += " " + shell_quote(a);
  return run_in(folder, command);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A mesh of the examples, or a Gmsh file of bemrun's test data (.msh), with --physical when
// `physical` is given.
struct Case {
  const char* library;
  const char* example;
  int opcao;
  int processes;
  const char* physical = nullptr;
};

std::string mesh_path(const std::string& name) {
  const bool gmsh = name.size() > 4 && name.compare(name.size() - 4, 4, ".msh") == 0;
  return std::string(gmsh ? TEST_DATA_FOLDER : EXAMPLES_FOLDER) + "/" + name;
}

// The largest difference between the entries of two files of rigidez, relative to the largest
// entry of the first; a failure when they differ in header or size.
double relative_difference(const fs::path& reference, const fs::path& other) {
  const Npy ref = read_npy(reference), mpi = read_npy(other);
  EXPECT_EQ(mpi.header, ref.header);
  EXPECT_EQ(mpi.data.size(), ref.data.size());
  EXPECT_FALSE(ref.data.empty());
  if (mpi.data.size() != ref.data.size() || ref.data.empty()) return 1.0;
  double largest = 0.0, difference = 0.0;
  for (std::size_t k = 0; k < ref.data.size(); ++k) {
    if (!std::isfinite(mpi.data[k])) return 1.0;
    largest = std::max(largest, std::abs(ref.data[k]));
    difference = std::max(difference, std::abs(mpi.data[k] - ref.data[k]));
  }
  return difference / largest;
}

std::string case_name(const Case& c) {
  std::string name = std::string(c.library) + "_" + c.example + "_opcao" + std::to_string(c.opcao) +
                     "_np" + std::to_string(c.processes) +
                     (c.physical ? std::string("_physical_") + c.physical : "");
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << case_name(c);
}

class Agreement : public testing::TestWithParam<Case> {};

TEST_P(Agreement, RigidezIsTheLibrarysInBemrunsFileLayout) {
  const Case& c = GetParam();
  TemporaryFolder folder;
  const std::string model = mesh_path(c.example);
  const std::string opcao = std::to_string(c.opcao);
  std::vector<std::string> arguments = {"--opcao", opcao};
  if (c.physical) arguments.insert(arguments.end(), {"--physical", c.physical});
  std::vector<std::string> reference_arguments = arguments;
  reference_arguments.insert(reference_arguments.end(), {"-o", "ref.npy", c.library, model});
  const JobRun reference = bemrun_run(folder.path(), reference_arguments);
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  arguments.insert(arguments.end(), {"-o", "mpi.npy", c.library, model});
  const JobRun job = mpirun(folder.path(), c.processes, arguments);
  ASSERT_EQ(job.status, 0) << job.out << job.err;

  EXPECT_LE(relative_difference(folder / "ref.npy", folder / "mpi.npy"), 1e-10);
  // Only the two output files are left: no temporary file.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 2u);
}

// The Kelvin library on the closed spheres, the two half-space libraries on the footing
// (Mindlin refuses opcao 2 on the free surface, where its tractions vanish: opcao 3 instead);
// opcao 3 for all three; Gmsh meshes of both format versions, one read with --physical.
std::vector<Case> agreement_cases() {
  std::vector<Case> cases;
  for (int opcao : {1, 2}) {
    for (int np : {1, 2, 4}) {
      cases.push_back({"bemfull", "sphere-162.txt", opcao, np});
      cases.push_back({"bemdeep", "disk-217.txt", opcao == 2 ? 3 : opcao, np});
      cases.push_back({"bemsurf", "disk-217.txt", opcao, np});
    }
    cases.push_back({"bemfull", "sphere-642.txt", opcao, 2});
  }
  cases.push_back({"bemfull", "sphere-162.txt", 3, 2});
  cases.push_back({"bemsurf", "disk-217.txt", 3, 2});
  cases.push_back({"bemsurf", "footing-square-41.msh", 1, 2, "base"});
  cases.push_back({"bemdeep", "footing-square-22.msh", 3, 2});
  cases.push_back({"bemsurf", "footing-square-22.msh", 2, 4});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BundledExamples,
                         Agreement,
                         testing::ValuesIn(agreement_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return case_name(param.param);
                         });

class Failure : public testing::Test {
 protected:
  TemporaryFolder folder;

  std::string write_model(const std::string& name, const bemrun_test::ModelText& text) {
    bemrun_test::write_bytes(folder / name, text.text());
    return (folder / name).string();
  }
  // A job that must fail: not hung, not successful, and no output file.
  void expect_failed(const JobRun& job) {
    EXPECT_NE(job.status, kTimedOut) << "the job hung";
    EXPECT_NE(job.status, 0) << job.out << job.err;
    EXPECT_FALSE(fs::exists(folder / "r.npy"));
  }
};

// Rank 1 reads a file of its own (a second application context) with a bad node row on line
// 13; rank 0 reads a good one and would wait for rank 1 for ever if the job did not end.
TEST_F(Failure, BadInputOnOneRankEndsTheJobWithItsMessage) {
  const std::string good = write_model("good.txt", bemrun_test::ModelText{});
  bemrun_test::ModelText bad_text;
  bad_text.nodes[1] = "      20     1.0 zero -1.0";
  const std::string bad = write_model("bad.txt", bad_text);
  const JobRun job =
      run_in(folder.path(), mpirun_prefix() + " " + context(1, {"-o", "r.npy", "bemfull", good}) +
                                " : " + context(1, {"-o", "r.npy", "bemfull", bad}));
  expect_failed(job);
  EXPECT_NE(job.err.find("bemrun-mpi: rank 1: "), std::string::npos) << job.err;
  EXPECT_NE(job.err.find(bad + ":13:"), std::string::npos) << job.err;
}

// What every process would find alike is said once, by rank 0.
TEST_F(Failure, BadMeshOnEveryRankIsReportedOnce) {
  bemrun_test::ModelText text;
  text.nodes.push_back(bemrun_test::node_row(50, 1, -1, -1));  // node 20's place, not merged
  text.elements[3] = bemrun_test::element_row(4, {50, 40, 30});
  text.recount();
  const std::string model = write_model("unmerged.txt", text);
  const JobRun job = mpirun(folder.path(), 4, {"-o", "r.npy", "bemfull", model});
  expect_failed(job);
  EXPECT_EQ(occurrences(job.out + job.err, "the mesh was not merged"), 1u) << job.out << job.err;
}

TEST_F(Failure, UnwritableOutputIsReportedOnceBeforeTheWork) {
  const std::string model = std::string(EXAMPLES_FOLDER) + "/sphere-162.txt";
  const std::string output = (folder / "missing" / "r.npy").string();
  const JobRun job = mpirun(folder.path(), 2, {"-o", output, "bemfull", model});
  expect_failed(job);
  EXPECT_EQ(occurrences(job.err, (folder / "missing").string()), 1u) << job.err;
  EXPECT_EQ(job.out.find("assembling"), std::string::npos) << job.out;
}

TEST_F(Failure, UnknownLibraryIsAUsageErrorSaidOnce) {
  const JobRun job = mpirun(folder.path(), 2, {"bemother", "model.txt"});
  expect_failed(job);
  EXPECT_EQ(occurrences(job.err, "LIBRARY is bemfull, bemdeep or bemsurf"), 1u) << job.err;
}

// A Gmsh file with a bad coordinate on line 30: the job ends with bemrun's message, naming the
// file and the line, said once.
TEST_F(Failure, BadGmshFileEndsTheJobWithBemrunsMessage) {
  std::string text = bemrun_test::read_bytes(mesh_path("footing-square-22.msh"));
  const std::string row = "\n19 0.5779153563609358 0.2493325166093298 0\n";
  ASSERT_NE(text.find(row), std::string::npos);
  text.replace(text.find(row), row.size(), "\n19 0.5779153563609358 zero 0\n");
  bemrun_test::write_bytes(folder / "bad.msh", text);
  const std::string bad = (folder / "bad.msh").string();
  const JobRun reference =
      run_in(folder.path(), "env -u BEM_LIBRARY_PATH " + shell_quote(BEMRUN_EXECUTABLE) +
                                " -o r.npy bemsurf " + shell_quote(bad));
  ASSERT_EQ(reference.status, 1) << reference.err;
  ASSERT_EQ(reference.err.rfind("bemrun: " + bad + ":30: ", 0), 0u) << reference.err;
  const std::string message = reference.err.substr(std::string("bemrun: ").size());
  const JobRun job = mpirun(folder.path(), 2, {"-o", "r.npy", "bemsurf", bad});
  expect_failed(job);
  EXPECT_EQ(occurrences(job.err, message), 1u) << job.err;
}

// Meshes the libraries refuse, as changes of the model file's tetrahedron. bemrun-mpi sets up
// the core's problem as a library call does, so it refuses each with the library's message
// (the first check that fails is the same), said once by rank 0.
struct RefusedMesh {
  const char* name;
  const char* library;
  void (*change)(bemrun_test::ModelText&);
  std::vector<std::string> options;  // before "-o r.npy LIBRARY mesh.txt"
  const char* says;                  // part of the library's message
};

void PrintTo(const RefusedMesh& r, std::ostream* os) {
  *os << r.name;
}

// The line of the library's message in a run's output, empty when there is none.
std::string fatal_line(const JobRun& run) {
  std::istringstream lines(run.out + run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("*** FATAL") != std::string::npos) return line;
  }
  return "";
}

class LibraryRefusal : public Failure, public testing::WithParamInterface<RefusedMesh> {};

TEST_P(LibraryRefusal, IsTheLibrarysMessageSaidOnce) {
  const RefusedMesh& c = GetParam();
  bemrun_test::ModelText text;
  c.change(text);
  const std::string model = write_model("mesh.txt", text);
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"-o", "r.npy", c.library, model});
  const JobRun reference = bemrun_run(folder.path(), arguments);
  ASSERT_EQ(reference.status, 1) << reference.out << reference.err;
  const std::string message = fatal_line(reference);
  ASSERT_NE(message.find(c.says), std::string::npos) << reference.out << reference.err;
  const JobRun job = mpirun(folder.path(), 2, arguments);
  expect_failed(job);
  EXPECT_EQ(occurrences(job.out + job.err, message), 1u) << message << "\n" << job.out << job.err;
  EXPECT_EQ(job.out.find("assembling"), std::string::npos) << job.out;
}

INSTANTIATE_TEST_SUITE_P(
    CoreChecks,
    LibraryRefusal,
    testing::Values(RefusedMesh{"FlippedElement",
                                "bemfull",
                                [](bemrun_test::ModelText& model) {
                                  model.elements[3] = bemrun_test::element_row(4, {20, 30, 40});
                                },
                                {},
                                "one of them is flipped"},
                    RefusedMesh{"OpenSurfaceUnderTheFullSpace",
                                "bemfull",
                                [](bemrun_test::ModelText& model) {
                                  model.elements.pop_back();
                                  model.recount();
                                },
                                {"--opcao", "2"},
                                "kelvin3d"},
                    RefusedMesh{"ModulusOutOfScale",
                                "bemfull",
                                [](bemrun_test::ModelText&) {},
                                {"--emod", "1e300"},
                                "Young's modulus emod = 1e+300 cannot be used with this mesh"},
                    RefusedMesh{"PointAboveTheFreeSurface",
                                "bemdeep",
                                [](bemrun_test::ModelText&) {},
                                {},
                                "point 2 lies at x3 = -1, above the free surface"},
                    RefusedMesh{"PointsOffTheSurface",
                                "bemsurf",
                                [](bemrun_test::ModelText&) {},
                                {"--opcao", "3"},
                                "boussinesq_cerruti3d"}),
    [](const testing::TestParamInfo<RefusedMesh>& param) { return param.param.name; });

// Refusals of the command line and of the outputs, before any work, said once.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // before "-o r.npy bemfull sphere-162.txt"
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, BeforeAnyWorkWithAMessageNamingTheOption) {
  TemporaryFolder folder;
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"-o", "r.npy", "bemfull", mesh_path("sphere-162.txt")});
  const JobRun job = mpirun(folder.path(), 2, arguments);
  EXPECT_NE(job.status, kTimedOut) << "the job hung";
  EXPECT_NE(job.status, 0) << job.out << job.err;
  EXPECT_EQ(occurrences(job.err, GetParam().message), 1u) << job.err;
  EXPECT_EQ(job.out.find("assembling"), std::string::npos) << job.out;
  EXPECT_FALSE(fs::exists(folder / "r.npy"));
}

INSTANTIATE_TEST_SUITE_P(
    Options,
    Refused,
    testing::Values(
        Refusal{"Opcao4", {"--opcao", "4"}, "--opcao is 1 (source points on the boundary)"},
        Refusal{"PhysicalOfAModelFile",
                {"--physical", "base"},
                "--physical selects a surface of a Gmsh mesh; this is a model data file"},
        Refusal{"JsonOverTheNpy",
                {"--json", "./r.npy"},
                "./r.npy: names the same file as another output"},
        Refusal{"UnknownOption", {"--threads", "2"}, "unknown option '--threads'"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// An existing output is kept without --force (refused before the work) and replaced with it.
TEST_F(Failure, ExistingOutputIsReplacedOnlyWithForce) {
  const std::string model = mesh_path("footing-square-41.msh");
  bemrun_test::write_bytes(folder / "r.npy", "earlier result");
  const JobRun kept = mpirun(folder.path(), 2, {"-o", "r.npy", "bemsurf", model});
  EXPECT_NE(kept.status, 0);
  EXPECT_EQ(occurrences(kept.err, "r.npy: already exists; use --force to replace it"), 1u)
      << kept.err;
  EXPECT_EQ(kept.out.find("assembling"), std::string::npos) << kept.out;
  EXPECT_EQ(bemrun_test::read_bytes(folder / "r.npy"), "earlier result");
  const JobRun replaced = mpirun(folder.path(), 2, {"--force", "-o", "r.npy", "bemsurf", model});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(read_npy(folder / "r.npy").data.size(), 90u * 90u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

// A disk that fills up: the job ends with status 1 and one message naming the output and the
// system's reason, and every earlier output is as it was, with no temporary file left: the
// .npy file on the full disk (MPI-IO itself reports success for writes cut short there), or
// the JSON summary on it after the .npy file was written elsewhere; without --force and
// earlier files, none is left.
struct FullDiskCase {
  const char* name;
  const char* full;  // the output on the full tmpfs
  bool force;        // with --force over earlier files, else with none there
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, EndsTheJobNamingTheFileAndKeepsTheEarlierOutputs) {
  const FullDiskCase& c = GetParam();
  TemporaryFolder folder;
  const bemrun_test::FullDisk disk(folder / "full");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  std::vector<std::string> paths;
  for (const char* name : {"r.npy", "r.json"}) {
    paths.push_back(std::string(c.full) == name ? std::string("full/") + name : name);
    if (c.force) bemrun_test::write_bytes(folder / paths.back(), std::string("earlier ") + name);
  }
  disk.fill();
  std::vector<std::string> arguments = {
      "-q", "-o", paths[0], "--json", paths[1], "bemfull", mesh_path("sphere-162.txt")};
  if (c.force) arguments.insert(arguments.begin(), "--force");
  const JobRun job = mpirun(folder.path(), 2, arguments);
  EXPECT_EQ(job.status, 1) << job.out << job.err;
  EXPECT_EQ(occurrences(job.err, std::string("full/") + c.full +
                                     ": cannot write the output file: No space left on device"),
            1u)
      << job.err;
  EXPECT_EQ(job.out.find("output             :"), std::string::npos) << job.out;
  for (const std::string& path : paths) {
    if (c.force) {
      EXPECT_EQ(bemrun_test::read_bytes(folder / path),
                "earlier " + fs::path(path).filename().string());
    } else {
      EXPECT_FALSE(fs::exists(folder / path)) << path;
    }
  }
  EXPECT_EQ(bemrun_test::other_entries(folder.path(), {"r.npy", "r.json", "full"}),
            std::vector<std::string>{});
  EXPECT_EQ(bemrun_test::other_entries(folder / "full", {c.full, "filler"}),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs,
    FullDisk,
    testing::Values(FullDiskCase{"NpyOnAFullDisk", "r.npy", true},
                    FullDiskCase{"JsonOnAFullDisk", "r.json", true},
                    FullDiskCase{"NpyOnAFullDiskNoEarlierFile", "r.npy", false}),
    [](const testing::TestParamInfo<FullDiskCase>& p) { return std::string(p.param.name); });

// An output that is the mesh file is refused before any work, even with --force.
struct MeshOutputCase {
  const char* name;
  std::vector<std::string> options;
  const char* message;
};

void PrintTo(const MeshOutputCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputIsTheMesh : public testing::TestWithParam<MeshOutputCase> {};

TEST_P(OutputIsTheMesh, IsRefusedBeforeAnyWork) {
  const MeshOutputCase& c = GetParam();
  TemporaryFolder folder;
  const std::string mesh = bemrun_test::read_bytes(mesh_path("sphere-162.txt"));
  bemrun_test::write_bytes(folder / "in.txt", mesh);
  fs::create_symlink("in.txt", folder / "link.vtu");
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"--force", "bemfull", "in.txt"});
  const JobRun job = mpirun(folder.path(), 2, arguments);
  EXPECT_EQ(job.status, 1) << job.out << job.err;
  EXPECT_EQ(occurrences(job.err, std::string(c.message) +
                                     " is the mesh file in.txt: the result would replace it; "
                                     "refused even with --force"),
            1u)
      << job.err;
  EXPECT_EQ(job.out.find("assembling"), std::string::npos) << job.out;
  EXPECT_EQ(bemrun_test::read_bytes(folder / "in.txt"), mesh);
  EXPECT_EQ(bemrun_test::other_entries(folder.path(), {"in.txt", "link.vtu"}),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs,
    OutputIsTheMesh,
    testing::Values(MeshOutputCase{"NpyOption", {"-o", "in.txt"}, "in.txt (-o)"},
                    MeshOutputCase{"VtkThroughALink",
                                   {"-o", "r.npy", "--vtk", "link.vtu"},
                                   "link.vtu (--vtk)"}),
    [](const testing::TestParamInfo<MeshOutputCase>& p) { return std::string(p.param.name); });

// The numbers of the lines from the first that starts with `marker` on.
std::vector<double> numbers_from(const std::string& out, const std::string& marker) {
  std::vector<double> numbers;
  const std::size_t at = out.find("\n" + marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line '" << marker << "' in:\n" << out;
    return numbers;
  }
  std::istringstream words(out.substr(at));
  std::string word;
  while (words >> word) {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') numbers.push_back(value);
  }
  return numbers;
}

// --rigid-body, --json and --vtk as bemrun gives them, from the distributed rigidez; --quiet
// leaves out the progress lines.
TEST(SideOutputs, RigidBodyJsonAndVtkAsBemrunGivesThem) {
  TemporaryFolder folder;
  const std::string model = mesh_path("footing-square-41.msh");
  const JobRun reference = run_in(
      folder.path(), "env -u BEM_LIBRARY_PATH " + shell_quote(BEMRUN_EXECUTABLE) +
                         " --physical base --opcao 2 --rigid-body 0.5,0,0 -o ref.npy bemsurf " +
                         shell_quote(model));
  ASSERT_EQ(reference.status, 0) << reference.err;
  const JobRun job =
      mpirun(folder.path(), 2,
             {"-q", "--physical", "base", "--opcao", "2", "--rigid-body", "0.5,0,0", "--json",
              "r.json", "--vtk", "m.vtu", "-o", "mpi.npy", "bemsurf", model});
  ASSERT_EQ(job.status, 0) << job.out << job.err;
  EXPECT_EQ(job.out.find("assembling"), std::string::npos) << job.out;
  EXPECT_LE(relative_difference(folder / "ref.npy", folder / "mpi.npy"), 1e-10);

  // The report's figures: the named terms, the asymmetry and both 6 x 6 matrices.
  const std::vector<double> expected = numbers_from(reference.out, "rigid body stiffness");
  const std::vector<double> got = numbers_from(job.out, "rigid body stiffness");
  ASSERT_EQ(got.size(), expected.size()) << job.out;
  ASSERT_GT(expected.size(), 72u);
  double largest = 0.0;
  for (double v : expected) largest = std::max(largest, std::abs(v));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(got[k], expected[k], 1e-5 * largest) << "figure " << k;
  }
  const std::string json = bemrun_test::read_bytes(folder / "r.json");
  EXPECT_NE(json.find("\"entry_point\": \"boussinesq_cerruti3d\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"rigid_body_stiffness\": "), std::string::npos) << json;
  const std::string vtu = bemrun_test::read_bytes(folder / "m.vtu");
  EXPECT_NE(vtu.find("Name=\"force_rz\""), std::string::npos);
  EXPECT_NE(vtu.find("Name=\"traction_rz\""), std::string::npos) << "the contact tractions too";
  EXPECT_NE(vtu.find("Name=\"source_point_offset\""), std::string::npos);
}

// Without the matrix (--no-matrix, or -o /dev/null) the job reserves and writes no .npy file
// and gives the same K6 as when it writes one.
TEST(SideOutputs, NoMatrixWritesNoNpyFileAndTheSameK6) {
  TemporaryFolder folder;
  const std::string model = mesh_path("footing-square-41.msh");
  std::vector<std::vector<double>> k6;
  for (const std::string output : {"k.npy", "/dev/null"}) {
    const JobRun job = mpirun(folder.path(), 2,
                              {"-q", "--physical", "base", "--rigid-body", "0,0,0", "--json",
                               "r.json", "--force", "-o", output, "bemsurf", model});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    k6.push_back(numbers_from(job.out, "rigid body stiffness"));
    if (output == "k.npy") {
      fs::remove(folder / "k.npy");
    } else {
      EXPECT_NE(job.out.find("rigidez not written (--no-matrix)"), std::string::npos) << job.out;
    }
  }
  EXPECT_EQ(bemrun_test::other_entries(folder.path(), {"r.json"}), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  ASSERT_GT(k6[0].size(), 72u);
  EXPECT_EQ(k6[0], k6[1]);
  const std::string json = bemrun_test::read_bytes(folder / "r.json");
  EXPECT_NE(json.find("\"output\": null"), std::string::npos) << json;
}

// The lines of `out` from the first that starts with `marker` on, up to the lines that name the
// output files (which differ between the runs compared).
std::vector<std::string> lines_from(const std::string& out, const std::string& marker) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (lines.empty() && line.rfind(marker, 0) != 0) continue;
    if (line.rfind("output             : ", 0) == 0) break;
    lines.push_back(line);
  }
  return lines;
}

// Whether a printed check line of the distributed run says what bemrun's does. The words are
// the same and the whole numbers (node numbers, counts) equal; the figures, printed with 4 to 7
// significant digits, come from products that ScaLAPACK sums in another order than the library
// (and that another BLAS rounds differently), so the last printed digit may move: they agree
// within a relative 1e-3.
bool same_check_line(const std::string& got, const std::string& expected) {
  std::istringstream a(got), b(expected);
  std::string x, y;
  while (true) {
    const bool more_a = static_cast<bool>(a >> x), more_b = static_cast<bool>(b >> y);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    char *end_x = nullptr, *end_y = nullptr;
    const double u = std::strtod(x.c_str(), &end_x), v = std::strtod(y.c_str(), &end_y);
    const bool numbers = end_x != x.c_str() && end_y != y.c_str() && *end_x == *end_y &&
                         std::string(end_x) == std::string(end_y);
    const bool whole =
        x.find_first_of(".eE") == std::string::npos && y.find_first_of(".eE") == std::string::npos;
    if (!numbers || whole) {
      if (x != y) return false;
    } else if (std::abs(u - v) > 1e-3 * std::max(std::abs(u), std::abs(v))) {
      return false;
    }
  }
}

TEST(Checks, LinesAgreeOnWordsWholeNumbersAndFiguresToTheLastDigit) {
  EXPECT_TRUE(same_check_line("  largest relative error  : 2.210e-02 at node 52",
                              "  largest relative error  : 2.211e-02 at node 52"));
  EXPECT_FALSE(same_check_line("  largest relative error  : 2.210e-02 at node 122",
                               "  largest relative error  : 2.210e-02 at node 52"));
  EXPECT_FALSE(same_check_line("  mean nodal pressure     : 7.5e-04 (relative error +2.1e-03)",
                               "  mean nodal pressure     : 7.6e-04 (relative error +2.1e-03)"));
  EXPECT_FALSE(same_check_line("solid side : closed surface, solid inside",
                               "solid side : closed surface, solid outside"));
  EXPECT_FALSE(same_check_line("checks : 1 2", "checks : 1"));
}

// --check as bemrun prints it: the same lines, figures to the last printed digit (above), but
// the rigid translation residuals, which are rounding-level numbers that differ with the order
// of the sums, are only required small.
class Checks : public testing::TestWithParam<Case> {};

TEST_P(Checks, AreBemrunsFromTheDistributedRigidez) {
  const Case& c = GetParam();
  TemporaryFolder folder;
  const std::string model = mesh_path(c.example);
  const JobRun reference =
      bemrun_run(folder.path(), {"--check", "-o", "ref.npy", c.library, model});
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  const JobRun job =
      mpirun(folder.path(), c.processes, {"--check", "-q", "-o", "mpi.npy", c.library, model});
  ASSERT_EQ(job.status, 0) << job.out << job.err;
  const std::vector<std::string> expected = lines_from(reference.out, "solid side");
  const std::vector<std::string> got = lines_from(job.out, "solid side");
  ASSERT_GE(expected.size(), 5u) << reference.out;
  ASSERT_EQ(got.size(), expected.size()) << job.out;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const std::string translation = "check rigid translation";
    if (expected[k].rfind(translation, 0) == 0) {
      ASSERT_EQ(got[k].rfind(translation, 0), 0u) << got[k];
      EXPECT_LT(std::strtod(got[k].c_str() + got[k].find("= ") + 2, nullptr), 1e-12) << got[k];
    } else {
      EXPECT_TRUE(same_check_line(got[k], expected[k])) << got[k] << "\n" << expected[k];
    }
  }
}

// A closed surface (translation and dilatation) and a footing (the surface kernel's check).
INSTANTIATE_TEST_SUITE_P(BundledExamples,
                         Checks,
                         testing::Values(Case{"bemfull", "sphere-162.txt", 1, 2},
                                         Case{"bemsurf", "disk-217.txt", 1, 2}),
                         [](const testing::TestParamInfo<Case>& param) {
                           return case_name(param.param);
                         });

// The run summary is bemrun's, line for line: the same labels in the same order, with the
// processes and the peak memory added, and the same values (the default fator among them)
// but for the library (its name, built in, where bemrun names the file) and the time.
class Summary : public testing::TestWithParam<Case> {};

TEST_P(Summary, IsBemrunsWithTheProcessesAndPeakMemory) {
  const Case& c = GetParam();
  TemporaryFolder folder;
  const std::string model = mesh_path(c.example);
  const std::string opcao = std::to_string(c.opcao);
  const JobRun reference =
      bemrun_run(folder.path(), {"-q", "--opcao", opcao, "-o", "ref.npy", c.library, model});
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  const JobRun job = mpirun(folder.path(), c.processes,
                            {"-q", "--opcao", opcao, "-o", "mpi.npy", c.library, model});
  ASSERT_EQ(job.status, 0) << job.out << job.err;
  const auto label = [](const std::string& line) { return line.substr(0, line.find(" : ")); };
  const std::vector<std::string> expected = lines_from(reference.out, "mesh ");
  std::vector<std::string> got;
  for (const std::string& line : lines_from(job.out, "mesh ")) {
    const std::string name = label(line);
    if (name == "processes         " || name == "peak memory       ") continue;
    got.push_back(line);
  }
  ASSERT_EQ(got.size(), expected.size()) << job.out << "\n" << reference.out;
  ASSERT_GE(expected.size(), 10u) << reference.out;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const std::string name = label(expected[k]);
    EXPECT_EQ(label(got[k]), name);
    if (name.rfind("library", 0) == 0) {
      EXPECT_EQ(got[k], name + " : " + c.library + " (built in)");
    } else if (name.rfind("call time", 0) != 0) {
      EXPECT_EQ(got[k], expected[k]);
    }
  }
  EXPECT_EQ(occurrences(job.out, "\nprocesses          : " + std::to_string(c.processes) + " "), 1u)
      << job.out;
  EXPECT_EQ(occurrences(job.out, "\npeak memory        : "), 1u) << job.out;
}

// Under opcao 2, where each library has its own default fator.
INSTANTIATE_TEST_SUITE_P(DefaultFator,
                         Summary,
                         testing::Values(Case{"bemfull", "sphere-162.txt", 2, 2},
                                         Case{"bemsurf", "disk-217.txt", 2, 2}),
                         [](const testing::TestParamInfo<Case>& param) {
                           return case_name(param.param);
                         });

// The help's option list is bemrun's: the same options, told the same way, but for the
// progress that -q turns off (a display in bemrun, lines here) and bemrun's own block from
// --foundations to --tolerance: several bodies, --refine with its --ratio and --size-variable
// (several meshes of a .geo, one process each) and the H-matrix route's --route, --tolerance.
TEST(Help, OptionsAreBemrunsButForTheProgress) {
  TemporaryFolder folder;
  const JobRun reference = run_in(folder.path(), shell_quote(BEMRUN_EXECUTABLE) + " --help");
  const JobRun job = mpirun(folder.path(), 1, {"--help"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(job.status, 0) << job.err;
  EXPECT_EQ(job.out.rfind("usage: mpirun -np P bemrun-mpi [options] LIBRARY MESH\n", 0), 0u)
      << job.out;
  const auto options = [](const std::string& help) {
    const std::size_t start = help.find("\nOptions:\n");
    const std::size_t end = help.find("\n\n", start + 1);
    return start == std::string::npos ? std::string() : help.substr(start, end - start);
  };
  std::string expected = options(reference.out);
  const std::string bemrun_quiet = "no progress display";
  ASSERT_NE(expected.find(bemrun_quiet), std::string::npos) << reference.out;
  expected.replace(expected.find(bemrun_quiet), bemrun_quiet.size(), "no progress lines");
  const std::size_t own = expected.find("\n  --foundations");
  const std::size_t after = expected.find("\n  --json");
  ASSERT_TRUE(own != std::string::npos && after != std::string::npos && own < after)
      << reference.out;
  expected.erase(own, after - own);
  EXPECT_EQ(options(job.out), expected) << job.out;
}

}  // namespace
