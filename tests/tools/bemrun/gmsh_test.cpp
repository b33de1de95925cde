#include "hostlib/gmsh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/bemrun/test_files.h"

namespace {

using hostlib::GmshMesh;
using hostlib::parse_gmsh;

// Two triangles of the square (0,0)-(1,1) on x3 = 0 with node tags 7, 12, 40, 41 (not
// contiguous), a loose node 99, a line and a point element, in format 4.1.
const std::string kSquare41 = R"($MeshFormat
4.1 0 8
$EndMeshFormat
$PhysicalNames
2
1 5 "edge"
2 3 "base"
$EndPhysicalNames
$Entities
1 1 1 0
1 0 0 0 0
1 0 0 0 1 0 0 1 5 0
1 0 0 0 1 1 0 1 3 0
$EndEntities
$Nodes
2 5 7 99
0 1 0 1
99
5 5 5
2 1 0 4
7
12
40
41
0 0 0
1 0 0
1 1 0
0 1 0
$EndNodes
$Elements
3 4 1 4
0 1 15 1
1 99
1 1 1 1
2 7 12
2 1 2 2
3 7 12 40
4 7 40 41
$EndElements
)";

// The same mesh in format 2.2: physical tag first, then the elementary tag.
const std::string kSquare22 = R"($MeshFormat
2.2 0 8
$EndMeshFormat
$PhysicalNames
2
1 5 "edge"
2 3 "base"
$EndPhysicalNames
$Nodes
5
99 5 5 5
7 0 0 0
12 1 0 0
40 1 1 0
41 0 1 0
$EndNodes
$Elements
4
1 15 2 0 1 99
2 1 2 5 1 7 12
3 2 2 3 1 7 12 40
4 2 2 3 1 7 40 41
$EndElements
)";

