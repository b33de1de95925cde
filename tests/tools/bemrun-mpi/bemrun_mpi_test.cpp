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
#include <string>
#include <vector>

#include "tests/tools/bemrun/model_text.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::read_bytes;
using bemrun_test::TemporaryFolder;

// Seconds allowed to one job; a job that hangs ends with status 124.
constexpr int kJobSeconds = 120;
constexpr int kTimedOut = 124;

std::string quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct JobRun {
  int status = -1;
  std::string out, err;
};

// Runs a shell command in `folder` with one thread per process, output captured. Shared-memory
// transfers go through copies, which containers that forbid cross-process memory access allow.
JobRun run_in(const fs::path& folder, const std::string& command) {
  const std::string line =
      "cd " + quote(folder.string()) +
      " && OPENBLAS_NUM_THREADS=1 BEM_THREADS=1 OMPI_MCA_btl_vader_single_copy_mechanism=none " +
      command + " >" + quote((folder / "out.txt").string()) + " 2>" +
      quote((folder / "err.txt").string()) + " </dev/null";
  const int raw = std::system(line.c_str());
  JobRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_bytes(folder / "out.txt");
  run.err = read_bytes(folder / "err.txt");
  return run;
}

std::string mpirun_prefix() {
  std::string prefix =
      "timeout " + std::to_string(kJobSeconds) + " " + quote(MPIEXEC) + " --oversubscribe";
  if (geteuid() == 0) prefix += " --allow-run-as-root";
  return prefix;
}

// "-np P bemrun-mpi arguments..." for one application context of mpirun.
std::string context(int processes, const std::vector<std::string>& arguments) {
  std::string c = "-np " + std::to_string(processes) + " " + quote(BEMRUN_MPI_EXECUTABLE);
  for (const std::string& a : arguments) c += " " + quote(a);
  return c;
}

JobRun mpirun(const fs::path& folder, int processes, const std::vector<std::string>& arguments) {
  return run_in(folder, mpirun_prefix() + " " + context(processes, arguments));
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

struct Npy {
  std::string header;
  std::vector<double> data;
};

Npy read_npy(const fs::path& path) {
  const std::string bytes = read_bytes(path);
  Npy npy;
  if (bytes.size() < 10 || bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
    ADD_FAILURE() << path << " is not a version 1.0 .npy file";
    return npy;
  }
  const std::size_t length =
      static_cast<unsigned char>(bytes[8]) + 256u * static_cast<unsigned char>(bytes[9]) + 10u;
  npy.header = bytes.substr(0, length);
  npy.data.resize((bytes.size() - length) / 8);
  std::memcpy(npy.data.data(), bytes.data() + length, npy.data.size() * 8);
  return npy;
}

struct Case {
  const char* library;
  const char* example;
  int opcao;
  int processes;
};

std::string case_name(const Case& c) {
  std::string name = std::string(c.library) + "_" + c.example + "_opcao" + std::to_string(c.opcao) +
                     "_np" + std::to_string(c.processes);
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
  const std::string model = std::string(EXAMPLES_FOLDER) + "/" + c.example;
  const std::string opcao = std::to_string(c.opcao);
  const JobRun reference =
      run_in(folder.path(), "env -u BEM_LIBRARY_PATH " + quote(BEMRUN_EXECUTABLE) + " --opcao " +
                                opcao + " -o ref.npy " + c.library + " " + quote(model));
  ASSERT_EQ(reference.status, 0) << reference.err;
  const JobRun job =
      mpirun(folder.path(), c.processes, {"--opcao", opcao, "-o", "mpi.npy", c.library, model});
  ASSERT_EQ(job.status, 0) << job.out << job.err;

  const Npy ref = read_npy(folder / "ref.npy"), mpi = read_npy(folder / "mpi.npy");
  EXPECT_EQ(mpi.header, ref.header);
  ASSERT_EQ(mpi.data.size(), ref.data.size());
  ASSERT_FALSE(ref.data.empty());
  double largest = 0.0, difference = 0.0;
  for (std::size_t k = 0; k < ref.data.size(); ++k) {
    ASSERT_TRUE(std::isfinite(mpi.data[k])) << "entry " << k;
    largest = std::max(largest, std::abs(ref.data[k]));
    difference = std::max(difference, std::abs(mpi.data[k] - ref.data[k]));
  }
  EXPECT_LE(difference, 1e-10 * largest) << "relative difference " << difference / largest;
  // Only the two output files and the captured output are left: no temporary file.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 4u);
}

// The Kelvin library on the closed spheres, the two half-space libraries on the footing
// (Mindlin refuses opcao 2 on the free surface, where its tractions vanish: opcao 3 instead).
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

}  // namespace
