#include "tools/bemrun-mpi/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bemrun_mpi::parse_arguments;

// LIBRARY names a library whose code is built in; anything else, a path above all, is refused.
struct LibraryCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* library;  // the row found, or nullptr
  const char* refusal;  // in the usage error, or nullptr
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunMpiArgumentsTest : public testing::TestWithParam<LibraryCase> {};

TEST_P(BemrunMpiArgumentsTest, LibraryIsARegistryName) {
  const LibraryCase& c = GetParam();
  try {
    const bemrun_mpi::Arguments a = parse_arguments(c.arguments);
    ASSERT_EQ(c.refusal, nullptr) << "accepted";
    EXPECT_EQ(a.library, c.library ? hostlib::library_named(c.library) : nullptr);
  } catch (const hostlib::UsageError& error) {
    ASSERT_NE(c.refusal, nullptr) << error.what();
    EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines,
    BemrunMpiArgumentsTest,
    testing::Values(
        LibraryCase{"FullSpace", {"bemfull", "m.txt"}, "bemfull", nullptr},
        LibraryCase{"Buried", {"--opcao", "3", "bemdeep", "m.txt"}, "bemdeep", nullptr},
        LibraryCase{"Surface", {"bemsurf", "m.msh"}, "bemsurf", nullptr},
        LibraryCase{"Help", {"--help"}, nullptr, nullptr},
        LibraryCase{"Version", {"--version"}, nullptr, nullptr},
        LibraryCase{"LibraryPath",
                    {"./libbemfull.so", "m.txt"},
                    nullptr,
                    "LIBRARY is bemfull, bemdeep or bemsurf (their code is built into bemrun-mpi); "
                    "got './libbemfull.so'"},
        LibraryCase{"EntryPointName", {"kelvin3d", "m.txt"}, nullptr, "got 'kelvin3d'"},
        LibraryCase{"BemrunsOwnChecksFirst",
                    {"--opcao", "4", "bemfull", "m.txt"},
                    nullptr,
                    "--opcao is 1"}),
    [](const testing::TestParamInfo<LibraryCase>& p) { return std::string(p.param.name); });

}  // namespace
