// Runs the built bemrun executable as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/full_disk.h"
#include "tests/tools/bemrun/model_text.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::ChildRun;
using bemrun_test::element_row;
using bemrun_test::ModelText;
using bemrun_test::Npy;
using bemrun_test::read_bytes;
using bemrun_test::read_npy;
using bemrun_test::shell_quote;
using bemrun_test::TemporaryFolder;
using bemrun_test::write_bytes;

// Runs bemrun in `folder` with stdin from /dev/null; BEM_LIBRARY_PATH is `library_path` or unset.
// `shell_setup` comes first in the command (such as a ulimit).
ChildRun run_bemrun(const std::vector<std::string>& arguments,
                    const fs::path& folder,
                    const std::string& library_path = "",
                    const std::string& shell_setup = "") {
  std::string command =
      shell_setup + (library_path.empty() ? "unset BEM_LIBRARY_PATH; "
                                          : "BEM_LIBRARY_PATH=" + shell_quote(library_path) + " ");
  command += shell_quote(BEMRUN_EXECUTABLE);
  for (const std::string& a : arguments) command += " " + shell_quote(a);
  return bemrun_test::run_command(folder, command);
}

std::string shape_dict(int n) {
  return "{'descr': '<f8', 'fortran_order': True, 'shape': (" + std::to_string(n) + ", " +
         std::to_string(n) + "), }";
}

// The number after `marker` on the first line that starts with `prefix`; NaN when absent.
double figure(const std::string& out, const std::string& prefix, const std::string& marker) {
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t m = line.find(marker);
    if (m != std::string::npos) return std::strtod(line.c_str() + m + marker.size(), nullptr);
  }
  ADD_FAILURE() << "no line '" << prefix << "...' with '" << marker << "' in:\n" << out;
  return std::nan("");
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- The host with stand-in libraries -----------------------------------------------------

