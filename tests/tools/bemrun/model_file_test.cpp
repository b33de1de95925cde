#include "hostlib/model_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include "hostlib/mesh_input.h"
#include "tests/tools/bemrun/model_text.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

using bemrun_test::element_row;
using bemrun_test::ModelText;
using bemrun_test::node_row;
using hostlib::InputError;
using hostlib::Mesh;
using hostlib::parse_model;

// The error message of parsing `model`, or "" when it parses.
std::string parse_error(const ModelText& model) {
  try {
    parse_model(model.text(), "mesh.txt");
  } catch (const InputError& error) {
    return error.what();
  }
  return "";
}

struct ErrorCase {
  const char* name;
  std::function<void(ModelText&)> edit;
  int line;
  const char* fragment;  // a phrase the message must contain
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunModelFileErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(BemrunModelFileErrorTest, NamesTheLineAndTheFault) {
  ModelText model;
  GetParam().edit(model);
  const std::string message = parse_error(model);
  ASSERT_FALSE(message.empty()) << "the model parsed";
  EXPECT_EQ(message.rfind("mesh.txt:" + std::to_string(GetParam().line) + ": ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().fragment), std::string::npos) << message;
}

const ErrorCase kErrorCases[] = {
    {"NodeCountNotInteger", [](ModelText& m) { m.counts[0] = "4x"; }, 3, "not an integer"},
    {"NodeCountMissing", [](ModelText& m) { m.counts[0] = ""; }, 3, "not an integer"},
    {"ElementCountReal", [](ModelText& m) { m.counts[1] = "4.0"; }, 4, "not an integer"},
    {"ConstraintCountNotInteger", [](ModelText& m) { m.counts[2] = "n/a"; }, 5, "not an integer"},
    {"LoadFaceCountNotInteger", [](ModelText& m) { m.counts[4] = "x"; }, 7, "not an integer"},
    {"BareLabelWithoutCount",
     [](ModelText& m) {
       m.labels[3] = "Direções Carregadas:";
       m.counts[3] = "";
     },
     6, "not an integer"},
    {"NegativeNodeCount", [](ModelText& m) { m.counts[0] = "-4"; }, 3, "negative"},
    {"NoNodes", [](ModelText& m) { m.counts[0] = "0"; }, 3, "no nodes"},
    {"NoElements", [](ModelText& m) { m.counts[1] = "0"; }, 4, "no elements"},
    {"FileEndsBeforeTheCounts", [](ModelText& m) { m.keep_lines = 5; }, 6, "file ends"},
    {"FileEndsInTheNodeRows", [](ModelText& m) { m.keep_lines = 13; }, 14, "file ends"},
    {"FileEndsInTheElementRows", [](ModelText& m) { m.keep_lines = 21; }, 22, "file ends"},
    {"HugeNodeCountOnShortFile", [](ModelText& m) { m.counts[0] = "99999999"; }, 36, "file ends"},
    {"ElementCountLargerThanRows", [](ModelText& m) { m.counts[1] = "5"; }, 24,
     "found an empty line"},
    {"NodeCountSmallerThanRows", [](ModelText& m) { m.counts[0] = "3"; }, 15,
     "is the node count right"},
    {"NodeCountLargerThanRows", [](ModelText& m) { m.counts[0] = "5"; }, 16, "has 0"},
    {"NonNumericCoordinate", [](ModelText& m) { m.nodes[2] = "      30    -1.0  abc  -1.0"; }, 14,
     "y coordinate of node 30 is not a number: 'abc'"},
    {"InfiniteCoordinate", [](ModelText& m) { m.nodes[1] = "      20    inf  -1.0  -1.0"; }, 13,
     "x coordinate of node 20"},
    {"NodeRowMissingField", [](ModelText& m) { m.nodes[1] = "      20    1.0  -1.0"; }, 13,
     "this one has 3"},
    {"NodeRowExtraField", [](ModelText& m) { m.nodes[3] = "      40   -1 -1 1 7"; }, 15,
     "this one has 5"},
    {"NodeNumberNotInteger", [](ModelText& m) { m.nodes[0] = "    10.5   1 1 1"; }, 12,
     "node number is not a positive integer"},
    {"NodeNumberZero", [](ModelText& m) { m.nodes[0] = "       0   1 1 1"; }, 12,
     "node number is not a positive integer"},
    {"DuplicateNodeNumber", [](ModelText& m) { m.nodes[2] = node_row(20, -1, 1, -1); }, 14,
     "node number 20 is repeated (first on line 13)"},
    {"Quadrilateral",
     [](ModelText& m) {
       m.elements[1] = element_row(2, {10, 40, 20, 30});
     },
     21, "element 2 is a quadrilateral"},
    {"FourNodesWithFirstRepeated",
     [](ModelText& m) {
       m.elements[2] = element_row(3, {10, 30, 40, 10});
     },
     22, "element 3 has 4 nodes, but the fourth does not repeat the third"},
    {"FiveNodes",
     [](ModelText& m) {
       m.elements[3] = element_row(4, {20, 40, 30, 30, 30});
     },
     23, "element 4 has 5 nodes"},
    {"TwoNodes",
     [](ModelText& m) {
       m.elements[0] = element_row(1, {10, 20});
     },
     20, "element 1 has 2 nodes"},
    {"MissingColumns", [](ModelText& m) { m.elements[0] = "      1      10      20      30"; }, 20,
     "element 1 has 0 nodes"},
    {"UnknownNode",
     [](ModelText& m) {
       m.elements[2] = element_row(3, {10, 30, 99});
     },
     22, "element 3 names node 99, which has no node row"},
    {"NodeNamedByPositionNotNumber",
     [](ModelText& m) {
       m.elements[0] = element_row(1, {1, 2, 3});
     },
     20, "names node 1"},
    {"NodeFieldNotInteger",
     [](ModelText& m) {
       m.elements[1] = element_row(2, {10, 40, 20}) + "x";
     },
     21, "node field '20x' is not an integer"},
    {"ElementNumberNotInteger",
     [](ModelText& m) {
       m.elements[3] = "     a4" + element_row(4, {20, 40, 30}).substr(7);
     },
     23, "starts with the element number"},
    {"RepeatedCorner",
     [](ModelText& m) {
       m.elements[3] = element_row(4, {20, 40, 20});
     },
     23, "repeats a node"},
    {"CollinearCorners", [](ModelText& m) { m.nodes[3] = node_row(40, 1, -3, -3); }, 21,
     "element 2 has zero area"},
    {"ElementCountOneBelowTheRows", [](ModelText& m) { m.counts[1] = "3"; }, 23,
     "expected the empty line that follows the 3 element rows announced on line 4"},
    {"NodeInNoElement",
     [](ModelText& m) {
       m.nodes.insert(m.nodes.begin() + 2, node_row(25, 5, 5, 5));
       m.recount();
     },
     14, "node 25 belongs to no element"},
};

INSTANTIATE_TEST_SUITE_P(Faults,
                         BemrunModelFileErrorTest,
                         testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& p) {
                           return std::string(p.param.name);
                         });

void expect_tetrahedron(const Mesh& mesh) {
  ASSERT_EQ(mesh.npt(), 4);
  ASSERT_EQ(mesh.nelem(), 4);
  EXPECT_EQ(mesh.node_number, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(mesh.node_line, (std::vector<int>{12, 13, 14, 15}));
  EXPECT_EQ(mesh.element_line, (std::vector<int>{20, 21, 22, 23}));
  // Column-major: all x, then all y, then all z.
  EXPECT_EQ(mesh.coord, (std::vector<double>{1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1, 1}));
  // Node numbers 10, 20, 30, 40 become points 1..4; column-major: all first nodes, ...
  EXPECT_EQ(mesh.inc, (std::vector<int>{1, 1, 1, 2, 2, 4, 3, 4, 3, 2, 4, 3}));
  EXPECT_EQ(mesh.node(4, 2), 4);
  EXPECT_EQ(mesh.x(3, 2), 1.0);
}

TEST(BemrunModelFileTest, UnixUtf8FileParses) {
  expect_tetrahedron(parse_model(ModelText().text(), "m"));
}

TEST(BemrunModelFileTest, CrLfWindows1252FileParses) {
  ModelText model;
  model.eol = "\r\n";
  model.windows1252 = true;
  const std::string text = model.text();
  ASSERT_NE(text.find("N\xFAmero de N\xF3s"), std::string::npos);  // the fixture is recoded
  expect_tetrahedron(parse_model(text, "m"));
}

TEST(BemrunModelFileTest, TrianglesWithTheLastNodeRepeatedAreAccepted) {
  ModelText model;
  model.elements = {element_row(1, {10, 20, 30, 30}), element_row(2, {10, 40, 20, 20}),
                    element_row(3, {10, 30, 40}), element_row(4, {20, 40, 30, 30})};
  expect_tetrahedron(parse_model(model.text(), "m"));
}

TEST(BemrunModelFileTest, NodesMayBeNumberedInAnyOrder) {
  ModelText model;
  std::swap(model.nodes[0], model.nodes[3]);  // 40, 20, 30, 10
  const Mesh mesh = parse_model(model.text(), "m");
  EXPECT_EQ(mesh.node_number, (std::vector<int>{40, 20, 30, 10}));
  EXPECT_EQ(mesh.inc, (std::vector<int>{4, 4, 4, 2, 2, 1, 3, 1, 3, 2, 1, 3}));
  EXPECT_EQ(mesh.x(1, 1), -1.0);
}

TEST(BemrunModelFileTest, LenientFieldsParse) {
  ModelText model;
  model.counts = {"   4   ", "+4", "0", "0", "0"};
  model.nodes[0] = "10\t1,0 1.0e0 +1";  // tab, comma decimal separator, exponent, sign
  model.trailer = {"", "rows after the elements are not read", "x y z", "1 2 3 4 5"};
  expect_tetrahedron(parse_model(model.text(), "m"));
}

TEST(BemrunModelFileTest, CountsAreReadFromThe21stCharacterNotByte) {
  // In UTF-8 "Número de Nós" is 15 bytes but 13 characters; with a label in plain ASCII of the
  // same 21 characters the count starts at the same character.
  ModelText model;
  model.labels[0] = "Number of nodes    : ";
  expect_tetrahedron(parse_model(model.text(), "m"));
  model.labels[0] = "Número de Nós      :";  // 20 characters: the count starts at the 21st
  model.counts[0] = "4";
  expect_tetrahedron(parse_model(model.text(), "m"));
}

struct OffsetCase {
  const char* name;
  std::string line;
  std::size_t index;
  std::size_t offset;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunCharacterOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(BemrunCharacterOffsetTest, CountsCharacters) {
  EXPECT_EQ(hostlib::character_offset(GetParam().line, GetParam().index), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Lines,
                         BemrunCharacterOffsetTest,
                         testing::Values(OffsetCase{"Ascii", "abcdef", 3, 3},
                                         OffsetCase{"Utf8TwoByte", "Nós: 5", 4, 5},
                                         OffsetCase{"Utf8ThreeByte",
                                                    "\xE2\x82\xAC"
                                                    "ab",
                                                    1, 3},
                                         OffsetCase{"Windows1252", "N\xF3s: 5", 4, 4},
                                         OffsetCase{"Windows1252LikeUtf8LeadIsBytes",
                                                    "\xF3\xA0"
                                                    "ab",
                                                    1, 1},
                                         OffsetCase{"OverlongUtf8IsBytes",
                                                    "\xC0\xAF"
                                                    "ab",
                                                    1, 1},
                                         OffsetCase{"ShortLine", "N\xC3\xB3", 20, 3},
                                         OffsetCase{"Empty", "", 20, 0}),
                         [](const testing::TestParamInfo<OffsetCase>& p) {
                           return std::string(p.param.name);
                         });

// A file that ends right after its element rows, with or without a final line end. Cut inside
// the last row's last number, with no line end after it, the text gives that element another
// node ("30" read as "3"); next to the other element rows, in the same columns, the cut row is
// shorter (or has fewer fields), and the file is refused naming its line.
struct LastRowCase {
  const char* name;
  const char* eol;
  bool final_line_end;
  std::size_t cut;  // characters removed from the end of the text
  bool degenerate;  // every element written with 4 nodes, the last repeated
  bool refused;
};

void PrintTo(const LastRowCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunLastElementRowTest : public testing::TestWithParam<LastRowCase> {};

TEST_P(BemrunLastElementRowTest, IsRefusedOnlyWhenItLooksCut) {
  const LastRowCase& c = GetParam();
  ModelText model;
  model.trailer.clear();
  model.eol = c.eol;
  if (c.degenerate) {
    model.elements = {element_row(1, {10, 20, 30, 30}), element_row(2, {10, 40, 20, 20}),
                      element_row(3, {10, 30, 40, 40}), element_row(4, {20, 40, 30, 30})};
  }
  std::string text = model.text();
  if (!c.final_line_end) text.resize(text.size() - std::strlen(c.eol));
  text.resize(text.size() - c.cut);
  if (!c.refused) {
    expect_tetrahedron(parse_model(text, "m"));
    return;
  }
  try {
    parse_model(text, "mesh.txt");
    FAIL() << "the cut file parsed";
  } catch (const InputError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("mesh.txt:23: the last element row", 0), 0u) << message;
    EXPECT_NE(message.find("looks cut"), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files,
    BemrunLastElementRowTest,
    testing::Values(LastRowCase{"WholeWithFinalLineEnd", "\n", true, 0, false, false},
                    LastRowCase{"WholeWithoutFinalLineEnd", "\n", false, 0, false, false},
                    LastRowCase{"WholeCrLfWithoutFinalLineEnd", "\r\n", false, 0, false, false},
                    LastRowCase{"WholeDegenerateWithoutFinalLineEnd", "\n", false, 0, true, false},
                    LastRowCase{"CutInsideTheLastNumber", "\n", false, 1, false, true},
                    LastRowCase{"CrLfCutInsideTheLastNumber", "\r\n", false, 1, false, true},
                    LastRowCase{"DegenerateCutInsideTheLastNumber", "\n", false, 1, true, true},
                    LastRowCase{"DegenerateCutBeforeTheLastNumber", "\n", false, 2, true, true}),
    [](const testing::TestParamInfo<LastRowCase>& p) { return std::string(p.param.name); });

TEST(BemrunModelFileTest, TrailerWithoutFinalLineEndIsNotARow) {
  ModelText model;
  std::string text = model.text();
  text.pop_back();
  expect_tetrahedron(parse_model(text, "m"));
}

// The example sphere cut inside its last number: element 320 would have been read with nodes
// 161, 162, 16 instead of 160.
TEST(BemrunModelFileTest, ExampleSphereCutInsideItsLastNumberIsRefused) {
  const std::string whole =
      bemrun_test::read_bytes(std::string(EXAMPLES_FOLDER) + "/sphere-162.txt");
  const std::size_t row = whole.find("    320           1");
  ASSERT_NE(row, std::string::npos);
  const std::size_t end = whole.find("\r\n", row);
  ASSERT_EQ(whole.substr(end - 3, 3), "160");
  bemrun_test::TemporaryFolder folder;
  const std::filesystem::path path = folder / "sphere.txt";
  bemrun_test::write_bytes(path, whole.substr(0, end));
  EXPECT_EQ(hostlib::read_model_file(path.string()).nelem(), 320);
  bemrun_test::write_bytes(path, whole.substr(0, end - 1));
  try {
    hostlib::read_model_file(path.string());
    FAIL() << "the cut file was read";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(path.string() + ":497: the last element row", 0), 0u)
        << error.what();
  }
}

#ifdef __linux__
// Reads the file with the address space limited to 2 GiB; exits 3 after printing the
// InputError, 0 when the file was read.
// With `through_load_mesh`, through the reader of bemrun and Python for either format.
[[noreturn]] void read_with_limited_memory(const std::filesystem::path& path,
                                           bool through_load_mesh = false) {
  const rlim_t bytes = rlim_t{2} << 30;
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
  try {
    if (through_load_mesh) {
      hostlib::load_mesh(path.string(), std::nullopt, "--physical");
    } else {
      hostlib::read_model_file(path.string());
    }
  } catch (const InputError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::exit(3);
  }
  std::exit(0);
}

// A file larger than the address space left is an error naming it, not an abort.
TEST(BemrunModelFileTest, FileLargerThanTheMemoryLeftIsAnInputError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory cannot be had under an address-space "
                  "limit";
#endif
  bemrun_test::TemporaryFolder folder;
  const std::filesystem::path path = folder / "huge.txt";
  bemrun_test::write_bytes(path, "");
  std::filesystem::resize_file(path, std::uintmax_t{3} << 30);  // sparse: no disk used
  EXPECT_EXIT(read_with_limited_memory(path), testing::ExitedWithCode(3),
              "huge.txt: not enough memory to read the model data file");
  EXPECT_EXIT(read_with_limited_memory(path, true), testing::ExitedWithCode(3),
              "huge.txt: not enough memory to read the mesh file \\(3221225472 bytes\\)");
}
#endif

TEST(BemrunModelFileTest, MissingFileIsAnInputErrorNamingIt) {
  try {
    hostlib::read_model_file("/nonexistent/mesh.txt");
    FAIL() << "no error";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/mesh.txt: cannot open"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
