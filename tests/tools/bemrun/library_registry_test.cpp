#include "hostlib/library_registry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "hostlib/library_loader.h"

namespace {

using hostlib::LibraryInfo;

// Every name a host looks a library up by, and the row it must find.
struct LookupCase {
  const char* name;
  const char* library;  // nullptr: no row
  bool by_library_name;
  bool by_entry;
  bool by_any_name;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunLibraryRegistryLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(BemrunLibraryRegistryLookupTest, FindsTheRowOrNone) {
  const LookupCase& c = GetParam();
  const LibraryInfo* expected = c.library ? hostlib::library_named(c.library) : nullptr;
  if (c.library) {
    ASSERT_NE(expected, nullptr);
  }
  EXPECT_EQ(hostlib::library_named(c.name), c.by_library_name ? expected : nullptr);
  EXPECT_EQ(hostlib::library_with_entry(c.name), c.by_entry ? expected : nullptr);
  EXPECT_EQ(hostlib::library_of_solution(c.name), c.by_any_name ? expected : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Names,
    BemrunLibraryRegistryLookupTest,
    testing::Values(LookupCase{"bemfull", "bemfull", true, false, true},
                    LookupCase{"kelvin3d", "bemfull", false, true, true},
                    LookupCase{"kelvin", "bemfull", false, false, true},
                    LookupCase{"bemdeep", "bemdeep", true, false, true},
                    LookupCase{"mindlin3d", "bemdeep", false, true, true},
                    LookupCase{"mindlin", "bemdeep", false, false, true},
                    LookupCase{"bemsurf", "bemsurf", true, false, true},
                    LookupCase{"boussinesq_cerruti3d", "bemsurf", false, true, true},
                    LookupCase{"boussinesq_cerruti", "bemsurf", false, false, true},
                    LookupCase{"BEMFULL", nullptr, false, false, false},
                    LookupCase{"libbemfull.so", nullptr, false, false, false},
                    LookupCase{"", nullptr, false, false, false}),
    [](const testing::TestParamInfo<LookupCase>& p) {
      std::string name = p.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name.empty() ? std::string("empty") : name;
    });

// Every row's traits are reached by its name, and the traits type leads back to the row: the
// table and the type list cannot fall out of step.
TEST(BemrunLibraryRegistryTest, EveryRowVisitsItsOwnTraits) {
  std::set<std::string> names, entries, solutions;
  for (const LibraryInfo& library : hostlib::kLibraries) {
    int visits = 0;
    hostlib::visit_traits(library, [&]<class Traits>(std::type_identity<Traits>) {
      ++visits;
      EXPECT_EQ(library.entry, Traits::routine);
      EXPECT_EQ(library.mesh_lies, Traits::mesh_lies);
      EXPECT_EQ(&hostlib::library_of<Traits>(), &library);
    });
    EXPECT_EQ(visits, 1) << library.name;
    EXPECT_GT(library.default_fator, 0.0) << library.name;
    names.emplace(library.name);
    entries.emplace(library.entry);
    solutions.emplace(library.solution);
  }
  // No two rows share a name of any kind.
  EXPECT_EQ(names.size(), hostlib::kLibraryCount);
  EXPECT_EQ(entries.size(), hostlib::kLibraryCount);
  EXPECT_EQ(solutions.size(), hostlib::kLibraryCount);
}

TEST(BemrunLibraryRegistryTest, TextsForMessagesAndHelp) {
  EXPECT_EQ(hostlib::library_names(), "bemfull, bemdeep or bemsurf");
  EXPECT_EQ(hostlib::library_names(", "), "bemfull, bemdeep, bemsurf");
  EXPECT_EQ(hostlib::default_fator_text(), "0.5 for bemfull, bemdeep; 0.05 for bemsurf");
}

// The built library of every row exports the row's entry point and nothing else of the
// registry's (found by name beside the build tree, as bemrun finds it).
TEST(BemrunLibraryRegistryTest, EveryBuiltLibraryExportsItsRowsEntryPoint) {
  const std::filesystem::path bemrun_folder =
      std::filesystem::path(BEMRUN_EXECUTABLE).parent_path();
  for (const LibraryInfo& library : hostlib::kLibraries) {
    const hostlib::Library loaded(
        hostlib::resolve_library(library.name, std::nullopt, bemrun_folder));
    const hostlib::EntryPoint entry = hostlib::find_entry_point(loaded);
    EXPECT_EQ(entry.name, library.entry);
    EXPECT_EQ(entry.library, &library);
  }
}

}  // namespace