TEST(BemrunHostTest, PassesTheMeshColumnMajorAndTheScalars) {
  TemporaryFolder folder;
  ModelText model;
  model.eol = "\r\n";
  model.windows1252 = true;
  model.elements[0] = element_row(1, {10, 20, 30, 30});
  write_bytes(folder / "tetra.txt", model.text());
  const ChildRun run = run_bemrun({"--opcao", "2", "--fator", "0.25", "--emod", "3", "--pois",
                                   "0.2", "-o", "k.npy", FAKE_RECORDING_LIBRARY, "tetra.txt"},
                                  folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Npy npy = read_npy(folder / "k.npy");
  EXPECT_EQ(npy.dict, shape_dict(12));
  ASSERT_EQ(npy.data.size(), 144u);
  // coord: x of points 1..4, then y, then z; inc: first nodes, second nodes, third nodes as
  // points 1..4 of node numbers 10, 20, 30, 40; tipo zeros; opcao, ncont, npint, nelem, fator,
  // emod, pois.
  const std::vector<double> expected = {1, 1, -1, -1, 1,    -1, 1,  -1, 1, -1, -1, 1,  // coord
                                        1, 1, 1,  2,  2,    4,  3,  4,  3, 2,  4,  3,  // inc
                                        0, 0, 0,  0,                                   // tipo
                                        2, 4, 0,  4,  0.25, 3,  0.2};
  EXPECT_EQ(std::vector<double>(npy.data.begin(), npy.data.begin() + 35), expected);
  EXPECT_EQ(std::vector<double>(npy.data.begin() + 35, npy.data.end()),
            std::vector<double>(144 - 35, 0.0));
  EXPECT_TRUE(contains(run.out, "function           : kelvin3d\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "points             : 4 ")) << run.out;
  EXPECT_TRUE(contains(run.out, "elements           : 4\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "degrees of freedom : 12\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "opcao              : 2\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "fator (after call) : 0.25\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "output             : k.npy")) << run.out;
}

TEST(BemrunHostTest, DefaultOpcao3ReportsTheResetFatorAndWritesBesideTheCaller) {
  TemporaryFolder folder;
  fs::create_directory(folder / "models");
  write_bytes(folder / "models" / "tetra.model.txt", ModelText().text());
  const ChildRun run = run_bemrun(
      {"--fator", "0.7", FAKE_RECORDING_LIBRARY, "models/tetra.model.txt"}, folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Npy npy = read_npy(folder / "tetra.model.npy");  // the current folder, not the model's
  ASSERT_EQ(npy.data.size(), 144u);
  EXPECT_EQ(npy.data[28], 3.0);   // opcao: the accurate route unless asked otherwise
  EXPECT_EQ(npy.data[32], 0.7);   // fator as passed in
  EXPECT_EQ(npy.data[33], 1.0);   // emod default
  EXPECT_EQ(npy.data[34], 0.25);  // pois default
  EXPECT_TRUE(contains(run.out, "fator (after call) : 0\n")) << run.out;
}

TEST(BemrunHostTest, NameIsResolvedThroughTheEnvironmentFolder) {
  TemporaryFolder folder;
  fs::create_directory(folder / "env");
  fs::copy_file(FAKE_RECORDING_LIBRARY, folder / "env" / "libbemfull.so");
  write_bytes(folder / "tetra.txt", ModelText().text());
  const ChildRun run =
      run_bemrun({"bemfull", "tetra.txt"}, folder.path(), (folder / "env").string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(
      run.out, "library            : " + (folder / "env" / "libbemfull.so").string() + "\n"))
      << run.out;
}

TEST(BemrunHostTest, IncompleteResultKeepsTheEarlierOutput) {
  TemporaryFolder folder;
  write_bytes(folder / "tetra.txt", ModelText().text());
  write_bytes(folder / "k.npy", "earlier result");
  const ChildRun run =
      run_bemrun({"--force", "-o", "k.npy", FAKE_PARTIAL_LIBRARY, "tetra.txt"}, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "boussinesq_cerruti3d left 1 of 144 entries")) << run.err;
  EXPECT_EQ(read_bytes(folder / "k.npy"), "earlier result");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 2u) << "a temporary file was left behind";
}

TEST(BemrunHostTest, HelpPrintsTheUsage) {
  TemporaryFolder folder;
  const ChildRun run = run_bemrun({"--help"}, folder.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: bemrun [options] LIBRARY MESH\n", 0), 0u) << run.out;
}

// Refused runs never reach the library: the stand-in ends the process with 99 if called.
struct RefusedCase {
  const char* name;
  std::function<void(ModelText&)> edit;
  std::vector<std::string> options;
  int status;
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(BemrunRefusedTest, ExitsWithTheMessageBeforeCallingTheLibrary) {
  const RefusedCase& c = GetParam();
  TemporaryFolder folder;
  ModelText model;
  c.edit(model);
  write_bytes(folder / "mesh.txt", model.text());
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {FAKE_TRIPWIRE_LIBRARY, "mesh.txt"});
  const ChildRun run = run_bemrun(arguments, folder.path());
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_FALSE(contains(run.out, "tripwire")) << run.out;
  EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  EXPECT_FALSE(fs::exists(folder / "mesh.npy"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs,
    BemrunRefusedTest,
    testing::Values(
        RefusedCase{"NoElements",
                    [](ModelText& m) {
                      m.elements.clear();
                      m.recount();
                    },
                    {},
                    1,
                    "bemrun: mesh.txt:4: the mesh has no elements"},
        RefusedCase{"Quadrilateral",
                    [](ModelText& m) {
                      m.elements[2] = element_row(3, {10, 30, 40, 20});
                    },
                    {},
                    1,
                    "bemrun: mesh.txt:22: element 3 is a quadrilateral"},
        RefusedCase{"UnknownNode",
                    [](ModelText& m) {
                      m.elements[3] = element_row(4, {20, 40, 9});
                    },
                    {},
                    1,
                    "mesh.txt:23: element 4 names node 9"},
        RefusedCase{"OutputFolderMissing",
                    [](ModelText&) {},
                    {"-o", "no/such/folder/k.npy"},
                    1,
                    "no/such/folder/k.npy: cannot create the output file"},
        RefusedCase{"BadOpcao", [](ModelText&) {}, {"--opcao", "0"}, 2, "--opcao is 1"},
        RefusedCase{"PhysicalOnAModelFile",
                    [](ModelText&) {},
                    {"--physical", "base"},
                    1,
                    "mesh.txt: --physical selects a surface of a Gmsh mesh"},
        RefusedCase{"ElementCountTooSmall",
                    [](ModelText& m) { m.counts[1] = "3"; },
                    {},
                    1,
                    "mesh.txt:23: expected the empty line that follows the 3 element rows"},
        RefusedCase{
            "ThreeOperands", [](ModelText&) {}, {"--check", "extra.txt"}, 2, "bemrun --help"},
        RefusedCase{"NoMatrixAndNothingElseAsked",
                    [](ModelText&) {},
                    {"--no-matrix"},
                    2,
                    "--no-matrix (or -o /dev/null) writes no rigidez: ask for"},
        RefusedCase{"DevNullAndNothingElseAsked",
                    [](ModelText&) {},
                    {"-o", "/dev/null"},
                    2,
                    "--no-matrix (or -o /dev/null) writes no rigidez: ask for"},
        RefusedCase{"AnotherDeviceStaysRefused",
                    [](ModelText&) {},
                    {"--force", "--json", "r.json", "-o", "/dev/zero"},
                    1,
                    "bemrun: /dev/zero: is a character device"}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST(BemrunHostTest, MissingModelFileIsAnInputError) {
  TemporaryFolder folder;
  const ChildRun run = run_bemrun({FAKE_TRIPWIRE_LIBRARY, "absent.txt"}, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "absent.txt: cannot open the mesh file")) << run.err;
}

// --- The real Kelvin library on the example spheres ----------------------------------------

struct SphereRun {
  ChildRun run;
  Npy npy;
  int ngl = 0;
};

SphereRun run_sphere(const TemporaryFolder& folder,
                     const char* file,
                     int nodes,
                     const std::vector<std::string>& options = {},
                     const std::string& library = BEMFULL_LIBRARY) {
  SphereRun s;
  s.ngl = 3 * nodes;
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"--check", "--force", "-o", "k.npy", library,
                                     std::string(EXAMPLES_FOLDER) + "/" + file});
  s.run = run_bemrun(arguments, folder.path());
  if (s.run.status == 0) s.npy = read_npy(folder / "k.npy");
  return s;
}

// max |R u| / max row sum |R| for u = 1 in direction k, computed from the file's matrix read
// in Fortran order; a transposed or scrambled file does not give rounding level.
double translation_residual_from_file(const std::vector<double>& r, int ngl, int k) {
  const auto n = static_cast<std::size_t>(ngl);
  std::vector<double> f(n, 0.0), row_sum(n, 0.0);
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t i = 0; i < n; ++i) {
      row_sum[i] += std::fabs(r[i + n * c]);
      if (c % 3 == static_cast<std::size_t>(k - 1)) f[i] += r[i + n * c];
    }
  }
  double fmax = 0, smax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    fmax = std::fmax(fmax, std::fabs(f[i]));
    smax = std::fmax(smax, row_sum[i]);
  }
  return fmax / smax;
}

// `translation` bounds the rigid translation residuals: rounding level when the source points
// lie on the boundary (opcao 1, rigid-body diagonal blocks), integration error under opcao 2.
void expect_sphere_result(const SphereRun& s, double translation) {
  ASSERT_EQ(s.run.status, 0) << s.run.out << s.run.err;
  EXPECT_EQ(s.npy.dict, shape_dict(s.ngl));
  ASSERT_EQ(s.npy.data.size(), static_cast<std::size_t>(s.ngl) * s.ngl);
  EXPECT_TRUE(contains(s.run.out, "function           : kelvin3d\n")) << s.run.out;
  for (int k = 1; k <= 3; ++k) {
    const std::string axis(1, "xyz"[k - 1]);
    const double printed = figure(s.run.out, "check rigid translation " + axis, "= ");
    const double from_file = translation_residual_from_file(s.npy.data, s.ngl, k);
    EXPECT_LT(printed, translation) << s.run.out;
    EXPECT_LT(from_file, translation) << "direction " << k;
    // The printed figure is the file's matrix, to the three digits printed.
    EXPECT_NEAR(printed, from_file, 1e-3 * from_file) << "direction " << k;
  }
}

double mean_dilatation_error(const SphereRun& s) {
  return figure(s.run.out, "  mean nodal pressure", "relative error ");
}

TEST(BemrunKelvinTest, Sphere162Opcao1) {
  TemporaryFolder folder;
  // By name: found in the build tree beside bemrun's folder.
  const SphereRun s = run_sphere(folder, "sphere-162.txt", 162, {"--opcao", "1"}, "bemfull");
  expect_sphere_result(s, 1e-12);
  EXPECT_TRUE(contains(s.run.out, "library            : " +
                                      fs::path(BEMFULL_LIBRARY).lexically_normal().string() + "\n"))
      << s.run.out;
  EXPECT_TRUE(contains(s.run.out, "fator (after call) : 0\n")) << s.run.out;
  EXPECT_LT(std::fabs(mean_dilatation_error(s)), 0.03) << s.run.out;
  EXPECT_LT(figure(s.run.out, "  largest relative error", ": "), 0.05) << s.run.out;
}

TEST(BemrunKelvinTest, Sphere162Opcao2) {
  TemporaryFolder folder;
  const SphereRun s = run_sphere(folder, "sphere-162.txt", 162, {"--opcao", "2"});
  expect_sphere_result(s, 1e-4);
  EXPECT_TRUE(contains(s.run.out, "fator (after call) : 0.5\n")) << s.run.out;
  EXPECT_LT(std::fabs(mean_dilatation_error(s)), 0.03) << s.run.out;
}

TEST(BemrunKelvinTest, FinerSphereHasSmallerDilatationError) {
  TemporaryFolder folder;
  const SphereRun coarse = run_sphere(folder, "sphere-162.txt", 162);
  const SphereRun fine = run_sphere(folder, "sphere-642.txt", 642);
  expect_sphere_result(fine, 1e-12);
  // Halving the element size should cut the discretisation error about four times.
  EXPECT_LT(std::fabs(mean_dilatation_error(fine)), std::fabs(mean_dilatation_error(coarse)) / 2)
      << coarse.run.out << fine.run.out;
}

// --- Gmsh meshes, outputs for scripts and ParaView, and outputs that never destroy --------

namespace more {

const std::string kFooting41 = std::string(TEST_DATA_FOLDER) + "/footing-square-41.msh";
const std::string kFooting22 = std::string(TEST_DATA_FOLDER) + "/footing-square-22.msh";

// The triangles of a format 2.2 file read by a few lines of its own (the layout is one record per
// line), written as a model data file with the nodes the triangles use, in file order.
std::string model_text_of_msh22(const std::string& path, bool reversed_nodes = false) {
  std::istringstream in(read_bytes(path));
  std::string line;
  std::vector<std::pair<int, std::array<double, 3>>> nodes;
  std::vector<std::array<int, 3>> triangles;
  while (std::getline(in, line)) {
    if (line == "$Nodes") {
      int n = 0;
      in >> n;
      for (int i = 0; i < n; ++i) {
        int tag = 0;
        std::array<double, 3> x{};
        in >> tag >> x[0] >> x[1] >> x[2];
        nodes.push_back({tag, x});
      }
    } else if (line == "$Elements") {
      int n = 0;
      in >> n;
      std::getline(in, line);
      for (int i = 0; i < n; ++i) {
        std::getline(in, line);
        std::istringstream row(line);
        int tag = 0, type = 0, ntags = 0, skip = 0;
        row >> tag >> type >> ntags;
        for (int k = 0; k < ntags; ++k) row >> skip;
        std::array<int, 3> v{};
        if (type == 2 && row >> v[0] >> v[1] >> v[2]) triangles.push_back(v);
      }
    }
  }
  ModelText model;
  model.nodes.clear();
  model.elements.clear();
  for (const auto& [tag, x] : nodes) {
    bool used = false;
    for (const auto& t : triangles) used = used || t[0] == tag || t[1] == tag || t[2] == tag;
    if (used) model.nodes.push_back(bemrun_test::node_row(tag, x[0], x[1], x[2]));
  }
  if (reversed_nodes) std::reverse(model.nodes.begin(), model.nodes.end());
  int e = 0;
  for (const auto& t : triangles) model.elements.push_back(element_row(++e, {t[0], t[1], t[2]}));
  return model.recount().text();
}

TEST(BemrunGmshRunTest, BothGmshVersionsAndTheModelFileGiveTheSameRigidez) {
  TemporaryFolder folder;
  write_bytes(folder / "footing.txt", model_text_of_msh22(kFooting22));
  std::vector<Npy> results;
  for (const std::string& mesh : {kFooting41, kFooting22, (folder / "footing.txt").string()}) {
    const ChildRun run =
        run_bemrun({"--force", "-o", "k.npy", BEMSURF_LIBRARY, mesh}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress display when standard error is a file
    results.push_back(read_npy(folder / "k.npy"));
    if (mesh != (folder / "footing.txt").string()) {
      EXPECT_TRUE(contains(run.out, "unused nodes       : 1 dropped")) << run.out;
    }
  }
  ASSERT_GT(results[0].data.size(), 100u);
  EXPECT_EQ(results[0].data, results[1].data);  // the same numbers in both versions
  ASSERT_EQ(results[0].data.size(), results[2].data.size());
  double largest = 0, diff = 0;
  for (std::size_t i = 0; i < results[0].data.size(); ++i) {
    largest = std::fmax(largest, std::fabs(results[0].data[i]));
    diff = std::fmax(diff, std::fabs(results[0].data[i] - results[2].data[i]));
  }
  // The model data file keeps 8 decimals of the coordinates.
  EXPECT_LT(diff, 1e-6 * largest);
}

// Points are numbered in the order of the node rows: reversing the rows renumbers point i as
// npt + 1 - i, and rigidez must follow, block by block, to rounding.
TEST(BemrunGmshRunTest, PermutedNodeOrderGivesThePermutedRigidez) {
  TemporaryFolder folder;
  write_bytes(folder / "a.txt", model_text_of_msh22(kFooting22));
  write_bytes(folder / "b.txt", model_text_of_msh22(kFooting22, true));
  std::vector<double> r[2];
  for (int k = 0; k < 2; ++k) {
    const ChildRun run = run_bemrun(
        {"--force", "-o", "k.npy", BEMSURF_LIBRARY, k == 0 ? "a.txt" : "b.txt"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    r[k] = read_npy(folder / "k.npy").data;
  }
  const auto n = static_cast<std::size_t>(std::lround(std::sqrt(r[0].size())));
  ASSERT_EQ(n * n, r[0].size());
  ASSERT_EQ(r[1].size(), r[0].size());
  const std::size_t npt = n / 3;
  const auto moved = [&](std::size_t dof) { return 3 * (npt - 1 - dof / 3) + dof % 3; };
  double largest = 0, diff = 0;
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t i = 0; i < n; ++i) {
      largest = std::fmax(largest, std::fabs(r[0][i + n * c]));
      diff = std::fmax(diff, std::fabs(r[0][i + n * c] - r[1][moved(i) + n * moved(c)]));
    }
  }
  EXPECT_GT(largest, 0.0);
  EXPECT_LT(diff, 1e-10 * largest);
}

std::string python_output(const std::string& script, const fs::path& folder) {
  write_bytes(folder / "check.py", script);
  const std::string command = "cd " + shell_quote(folder.string()) + " && " +
                              std::string(TEST_PYTHON) +
                              " check.py > py.txt 2>&1; echo $? >> py.txt";
  [[maybe_unused]] const int ignored = std::system(command.c_str());
  return read_bytes(folder / "py.txt");
}

TEST(BemrunGmshRunTest, JsonAndVtkAreReadByTheirOwnReaders) {
  TemporaryFolder folder;
  const ChildRun run = run_bemrun({"--rigid-body", "0,0,0", "--opcao", "2", "--json", "r.json",
                                   "--vtk", "m.vtu", BEMSURF_LIBRARY, kFooting41},
                                  folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const double kzz = figure(run.out, "  vertical        Kzz (uz)", ": ");
  const double asym = figure(run.out, "  asymmetry", ": ");
  // The JSON against the .npy: K6[2][2] is the sum of the uz-uz block, and the printed figures.
  const std::string out = python_output(R"(
import json, numpy
s = json.load(open('r.json'))
r = numpy.load('footing-square-41.npy')
k = numpy.array(s['rigid_body_stiffness'])
assert s['entry_point'] == 'boussinesq_cerruti3d' and s['opcao'] == 2 and s['fator'] == 0.05
assert s['degrees_of_freedom'] == r.shape[0] == 3 * s['points']
assert s['about'] == [0, 0, 0] and k.shape == (6, 6)
uz = r[2::3, 2::3].sum()
assert abs(k[2, 2] - uz) <= 1e-12 * abs(uz), (k[2, 2], uz)
print('%.17g %.17g' % (s['rigid_body_symmetric'][2][2], s['rigid_body_asymmetry']))
import vtk
from vtk.util.numpy_support import vtk_to_numpy
rd = vtk.vtkXMLUnstructuredGridReader()
rd.SetFileName('m.vtu')
rd.Update()
g = rd.GetOutput()
assert g.GetNumberOfPoints() == s['points'] and g.GetNumberOfCells() == s['elements']
assert g.GetCellType(0) == vtk.VTK_TRIANGLE
n = vtk_to_numpy(g.GetCellData().GetArray('normal'))
assert (abs(n[:, 2] + 1) < 1e-12).all(), n[:3]
off = vtk_to_numpy(g.GetPointData().GetArray('source_point_offset'))
assert (off[:, 2] < 0).all() and (abs(off[:, :2]) < 1e-12).all()
f = vtk_to_numpy(g.GetPointData().GetArray('force_uz'))
assert abs(f[:, 2].sum() - uz) <= 1e-9 * abs(uz)
u = vtk_to_numpy(g.GetPointData().GetArray('displacement_rx'))
p = vtk_to_numpy(g.GetPoints().GetData())
assert (abs(u[:, 2] - p[:, 1]) < 1e-12).all()
)",
                                        folder.path());
  ASSERT_TRUE(out.ends_with("\n0\n")) << out;
  double sym_kzz = 0, json_asym = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &sym_kzz, &json_asym), 2) << out;
  EXPECT_NEAR(kzz, sym_kzz, 1e-6 * sym_kzz);
  EXPECT_NEAR(asym, json_asym, 1e-3 * json_asym + 1e-15);
}

TEST(BemrunOutputRunTest, ExistingOutputsAreKeptWithoutForce) {
  TemporaryFolder folder;
  write_bytes(folder / "tetra.txt", ModelText().text());
  for (const char* name : {"k.npy", "r.json", "m.vtu"}) {
    write_bytes(folder / "earlier", "earlier");
    fs::remove(folder / "k.npy");
    fs::remove(folder / "r.json");
    fs::remove(folder / "m.vtu");
    fs::rename(folder / "earlier", folder / name);
    const ChildRun run = run_bemrun(
        {"-o", "k.npy", "--json", "r.json", "--vtk", "m.vtu", FAKE_TRIPWIRE_LIBRARY, "tetra.txt"},
        folder.path());
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_TRUE(contains(run.err, std::string(name) + ": already exists; use --force")) << run.err;
    EXPECT_EQ(read_bytes(folder / name), "earlier");
  }
}

TEST(BemrunOutputRunTest, TwoNamesOfOneFileAreRefusedBeforeTheCall) {
  TemporaryFolder folder;
  write_bytes(folder / "tetra.txt", ModelText().text());
  fs::create_directory(folder / "sub");
  fs::create_symlink("k.npy", folder / "link.json");
  for (const std::vector<std::string>& outputs :
       {std::vector<std::string>{"-o", "k.npy", "--json", "./k.npy"},
        std::vector<std::string>{"-o", "k.npy", "--vtk", "sub/../k.npy"},
        std::vector<std::string>{"-o", "k.npy", "--json", "link.json"}}) {
    std::vector<std::string> arguments = outputs;
    arguments.insert(arguments.end(), {"--force", FAKE_TRIPWIRE_LIBRARY, "tetra.txt"});
    const ChildRun run = run_bemrun(arguments, folder.path());
    EXPECT_EQ(run.status, 1) << outputs[3];
    EXPECT_TRUE(contains(run.err, outputs[3] + ": names the same file as another output"))
        << run.err;
    EXPECT_FALSE(fs::exists(folder / "k.npy"));
  }
}

TEST(BemrunOutputRunTest, DeviceBehindALinkIsRefusedEvenWithForce) {
  TemporaryFolder folder;
  write_bytes(folder / "tetra.txt", ModelText().text());
  fs::create_symlink("/dev/null", folder / "k.npy");
  const ChildRun run =
      run_bemrun({"--force", "-o", "k.npy", FAKE_TRIPWIRE_LIBRARY, "tetra.txt"}, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "is a character device")) << run.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(folder / "k.npy"));
}