void expect_square(const GmshMesh& g, int skipped = 2) {
  const hostlib::Mesh& m = g.mesh;
  ASSERT_EQ(m.npt(), 4);
  ASSERT_EQ(m.nelem(), 2);
  EXPECT_EQ(m.node_number, (std::vector<int>{7, 12, 40, 41}));
  EXPECT_EQ(m.coord, (std::vector<double>{0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(m.inc, (std::vector<int>{1, 1, 2, 3, 3, 4}));
  EXPECT_EQ(g.unused_nodes, 1);
  EXPECT_EQ(g.skipped_elements, skipped);
}

TEST(BemrunGmshTest, BothVersionsGiveTheSameMesh) {
  expect_square(parse_gmsh(kSquare41, "sq.msh", std::nullopt));
  expect_square(parse_gmsh(kSquare22, "sq.msh", std::nullopt));
  expect_square(parse_gmsh(kSquare41, "sq.msh", std::string("base")));
  expect_square(parse_gmsh(kSquare22, "sq.msh", std::string("base")));
}

TEST(BemrunGmshTest, CrLfLineEndsParse) {
  std::string crlf;
  for (char c : kSquare41) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  expect_square(parse_gmsh(crlf, "sq.msh", std::nullopt));
}

TEST(BemrunGmshTest, FilesWrittenByGmshInBothVersionsAgree) {
  const std::string folder = std::string(TEST_DATA_FOLDER);
  const GmshMesh a = hostlib::read_gmsh_file(folder + "/footing-square-41.msh", std::nullopt);
  const GmshMesh b = hostlib::read_gmsh_file(folder + "/footing-square-22.msh", "base");
  EXPECT_GT(a.mesh.nelem(), 20);
  EXPECT_EQ(a.mesh.coord, b.mesh.coord);
  EXPECT_EQ(a.mesh.inc, b.mesh.inc);
  EXPECT_EQ(a.mesh.node_number, b.mesh.node_number);
  EXPECT_EQ(a.unused_nodes, 1);  // the reference point
  for (int i = 1; i <= a.mesh.npt(); ++i) EXPECT_EQ(a.mesh.x(i, 3), 0.0);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A second surface (entity 2, in no physical group) with one triangle on the nodes 12, 40, 99.
TEST(BemrunGmshTest, PhysicalSelectsTheTrianglesOfItsSurfacesOnly) {
  std::string two = replaced(kSquare41, "1 1 1 0\n", "1 1 2 0\n");
  two = replaced(two, "1 0 0 0 1 1 0 1 3 0\n", "1 0 0 0 1 1 0 1 3 0\n2 0 0 0 5 5 5 0 0\n");
  two = replaced(two, "3 4 1 4\n", "4 5 1 5\n");
  two = replaced(two, "4 7 40 41\n", "4 7 40 41\n2 2 2 1\n5 12 40 99\n");
  const GmshMesh all = parse_gmsh(two, "two.msh", std::nullopt);
  EXPECT_EQ(all.mesh.nelem(), 3);
  EXPECT_EQ(all.unused_nodes, 0);
  EXPECT_EQ(all.mesh.node_number, (std::vector<int>{99, 7, 12, 40, 41}));
  expect_square(parse_gmsh(two, "two.msh", std::string("base")), 3);
}

// Every truncation of a valid file is either a mesh or an InputError naming the file.
TEST(BemrunGmshTest, EveryTruncationIsAMeshOrAnInputError) {
  for (const std::string* text : {&kSquare41, &kSquare22}) {
    for (std::size_t n = 0; n < text->size(); ++n) {
      try {
        parse_gmsh(text->substr(0, n), "cut.msh", std::nullopt);
      } catch (const hostlib::InputError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("cut.msh:", 0), 0u) << error.what();
      }
    }
  }
}

struct GmshErrorCase {
  const char* name;
  std::string text;
  const char* physical;  // nullptr: all triangles
  int line;
  const char* fragment;
};

void PrintTo(const GmshErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunGmshErrorTest : public testing::TestWithParam<GmshErrorCase> {};

TEST_P(BemrunGmshErrorTest, NamesTheLineAndTheFault) {
  const GmshErrorCase& c = GetParam();
  try {
    parse_gmsh(c.text, "m.msh", c.physical ? std::optional<std::string>(c.physical) : std::nullopt);
    FAIL() << "accepted";
  } catch (const hostlib::InputError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("m.msh:" + std::to_string(c.line) + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    BemrunGmshErrorTest,
    testing::Values(
        GmshErrorCase{"Binary", replaced(kSquare41, "4.1 0 8", "4.1 1 8"), nullptr, 2,
                      "binary Gmsh file"},
        GmshErrorCase{"Version4", replaced(kSquare41, "4.1 0 8", "4 0 8"), nullptr, 2,
                      "format version 4; bemrun reads 4.1 and 2.2"},
        GmshErrorCase{"Quadrangle",
                      replaced(kSquare22, "4 2 2 3 1 7 40 41", "4 3 2 3 1 7 12 40 41"), nullptr, 22,
                      "element 4 is of Gmsh type 3"},
        GmshErrorCase{"SecondOrderTriangle41", replaced(kSquare41, "2 1 2 2", "2 1 9 2"), nullptr,
                      37, "type 9"},
        GmshErrorCase{"UnknownNode", replaced(kSquare22, "3 2 2 3 1 7 12 40", "3 2 2 3 1 7 12 8"),
                      nullptr, 21, "element 3 names node 8, which has no node record"},
        GmshErrorCase{"DuplicateNodeTag", replaced(kSquare22, "41 0 1 0", "40 0 1 0"), nullptr, 15,
                      "node tag 40 appears twice"},
        GmshErrorCase{"BadCoordinate", replaced(kSquare22, "12 1 0 0", "12 1 0,5 0"), nullptr, 13,
                      "a node coordinate"},
        GmshErrorCase{"RepeatedCorner", replaced(kSquare41, "4 7 40 41", "4 7 40 7"), nullptr, 38,
                      "repeats a node"},
        GmshErrorCase{"CollinearCorners", replaced(kSquare22, "41 0 1 0", "41 2 2 0"), nullptr, 22,
                      "zero area"},
        GmshErrorCase{"UnknownPhysical", kSquare41, "roof", 32,
                      "no physical surface named 'roof'; the file names: base"},
        GmshErrorCase{"PhysicalOfACurve", kSquare22, "edge", 19, "no physical surface named"},
        GmshErrorCase{"Truncated", kSquare22.substr(0, kSquare22.find("4 2 2 3")), nullptr, 22,
                      "the file ends where an element tag belongs"},
        GmshErrorCase{"NoTriangles",
                      replaced(replaced(kSquare22, "3 2 2 3 1 7 12 40", "3 1 2 5 1 7 12"),
                               "4 2 2 3 1 7 40 41",
                               "4 1 2 5 1 7 41"),
                      nullptr, 24, "the mesh has no 3-node triangles"},
        GmshErrorCase{"NotGmsh", "$Nodes\n1\n1 0 0 0\n$EndNodes\n", nullptr, 1,
                      "starts with $MeshFormat"},
        GmshErrorCase{"BlockLongerThanItsHeader", replaced(kSquare41, "2 5 7 99", "2 4 7 99"),
                      nullptr, 20, "outside 0..3"}),
    [](const testing::TestParamInfo<GmshErrorCase>& p) { return std::string(p.param.name); });

}  // namespace
