#include "hostlib/options.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hostlib::Options;
using hostlib::parse_options;
using Arguments = std::vector<std::string>;

TEST(BemrunOptionsTest, DefaultsAreTheAccurateRoute) {
  const Options o = parse_options({"bemfull", "examples/sphere-162.txt"});
  EXPECT_EQ(o.library, "bemfull");
  EXPECT_EQ(o.model, "examples/sphere-162.txt");
  EXPECT_EQ(o.opcao, 3);
  EXPECT_FALSE(o.fator.has_value());
  EXPECT_EQ(o.emod, 1.0);
  EXPECT_EQ(o.pois, 0.25);
  EXPECT_FALSE(o.check);
  EXPECT_EQ(o.output_path(), "sphere-162.npy");  // the base name, in the current folder
}

// The fator a library is called with: --fator when given, else under opcao 2 the library's
// measured default (README, "Choosing opcao and fator"), and 0 under opcao 1 and 3.
struct FatorCase {
  const char* name;
  const char* library;
  Arguments options;
  double fator;
};

void PrintTo(const FatorCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunFatorTest : public testing::TestWithParam<FatorCase> {};

TEST_P(BemrunFatorTest, IsGivenOrTheLibrarysDefault) {
  const FatorCase& c = GetParam();
  Arguments arguments = c.options;
  arguments.insert(arguments.end(), {c.library, "m.txt"});
  const hostlib::LibraryInfo* library = hostlib::library_named(c.library);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(parse_options(arguments).fator_value(*library), c.fator);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries,
    BemrunFatorTest,
    testing::Values(
        FatorCase{"FullSpaceOpcao2", "bemfull", {"--opcao", "2"}, 0.5},
        FatorCase{"BuriedOpcao2", "bemdeep", {"--opcao", "2"}, 0.5},
        FatorCase{"SurfaceOpcao2", "bemsurf", {"--opcao=2"}, 0.05},
        FatorCase{"SurfaceOpcao2Given", "bemsurf", {"--opcao", "2", "--fator", "0.3"}, 0.3},
        FatorCase{"FullSpaceOpcao2Given", "bemfull", {"--opcao=2", "--fator=0.25"}, 0.25},
        FatorCase{"SurfaceDefaultOpcao", "bemsurf", {}, 0.0},
        FatorCase{"SurfaceOpcao1", "bemsurf", {"--opcao", "1"}, 0.0},
        FatorCase{"SurfaceOpcao3", "bemsurf", {"--opcao", "3"}, 0.0},
        FatorCase{"FullSpaceOpcao3", "bemfull", {"--opcao", "3"}, 0.0},
        FatorCase{"GivenUnderOpcao1", "bemdeep", {"--opcao", "1", "--fator", "0.7"}, 0.7}),
    [](const testing::TestParamInfo<FatorCase>& p) { return std::string(p.param.name); });

// The help's fator line states the defaults that the libraries are called with: after
// "under 2:", groups "VALUE for NAME, NAME" separated by "; ".
TEST(BemrunOptionsTest, HelpStatesEveryLibrarysDefaultFator) {
  const std::string help = hostlib::usage_text();
  const std::size_t start = help.find("under 2:");
  ASSERT_NE(start, std::string::npos) << help;
  std::istringstream words(help.substr(start + 8, help.find(')', start) - start - 8));
  std::map<std::string, double> stated;
  double value = 0.0;
  for (std::string word; words >> word;) {
    if (word == "for") continue;
    if (word.back() == ';' || word.back() == ',') word.pop_back();
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      value = std::stod(word);
    } else {
      EXPECT_TRUE(stated.emplace(word, value).second) << word << " stated twice\n" << help;
    }
  }
  const Options o = parse_options({"--opcao", "2", "bemfull", "m.txt"});
  EXPECT_EQ(stated.size(), hostlib::kLibraryCount) << help;
  for (const hostlib::LibraryInfo& library : hostlib::kLibraries) {
    const auto found = stated.find(std::string(library.name));
    ASSERT_NE(found, stated.end()) << library.name << "\n" << help;
    EXPECT_EQ(found->second, o.fator_value(library)) << library.name << "\n" << help;
  }
}

TEST(BemrunOptionsTest, EveryOptionInBothSpellings) {
  for (const Arguments& args :
       {Arguments{"-o", "out/k.npy", "--opcao", "2", "--fator", "0.1", "--emod", "2.5e3", "--pois",
                  "-0.2", "--check", "./libx.so", "/data/mesh.model.txt"},
        Arguments{"./libx.so", "--check", "-o", "out/k.npy", "--opcao=2", "--fator=0.1",
                  "--emod=2.5e3", "--pois=-0.2", "/data/mesh.model.txt"}}) {
    const Options o = parse_options(args);
    EXPECT_EQ(o.library, "./libx.so");
    EXPECT_EQ(o.model, "/data/mesh.model.txt");
    EXPECT_EQ(o.output_path(), "out/k.npy");
    EXPECT_EQ(o.opcao, 2);
    EXPECT_EQ(o.fator, 0.1);
    EXPECT_EQ(o.emod, 2500.0);
    EXPECT_EQ(o.pois, -0.2);
    EXPECT_TRUE(o.check);
  }
}