// An output that is the mesh file would replace it with the result: refused before the call,
// even with --force, naming the output, its option and the mesh.
struct OutputIsMeshCase {
  const char* name;
  const char* mesh;
  std::vector<std::string> options;  // besides --force
  const char* message;
};

void PrintTo(const OutputIsMeshCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunOutputIsMeshTest : public testing::TestWithParam<OutputIsMeshCase> {};

TEST_P(BemrunOutputIsMeshTest, IsRefusedBeforeTheCall) {
  const OutputIsMeshCase& c = GetParam();
  TemporaryFolder folder;
  const std::string mesh = ModelText().text();
  write_bytes(folder / c.mesh, mesh);
  fs::create_symlink(c.mesh, folder / "link.vtu");
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"--force", FAKE_TRIPWIRE_LIBRARY, c.mesh});
  const ChildRun run = run_bemrun(arguments, folder.path());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.err, std::string("bemrun: ") + c.message + " is the mesh file " + c.mesh +
                         ": the result would replace it; refused even with --force\n");
  EXPECT_FALSE(contains(run.out, "tripwire")) << run.out;
  EXPECT_EQ(read_bytes(folder / c.mesh), mesh);
  EXPECT_EQ(bemrun_test::other_entries(folder.path(), {c.mesh, "link.vtu"}),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs,
    BemrunOutputIsMeshTest,
    testing::Values(
        OutputIsMeshCase{"NpyOption", "in.txt", {"-o", "in.txt"}, "in.txt (-o)"},
        OutputIsMeshCase{"JsonOption", "in.txt", {"--json", "in.txt"}, "in.txt (--json)"},
        OutputIsMeshCase{"VtkThroughALink", "in.txt", {"--vtk", "link.vtu"}, "link.vtu (--vtk)"},
        OutputIsMeshCase{"DefaultOutputOfAMeshNamedNpy",
                         "in.npy",
                         {},
                         "in.npy (the default output, the mesh's base name + .npy; choose one "
                         "with -o)"}),
    [](const testing::TestParamInfo<OutputIsMeshCase>& p) { return std::string(p.param.name); });

