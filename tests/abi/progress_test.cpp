// The progress records of a library call as a host receives them: the export, called with
// VELDRA_PROGRESS_FD naming a file, writes every phase counted from 0 up to its total, the
// inversions and products in steps as their work is done, and after each phase record the
// whole call's position, which only goes up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "call.h"
#include "disk.h"

namespace bem::test {
namespace {

struct Record {
  std::string phase;
  long long done = 0, total = 0;
};

// The records of one call of `symbol` on m, written to a file (a pipe would fill up).
std::vector<Record> records_of(const char* path, const char* symbol, const Mesh& m) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  ::setenv("VELDRA_PROGRESS_FD", std::to_string(fileno(file)).c_str(), 1);
  const std::vector<double> rigidez = call_entry(path, symbol, m);
  ::unsetenv("VELDRA_PROGRESS_FD");
  EXPECT_FALSE(rigidez.empty());
  std::rewind(file);
  std::vector<Record> records;
  char phase[64];
  long long done, total;
  while (std::fscanf(file, "%63s %lld %lld", phase, &done, &total) == 3) {
    records.push_back({phase, done, total});
  }
  std::fclose(file);
  return records;
}

struct LibraryCase {
  const char* name;
  const char* path;
  const char* symbol;
  bool sphere;  // a closed sphere, else a disc on the free surface
  std::vector<std::string> phases;
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgressRecords : public testing::TestWithParam<LibraryCase> {};

TEST_P(ProgressRecords, EveryPhaseCountsItsWorkAndTheWholeCallOnlyGoesUp) {
  const LibraryCase& c = GetParam();
  const Mesh m = c.sphere ? icosphere(3) : disk(14);  // 642 and 631 points
  const std::vector<Record> records = records_of(c.path, c.symbol, m);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.back().phase, "done");

  std::vector<std::string> phases;
  std::map<std::string, int> inside;  // records with 0 < done < total, by phase
  std::map<std::string, int> count;
  Record last, call{"call", -1, 0};
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    const Record& r = records[i];
    const std::string where = "record " + std::to_string(i) + " (" + r.phase + ")";
    ASSERT_LE(r.done, r.total) << where;
    if (r.phase == "call") {
      // The whole call after each phase record: up only, one total.
      ASSERT_FALSE(last.phase.empty()) << where;
      EXPECT_GE(r.done, call.done) << where;
      EXPECT_TRUE(call.total == 0 || r.total == call.total) << where;
      if (last.done > 0 && last.done < last.total) {
        EXPECT_LT(r.done, r.total) << where << ": the call ended inside a phase";
      }
      call = r;
      continue;
    }
    ASSERT_EQ(records[i + 1].phase, "call") << where;
    if (r.phase != last.phase) {
      if (!last.phase.empty()) {
        EXPECT_EQ(last.done, last.total) << "the end of " << last.phase;
      }
      phases.push_back(r.phase);
      EXPECT_EQ(r.done, 0) << where;
    } else {
      EXPECT_GT(r.done, last.done) << where;
    }
    if (r.done > 0 && r.done < r.total) ++inside[r.phase];
    ++count[r.phase];
    last = r;
  }
  EXPECT_EQ(last.done, last.total) << "the end of " << last.phase;
  EXPECT_GT(call.total, 0);
  EXPECT_EQ(call.done, call.total);
  EXPECT_EQ(phases, c.phases);
  for (const std::string& phase : c.phases) {
    // The dense phases in steps of their work, not only their start and end; a few hundred
    // records a phase at most.
    EXPECT_GE(inside[phase], 3) << phase;
    EXPECT_LE(count[phase], 210) << phase;
  }
}

const std::vector<std::string> kWithH = {"assembly", "inversion-1", "product-1", "inversion-2",
                                         "product-2"};
const std::vector<std::string> kWithoutH = {"assembly", "inversion-1", "product-1", "inversion-2"};

INSTANTIATE_TEST_SUITE_P(
    Libraries,
    ProgressRecords,
    testing::Values(LibraryCase{"bemfull", BEMFULL_PATH, "kelvin3d", true, kWithH},
                    LibraryCase{"bemsurf", BEMSURF_PATH, "boussinesq_cerruti3d", false, kWithoutH},
                    LibraryCase{"bemdeep", BEMDEEP_PATH, "mindlin3d", false, kWithH}),
    [](const testing::TestParamInfo<LibraryCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace bem::test