TEST(BemrunOptionsTest, DefaultOutputDropsOnlyTheLastExtension) {
  EXPECT_EQ(parse_options({"bemfull", "/data/mesh.model.txt"}).output_path(), "mesh.model.npy");
  EXPECT_EQ(parse_options({"bemfull", "mesh"}).output_path(), "mesh.npy");
}

TEST(BemrunOptionsTest, NewOptionsAndOpcao3) {
  const Options o = parse_options({"--opcao", "3", "--fator", "0.2", "--force", "-q", "--json",
                                   "r.json", "--vtk=m.vtu", "--physical", "base", "--rigid-body",
                                   "0.5,-1,2e-1", "bemsurf", "m.msh"});
  EXPECT_EQ(o.opcao, 3);
  EXPECT_EQ(o.fator, 0.2);
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.json, "r.json");
  EXPECT_EQ(o.vtk, "m.vtu");
  EXPECT_EQ(o.physical, "base");
  ASSERT_TRUE(o.about.has_value());
  EXPECT_EQ(*o.about, (std::array<double, 3>{0.5, -1.0, 0.2}));
  EXPECT_EQ(o.output_path(), "m.npy");
  EXPECT_FALSE(parse_options({"--opcao", "3", "bemsurf", "m.msh"}).fator.has_value());
  EXPECT_FALSE(parse_options({"bemsurf", "m.msh"}).force);
}

TEST(BemrunOptionsTest, HelpNeedsNoOperands) {
  EXPECT_TRUE(parse_options({"--version"}).version);
  EXPECT_TRUE(parse_options({"--help"}).help);
  EXPECT_TRUE(parse_options({"-h", "x"}).help);
}

TEST(BemrunOptionsTest, DoubleDashEndsTheOptions) {
  const Options o = parse_options({"--", "-lib.so", "-m.txt"});
  EXPECT_EQ(o.library, "-lib.so");
  EXPECT_EQ(o.model, "-m.txt");
}

struct UsageCase {
  const char* name;
  Arguments arguments;
  const char* fragment;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunOptionsUsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(BemrunOptionsUsageErrorTest, IsRefusedWithAReason) {
  try {
    parse_options(GetParam().arguments);
    FAIL() << "accepted";
  } catch (const hostlib::UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().fragment), std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines,
    BemrunOptionsUsageErrorTest,
    testing::Values(
        UsageCase{"NoOperands", {}, "got 0 operands"},
        UsageCase{"OneOperand", {"bemfull"}, "got 1 operand"},
        UsageCase{"ThreeOperands", {"bemfull", "a.txt", "b.txt"}, "got 3 operands"},
        UsageCase{"UnknownOption", {"--opcoes", "1", "bemfull", "m.txt"}, "unknown option"},
        UsageCase{"OpcaoFour", {"--opcao", "4", "bemfull", "m.txt"}, "--opcao is 1"},
        UsageCase{"OpcaoZero", {"--opcao", "0", "bemfull", "m.txt"}, "got '0'"},
        UsageCase{"RigidBodyTwoNumbers",
                  {"--rigid-body", "1,2", "bemfull", "m.txt"},
                  "--rigid-body needs three numbers"},
        UsageCase{"RigidBodyFourNumbers",
                  {"--rigid-body=1,2,3,4", "bemfull", "m.txt"},
                  "--rigid-body needs a number; got '3,4'"},
        UsageCase{"JsonOverTheNpy",
                  {"-o", "k.npy", "--json", "k.npy", "bemfull", "m.txt"},
                  "must be different files"},
        UsageCase{"ForceWithValue", {"--force=yes", "bemfull", "m.txt"}, "takes no value"},
        UsageCase{"OpcaoNotNumber", {"--opcao=one", "bemfull", "m.txt"}, "--opcao is 1"},
        UsageCase{"MissingValueAtEnd", {"bemfull", "m.txt", "--emod"}, "--emod needs a value"},
        UsageCase{"EmodNotNumber", {"--emod", "1e", "bemfull", "m.txt"}, "--emod needs a number"},
        UsageCase{"EmodInfinite", {"--emod", "inf", "bemfull", "m.txt"}, "needs a number"},
        UsageCase{"EmodZero", {"--emod", "0", "bemfull", "m.txt"}, "--emod"},
        UsageCase{"PoisAboveOneHalf", {"--pois", "0.51", "bemfull", "m.txt"}, "--pois"},
        UsageCase{"PoisMinusOne", {"--pois", "-1", "bemfull", "m.txt"}, "--pois"},
        UsageCase{"FatorZeroUnderOpcao2",
                  {"--opcao", "2", "--fator", "0", "bemfull", "m.txt"},
                  "--fator must be above 0"},
        UsageCase{"FatorWithComma", {"--fator", "0,5", "bemfull", "m.txt"}, "needs a number"},
        UsageCase{"EmptyOutput", {"-o", "", "bemfull", "m.txt"}, "-o needs a file name"},
        UsageCase{"CheckWithValue", {"--check=yes", "bemfull", "m.txt"}, "takes no value"}),
    [](const testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

}  // namespace