// A disk that fills up while the outputs are written: the run ends with status 1 and a message
// naming the output and the system's reason, and no output, earlier or new, changes, whichever
// of the three it is (the .npy file is written first, so the JSON and VTK cases show that it
// is not put in place before the others are written).
struct FullDiskRunCase {
  const char* name;
  const char* full;  // the output on a full tmpfs; none: every file limited to 512 KiB
  const char* reason;
};

void PrintTo(const FullDiskRunCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunFullDiskRunTest : public testing::TestWithParam<FullDiskRunCase> {};

TEST_P(BemrunFullDiskRunTest, FailsNamingTheFileAndKeepsEveryEarlierOutput) {
  const FullDiskRunCase& c = GetParam();
  TemporaryFolder folder;
  std::unique_ptr<bemrun_test::FullDisk> disk;
  std::string setup;
  if (c.full != nullptr) {
    disk = std::make_unique<bemrun_test::FullDisk>(folder / "full");
    if (!disk->mounted()) GTEST_SKIP() << disk->reason();
  } else {
    // 1024 blocks of 512 bytes (sh) or of 1 KiB (bash): below the .npy file's 1.9 MB, above
    // the others.
    setup = "ulimit -f 1024 && trap '' XFSZ && ";
  }
  std::vector<std::string> paths;
  for (const char* name : {"k.npy", "r.json", "m.vtu"}) {
    const bool full = c.full != nullptr && std::string(c.full) == name;
    paths.push_back(full ? std::string("full/") + name : name);
    write_bytes(folder / paths.back(), std::string("earlier ") + name);
  }
  if (disk) disk->fill();
  const ChildRun run =
      run_bemrun({"--force", "-o", paths[0], "--json", paths[1], "--vtk", paths[2], BEMFULL_LIBRARY,
                  std::string(EXAMPLES_FOLDER) + "/sphere-162.txt"},
                 folder.path(), "", setup);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const std::string failed = c.full != nullptr ? std::string("full/") + c.full : "k.npy";
  EXPECT_EQ(run.err, "bemrun: " + failed + ": cannot write the output file: " + c.reason + "\n");
  EXPECT_FALSE(contains(run.out, "output             :")) << run.out;
  for (const std::string& path : paths) {
    EXPECT_EQ(read_bytes(folder / path), "earlier " + fs::path(path).filename().string());
  }
  EXPECT_EQ(bemrun_test::other_entries(folder.path(), {"k.npy", "r.json", "m.vtu", "full"}),
            std::vector<std::string>{});
  if (disk) {
    EXPECT_EQ(bemrun_test::other_entries(folder / "full", {c.full, "filler"}),
              std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs,
    BemrunFullDiskRunTest,
    testing::Values(FullDiskRunCase{"NpyOnAFullDisk", "k.npy", "No space left on device"},
                    FullDiskRunCase{"JsonOnAFullDisk", "r.json", "No space left on device"},
                    FullDiskRunCase{"VtkOnAFullDisk", "m.vtu", "No space left on device"},
                    FullDiskRunCase{"NpyOverTheFileSizeLimit", nullptr, "File too large"}),
    [](const testing::TestParamInfo<FullDiskRunCase>& p) { return std::string(p.param.name); });

// Without the matrix (--no-matrix, or -o /dev/null which means the same) a run gives the same
// K6, checks, JSON and .vtu as one that writes rigidez, and no .npy file appears anywhere.
class BemrunNoMatrixTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BemrunNoMatrixTest, GivesK6AndTheSideOutputsWithoutTheNpyFile) {
  TemporaryFolder folder;
  const std::vector<std::string> common = {"--rigid-body", "0,0,0", "--check", BEMSURF_LIBRARY,
                                           kFooting41};
  std::vector<std::string> with = {"-o", "k.npy", "--json", "with.json"};
  with.insert(with.end(), common.begin(), common.end());
  const ChildRun reference = run_bemrun(with, folder.path());
  ASSERT_EQ(reference.status, 0) << reference.err;
  fs::remove(folder / "k.npy");

  std::vector<std::string> without = GetParam();
  without.insert(without.end(), {"--json", "without.json", "--vtk", "m.vtu"});
  without.insert(without.end(), common.begin(), common.end());
  const ChildRun run = run_bemrun(without, folder.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "output             : rigidez not written (--no-matrix)\n"))
      << run.out;
  EXPECT_EQ(bemrun_test::other_entries(folder.path(), {"with.json", "without.json", "m.vtu"}),
            std::vector<std::string>{});
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  for (const char* term : {"  vertical        Kzz", "  rocking about x Krx",
                           "  torsion         Krz", "  vertical stiffness"}) {
    EXPECT_EQ(figure(run.out, term, ": "), figure(reference.out, term, ": ")) << term;
  }
  const std::string out = python_output(R"(
import json
a, b = json.load(open('with.json')), json.load(open('without.json'))
assert b['output'] is None and a['output'] == 'k.npy', (a['output'], b['output'])
assert a['rigid_body_stiffness'] == b['rigid_body_stiffness']
)",
                                        folder.path());
  EXPECT_TRUE(out.ends_with("0\n")) << out;
}

