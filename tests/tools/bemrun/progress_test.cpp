#include "hostlib/progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostlib/gmsh.h"
#include "hostlib/library_loader.h"

namespace {

using hostlib::ProgressRecord;

struct RecordCase {
  const char* line;
  bool valid;
  const char* phase;
  long long done, total;
};

TEST(BemrunProgressTest, ParsesRecordsAndRefusesTheRest) {
  const RecordCase cases[] = {
      {"assembly 3 10", true, "assembly", 3, 10},
      {"inversion-1 0 1", true, "inversion-1", 0, 1},
      {"assembly 11 10", false, "", 0, 0},
      {"assembly -1 10", false, "", 0, 0},
      {"assembly 3", false, "", 0, 0},
      {"assembly 3 10 x", false, "", 0, 0},
      {"", false, "", 0, 0},
  };
  for (const RecordCase& c : cases) {
    ProgressRecord r;
    ASSERT_EQ(hostlib::parse_progress_record(c.line, r), c.valid) << c.line;
    if (!c.valid) continue;
    EXPECT_EQ(r.phase, c.phase);
    EXPECT_EQ(r.done, c.done);
    EXPECT_EQ(r.total, c.total);
  }
}

TEST(BemrunProgressTest, AssemblyLineShowsTheBarAndTheTimeLeft) {
  // A quarter done in 30 s: 90 s left at that rate.
  const std::string quarter = hostlib::progress_line({"assembly", 25, 100}, 30.0);
  EXPECT_EQ(quarter.rfind("[#######.......................]  25%  assembly 25/100", 0), 0u)
      << quarter;
  EXPECT_NE(quarter.find("1m30s left"), std::string::npos) << quarter;
  EXPECT_NE(hostlib::progress_line({"assembly", 0, 100}, 1.0).find("? left"), std::string::npos);
  EXPECT_EQ(hostlib::progress_line({"inversion-2", 0, 1}, 75.0), "inversion 2 of 2 (1m15s)");
}

// The library writes the records to the descriptor named in the environment, and nothing when
// the variable is unset.
std::vector<std::string> records_of_a_call(bool named) {
  const hostlib::GmshMesh g = hostlib::read_gmsh_file(
      std::string(TEST_DATA_FOLDER) + "/footing-square-41.msh", std::nullopt);
  const hostlib::Library library(BEMSURF_LIBRARY);
  const hostlib::EntryPoint entry = hostlib::find_entry_point(library);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  if (named) {
    ::setenv("VELDRA_PROGRESS_FD", std::to_string(fds[1]).c_str(), 1);
  } else {
    ::unsetenv("VELDRA_PROGRESS_FD");
  }
  const int opcao = 1, npint = 0, npt = g.mesh.npt(), nelem = g.mesh.nelem();
  double fator = 0, emod = 1, pois = 0.25;
  const std::vector<int> tipo(static_cast<std::size_t>(npt), 0);
  std::vector<double> rigidez(9 * static_cast<std::size_t>(npt) * npt);
  entry.function(&opcao, &npt, &npint, &nelem, &fator, &emod, &pois, g.mesh.coord.data(),
                 tipo.data(), g.mesh.inc.data(), rigidez.data());
  ::unsetenv("VELDRA_PROGRESS_FD");
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(fds[0]);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

TEST(BemrunProgressTest, LibraryReportsEveryPhaseThroughTheNamedPipeOnly) {
  EXPECT_TRUE(records_of_a_call(false).empty());
  const std::vector<std::string> lines = records_of_a_call(true);
  ASSERT_FALSE(lines.empty());
  const std::string npt = "30";  // the footing's points
  EXPECT_EQ(lines.front(), "assembly 0 " + npt);
  std::vector<std::string> phases;
  long long last_done = -1;
  for (const std::string& line : lines) {
    ProgressRecord r;
    ASSERT_TRUE(hostlib::parse_progress_record(line, r)) << line;
    if (r.phase == "assembly") {
      EXPECT_GT(r.done, last_done) << line;  // counts only go up
      last_done = r.done;
    } else {
      phases.push_back(line);
    }
  }
  EXPECT_EQ(last_done, 30);
  EXPECT_EQ(phases, (std::vector<std::string>{"inversion-1 0 1", "product-1 0 1", "inversion-2 0 1",
                                              "done 1 1"}));
}

}  // namespace
