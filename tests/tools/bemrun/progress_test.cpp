#include "hostlib/progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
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

// Records taken by the tracker at the times of a fake clock (seconds), and the line it draws
// after the last.
struct TrackedCase {
  const char* name;
  std::vector<std::pair<ProgressRecord, double>> records;
  const char* line;
};

void PrintTo(const TrackedCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunProgressTrackerTest : public testing::TestWithParam<TrackedCase> {};

TEST_P(BemrunProgressTrackerTest, DrawsTheWholeCallAndTheTimeLeftFromTheModel) {
  hostlib::ProgressTracker tracker;
  for (const auto& [record, now] : GetParam().records) tracker.take(record, now);
  EXPECT_EQ(tracker.line(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    BemrunProgressTrackerTest,
    testing::Values(
        // The call began at t = 100; 50 of 1000 units of the model in 10 s: 190 s left.
        TrackedCase{"assembly",
                    {{{"assembly", 0, 100}, 100.0},
                     {{"call", 0, 1000}, 100.0},
                     {{"assembly", 25, 100}, 110.0},
                     {{"call", 50, 1000}, 110.0}},
                    "[#.............................]   5%  assembly 25/100 source points, 3m10s "
                    "left"},
        // The assembly is done, but by the model only a fifth of the call: the time left is
        // the model's work left, at the assembly's rate until the dense phases have done 2 %
        // of the call, then at theirs (5 s for 50 units here).
        TrackedCase{"the dense phases begin",
                    {{{"assembly", 0, 100}, 0.0},
                     {{"call", 0, 1000}, 0.0},
                     {{"assembly", 100, 100}, 20.0},
                     {{"call", 200, 1000}, 20.0},
                     {{"inversion-1", 0, 5000}, 25.0},
                     {{"call", 200, 1000}, 25.0},
                     {{"inversion-1", 500, 5000}, 26.0},
                     {{"call", 210, 1000}, 26.0}},
                    "[######........................]  21%  inversion 1 of 2 10%, 1m38s left"},
        TrackedCase{"at the dense phases' rate",
                    {{{"assembly", 0, 100}, 0.0},
                     {{"call", 0, 1000}, 0.0},
                     {{"assembly", 100, 100}, 20.0},
                     {{"call", 200, 1000}, 20.0},
                     {{"inversion-2", 0, 5000}, 25.0},
                     {{"call", 200, 1000}, 25.0},
                     {{"inversion-2", 1250, 5000}, 30.0},
                     {{"call", 250, 1000}, 30.0}},
                    "[#######.......................]  25%  inversion 2 of 2 25%, 1m15s left"},
        // The phase's record comes before the call's: the line keeps the call's last figure.
        TrackedCase{"a phase record before its call record",
                    {{{"assembly", 0, 10}, 0.0},
                     {{"call", 0, 100}, 0.0},
                     {{"assembly", 10, 10}, 20.0},
                     {{"call", 40, 100}, 20.0},
                     {{"product-2", 0, 60}, 22.0},
                     {{"call", 40, 100}, 22.0},
                     {{"product-2", 30, 60}, 32.0},
                     {{"call", 70, 100}, 32.0},
                     {{"product-2", 45, 60}, 35.0}},
                    "[#####################.........]  70%  product 2 of 2 75%, 10s left"},
        TrackedCase{"nothing done yet",
                    {{{"assembly", 0, 30}, 5.0}, {{"call", 0, 900}, 5.0}},
                    "[..............................]   0%  assembly 0/30 source points, ? left"},
        // A library without the records of the whole call: the phase's own line.
        TrackedCase{"no call records",
                    {{{"assembly", 0, 4}, 0.0},
                     {{"assembly", 4, 4}, 8.0},
                     {{"inversion-1", 0, 1}, 10.0},
                     {{"inversion-1", 0, 1}, 85.0}},
                    "inversion 1 of 2 (1m15s)"},
        TrackedCase{"done ends the call",
                    {{{"assembly", 0, 4}, 0.0},
                     {{"call", 0, 40}, 0.0},
                     {{"inversion-2", 3, 3}, 1.0},
                     {{"call", 40, 40}, 1.0},
                     {{"done", 1, 1}, 1.0}},
                    ""}),
    [](const testing::TestParamInfo<TrackedCase>& param_info) {
      std::string name = param_info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(BemrunProgressTest, ANewCallStartsItsOwnClock) {
  hostlib::ProgressTracker tracker;
  for (const auto& [record, now] :
       std::vector<std::pair<ProgressRecord, double>>{{{"assembly", 0, 10}, 0.0},
                                                      {{"call", 0, 100}, 0.0},
                                                      {{"call", 100, 100}, 500.0},
                                                      {{"done", 1, 1}, 500.0},
                                                      {{"assembly", 0, 10}, 1000.0},
                                                      {{"call", 0, 100}, 1000.0},
                                                      {{"assembly", 5, 10}, 1010.0},
                                                      {{"call", 20, 100}, 1010.0}}) {
    tracker.take(record, now);
  }
  // 20 % in the 10 s of the second call: 40 s left (the first call's 500 s count for nothing).
  EXPECT_EQ(tracker.line(),
            "[######........................]  20%  assembly 5/10 source points, 40s left");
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
  EXPECT_EQ(lines.back(), "done 1 1");
  // Every phase in order, each counted from 0 up to its total, and after each of its records
  // the whole call's, which only goes up and ends at its total.
  std::vector<std::string> phases;
  ProgressRecord last, call{"call", -1, 0};
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ProgressRecord r;
    ASSERT_TRUE(hostlib::parse_progress_record(lines[i], r)) << lines[i];
    if (r.phase == "call") {
      ASSERT_NE(last.phase, "") << lines[i];
      EXPECT_GE(r.done, call.done) << lines[i];
      EXPECT_TRUE(call.total == 0 || r.total == call.total) << lines[i];
      call = r;
      continue;
    }
    ASSERT_TRUE(i + 1 < lines.size() && lines[i + 1].rfind("call ", 0) == 0) << lines[i];
    if (r.phase != last.phase) {
      if (!phases.empty()) {
        EXPECT_EQ(last.done, last.total) << "end of " << last.phase;
      }
      phases.push_back(r.phase);
      EXPECT_EQ(r.done, 0) << lines[i];
    } else {
      EXPECT_GT(r.done, last.done) << lines[i];  // counts only go up
    }
    last = r;
  }
  EXPECT_EQ(last.done, last.total) << "end of " << last.phase;
  EXPECT_EQ(call.done, call.total);
  EXPECT_GT(call.total, 0);
  EXPECT_EQ(phases,
            (std::vector<std::string>{"assembly", "inversion-1", "product-1", "inversion-2"}));
}

}  // namespace