INSTANTIATE_TEST_SUITE_P(Outputs,
                         BemrunNoMatrixTest,
                         testing::Values(std::vector<std::string>{"--no-matrix"},
                                         std::vector<std::string>{"-o", "/dev/null"},
                                         std::vector<std::string>{"--force", "-o", "/dev/null",
                                                                  "--no-matrix"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& p) {
                           return p.index == 0   ? std::string("NoMatrix")
                                  : p.index == 1 ? std::string("DevNull")
                                                 : std::string("BothWithForce");
                         });

// The figures' units are printed under K6 and written to the JSON; without --emod the run says
// that every figure is per unit Young's modulus, in the summary, under K6 and in the JSON.
struct UnitsCase {
  const char* name;
  std::vector<std::string> options;
  bool per_unit;
};

void PrintTo(const UnitsCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunUnitsTest : public testing::TestWithParam<UnitsCase> {};

TEST_P(BemrunUnitsTest, AreStatedUnderK6AndInTheJson) {
  const UnitsCase& c = GetParam();
  TemporaryFolder folder;
  write_bytes(folder / "tetra.txt", ModelText().text());
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"--no-matrix", "--rigid-body", "0,0,0", "--json", "r.json",
                                     FAKE_RECORDING_LIBRARY, "tetra.txt"});
  const ChildRun run = run_bemrun(arguments, folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out,
                       "  units                       : forces per unit displacement in E L, "
                       "moments per radian\n                                in E L^3, couplings "
                       "in E L^2"))
      << run.out;
  EXPECT_EQ(contains(run.out, "--emod not given: every figure is per unit Young's"), c.per_unit)
      << run.out;
  EXPECT_EQ(contains(run.out, "(--emod not given: figures per unit Young's modulus)\n"), c.per_unit)
      << run.out;
  const std::string json = read_bytes(folder / "r.json");
  EXPECT_TRUE(contains(json, std::string("\"emod_given\": ") + (c.per_unit ? "false" : "true")))
      << json;
  EXPECT_TRUE(contains(json, "\"translation\": \"E L\", \"rotation\": \"E L^3 / rad\"")) << json;
}

INSTANTIATE_TEST_SUITE_P(Outputs,
                         BemrunUnitsTest,
                         testing::Values(UnitsCase{"EmodGiven", {"--emod", "3e7"}, false},
                                         UnitsCase{"EmodOne", {"--emod", "1"}, false},
                                         UnitsCase{"EmodLeftOut", {}, true}),
                         [](const testing::TestParamInfo<UnitsCase>& p) {
                           return std::string(p.param.name);
                         });

// The rigid disc of radius 1 (217 points, six-fold symmetric) with G = 1, nu = 0.25: the
// in-plane terms pair up, the vertical term is the footing check's, and every term lies a little
// above its closed form (bonded vertical; smooth horizontal, rocking and torsion), by less than
// the discretisation error of this mesh.
TEST(BemrunRigidBodyRunTest, RigidDiscAgainstTheClosedForms) {
  TemporaryFolder folder;
  const ChildRun run =
      run_bemrun({"--emod", "2.5", "--pois", "0.25", "--rigid-body", "0,0,0", "--check",
                  BEMSURF_LIBRARY, std::string(EXAMPLES_FOLDER) + "/disk-217.txt"},
                 folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const double kzz = figure(run.out, "  vertical        Kzz", ": ");
  const double kxx = figure(run.out, "  horizontal x    Kxx", ": ");
  const double kyy = figure(run.out, "  horizontal y    Kyy", ": ");
  const double krx = figure(run.out, "  rocking about x Krx", ": ");
  const double kry = figure(run.out, "  rocking about y Kry", ": ");
  const double krz = figure(run.out, "  torsion         Krz", ": ");
  const double xry = figure(run.out, "  coupling        ux-ry", ": ");
  const double yrx = figure(run.out, "  coupling        uy-rx", ": ");
  EXPECT_NEAR(kxx, kyy, 1e-6 * kxx);
  EXPECT_NEAR(krx, kry, 1e-6 * krx);
  EXPECT_NEAR(xry, -yrx, 1e-6 * kxx);
  EXPECT_NEAR(kzz, figure(run.out, "  vertical stiffness", ": "), 1e-6 * kzz);
  const double nu = 0.25;
  const struct {
    const char* name;
    double value, exact, above;
  } terms[] = {
      {"vertical", kzz, 4 * std::log(3 - 4 * nu) / (1 - 2 * nu), 0.06},
      {"horizontal", kxx, 8 / (2 - nu), 0.10},
      {"rocking", krx, 8 / (3 * (1 - nu)), 0.25},
      {"torsion", krz, 16.0 / 3.0, 0.15},
  };
  for (const auto& t : terms) {
    EXPECT_GT(t.value, t.exact) << t.name;
    EXPECT_LT(t.value, t.exact * (1 + t.above)) << t.name;
  }
}

// Under a pseudo-terminal (script(1), from util-linux) standard error is a terminal: the bar
// is drawn there, and not with --quiet.
TEST(BemrunProgressRunTest, BarOnATerminalOnlyWithoutQuiet) {
  TemporaryFolder folder;
  for (bool quiet : {false, true}) {
    std::string command = shell_quote(BEMRUN_EXECUTABLE) + (quiet ? " -q" : "") + " --force -o " +
                          shell_quote((folder / "k.npy").string()) + " " +
                          shell_quote(BEMSURF_LIBRARY) + " " + shell_quote(kFooting41);
    const std::string outer = "cd " + shell_quote(folder.path().string()) + " && script -qec " +
                              shell_quote(command) + " typescript.txt </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(outer.c_str()), 0);
    const std::string screen = read_bytes(folder / "typescript.txt");
    EXPECT_TRUE(contains(screen, "degrees of freedom : 90")) << screen;
    EXPECT_EQ(contains(screen, "assembly 30/30 source points"), !quiet) << screen;
    EXPECT_EQ(contains(screen, "inversion 2 of 2"), !quiet) << screen;
  }
}

// --check says which side of the mesh the solid is on, as the library decided it.
TEST(BemrunPlausibilityTest, CheckNamesTheSideOfTheSolid) {
  TemporaryFolder folder;
  ModelText inside;
  ModelText outside;  // every element flipped: a tetrahedral cavity in the infinite solid
  outside.elements = {
      bemrun_test::element_row(1, {10, 30, 20}), bemrun_test::element_row(2, {10, 20, 40}),
      bemrun_test::element_row(3, {10, 40, 30}), bemrun_test::element_row(4, {20, 30, 40})};
  write_bytes(folder.path() / "a.txt", inside.text());
  write_bytes(folder.path() / "b.txt", outside.text());
  const ChildRun a =
      run_bemrun({"--check", "-o", "a.npy", BEMFULL_LIBRARY, "a.txt"}, folder.path());
  const ChildRun b =
      run_bemrun({"--check", "-o", "b.npy", BEMFULL_LIBRARY, "b.txt"}, folder.path());
  const ChildRun c = run_bemrun(
      {"--check", BEMSURF_LIBRARY, std::string(EXAMPLES_FOLDER) + "/disk-217.txt"}, folder.path());
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(c.status, 0) << c.err;
  const bool a_inside = contains(a.out, "solid side                : closed surface, solid inside");
  const bool b_inside = contains(b.out, "solid side                : closed surface, solid inside");
  EXPECT_NE(a_inside, b_inside) << a.out << b.out;
  EXPECT_TRUE(contains(a_inside ? b.out : a.out, "solid outside (unbounded region)"));
  EXPECT_TRUE(contains(c.out,
                       "solid side                : half-space below x3 = 0, outside its "
                       "surfaces: 1 on the free surface"))
      << c.out;
}

// Square footing meshed with cells of aspect 12: under opcao 1 --check warns, under 3 not.
TEST(BemrunPlausibilityTest, ElongatedElementsDrawAWarningUnderOpcaoOne) {
  TemporaryFolder folder;
  ModelText m;
  m.nodes.clear();
  m.elements.clear();
  const int nx = 24, ny = 2;
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i)
      m.nodes.push_back(bemrun_test::node_row(1 + i + 25 * j, 1.0 * i / nx, 1.0 * j / ny, 0));
  }
  int e = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const int n00 = 1 + i + 25 * j, n10 = n00 + 1, n01 = n00 + 25, n11 = n01 + 1;
      m.elements.push_back(bemrun_test::element_row(++e, {n00, n11, n10}));
      m.elements.push_back(bemrun_test::element_row(++e, {n00, n01, n11}));
    }
  }
  write_bytes(folder.path() / "strip.txt", m.recount().text());
  const ChildRun one = run_bemrun(
      {"--check", "--opcao", "1", "-o", "1.npy", BEMSURF_LIBRARY, "strip.txt"}, folder.path());
  const ChildRun three = run_bemrun(
      {"--check", "--opcao", "3", "-o", "3.npy", BEMSURF_LIBRARY, "strip.txt"}, folder.path());
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_TRUE(contains(one.out, "largest aspect ratio      : 12.1")) << one.out;
  EXPECT_TRUE(contains(one.out, "opcao 1 may be more than 3 % off")) << one.out;
  EXPECT_FALSE(contains(three.out, "may be more than")) << three.out;
}

// --check's reference for a surface mesh: the rigid circle, said to be of the same area when
// the outline is not a circle, the difference in per cent; for a rectangle also every term next
// to Gazetas' formulas, named as curve fits, the mesh's terms those of K6 about its centre.
struct FootingReferenceCase {
  const char* name;
  std::string mesh;  // in the test folder when it has no folder
  bool circle;
  bool rectangle;
};

void PrintTo(const FootingReferenceCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunFootingReferenceTest : public testing::TestWithParam<FootingReferenceCase> {};

TEST_P(BemrunFootingReferenceTest, NamesTheReferenceAndGivesPerCent) {
  const FootingReferenceCase& c = GetParam();
  TemporaryFolder folder;
  // An L of three unit squares: neither a circle nor a rectangle.
  ModelText l_shape;
  l_shape.nodes.clear();
  l_shape.elements.clear();
  const double xy[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}};
  for (int n = 0; n < 8; ++n) {
    l_shape.nodes.push_back(bemrun_test::node_row(n + 1, xy[n][0], xy[n][1], 0));
  }
  int e = 0;
  for (const auto& [a, b, d, f] :
       {std::array{1, 2, 5, 4}, std::array{2, 3, 6, 5}, std::array{4, 5, 8, 7}}) {
    l_shape.elements.push_back(element_row(++e, {a, b, d}));
    l_shape.elements.push_back(element_row(++e, {a, d, f}));
  }
  write_bytes(folder / "l-shape.txt", l_shape.recount().text());
  const ChildRun run = run_bemrun({"--check", "--no-matrix", "--rigid-body", "0,0,0", "--emod",
                                   "2.6", "--pois", "0.3", BEMSURF_LIBRARY, c.mesh},
                                  folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(contains(run.out,
                     "reference               : the rigid circle of radius a (this "
                     "outline)\n"),
            c.circle)
      << run.out;
  EXPECT_EQ(contains(run.out,
                     "reference               : the rigid circle of the same area "
                     "(radius a); this outline is not a circle"),
            !c.circle)
      << run.out;
  const double vertical = figure(run.out, "  vertical stiffness", ": ");
  const double bonded = figure(run.out, "  bonded circular punch", ": ");
  EXPECT_NEAR(figure(run.out, "  bonded circular punch", "(this mesh "),
              100 * (vertical / bonded - 1), 0.006)
      << run.out;
  EXPECT_EQ(contains(run.out,
                     "Gazetas' surface formulas (1991), curve fits to rigorous "
                     "solutions, not exact values"),
            c.rectangle)
      << run.out;
  if (!c.rectangle) return;
  const auto term = [&](const char* name) { return figure(run.out, name, ": "); };
  const auto k6 = [&](const char* name) { return figure(run.out, name, ": "); };
  const double pair[2] = {term("  along long side"), term("  along short side")};
  const double rocking[2] = {term("  about long axis"), term("  about short axis")};
  const double tolerance = 1e-6 * term("  vertical          Kz");
  EXPECT_NEAR(term("  vertical          Kz"), k6("  vertical        Kzz"), tolerance);
  EXPECT_NEAR(std::min(pair[0], pair[1]),
              std::min(k6("  horizontal x    Kxx"), k6("  horizontal y    Kyy")), tolerance);
  EXPECT_NEAR(std::max(pair[0], pair[1]),
              std::max(k6("  horizontal x    Kxx"), k6("  horizontal y    Kyy")), tolerance);
  EXPECT_NEAR(std::min(rocking[0], rocking[1]),
              std::min(k6("  rocking about x Krx"), k6("  rocking about y Kry")), tolerance);
  EXPECT_NEAR(term("  torsion           Kt"), k6("  torsion         Krz"), tolerance);
  // The square 2 x 2 with G = 1, nu = 0.3: Gazetas' vertical 2 G L / (1 - nu) (0.73 + 1.54).
  EXPECT_NEAR(figure(run.out, "  vertical          Kz", "Gazetas "), 2 / 0.7 * 2.27, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes,
    BemrunFootingReferenceTest,
    testing::Values(FootingReferenceCase{"Disc", std::string(EXAMPLES_FOLDER) + "/disk-217.txt",
                                         true, false},
                    FootingReferenceCase{"Square", kFooting41, false, true},
                    FootingReferenceCase{"LShape", "l-shape.txt", false, false}),
    [](const testing::TestParamInfo<FootingReferenceCase>& p) {
      return std::string(p.param.name);
    });

// The full space has no answer for an open surface (a mat on x3 = 0 came out with a zero
// stiffness): refused before anything is computed, naming an edge of one element and the
// libraries that model a footing.
TEST(BemrunPlausibilityTest, OpenSurfaceUnderKelvinIsRefused) {
  TemporaryFolder folder;
  const ChildRun run = run_bemrun(
      {"--check", BEMFULL_LIBRARY, std::string(EXAMPLES_FOLDER) + "/disk-217.txt"}, folder.path());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const std::string said = run.out + run.err;
  EXPECT_TRUE(contains(said, "belongs to element")) << said;
  EXPECT_TRUE(contains(said, "the mesh is an open surface")) << said;
  EXPECT_TRUE(contains(said, "belongs to bemsurf (or bemdeep)")) << said;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "disk-217.npy"));
}

// The host warns before the call; the library itself then refuses the mesh, naming a point.
TEST(BemrunPlausibilityTest, SurfaceKernelWarnsAboutNodesOffTheSurface) {
  TemporaryFolder folder;
  const ChildRun run = run_bemrun(
      {BEMSURF_LIBRARY, std::string(EXAMPLES_FOLDER) + "/sphere-162.txt"}, folder.path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(contains(run.err, "warning: 146 of 162 nodes lie off the surface x3 = 0")) << run.err;
  EXPECT_TRUE(contains(run.out + run.err, "off the free surface x3 = 0")) << run.out << run.err;
  const ChildRun flat = run_bemrun({"--force", BEMSURF_LIBRARY, kFooting41}, folder.path());
  EXPECT_FALSE(contains(flat.err, "warning")) << flat.err;
}

}  // namespace more

}  // namespace
