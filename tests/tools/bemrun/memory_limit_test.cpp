// bemrun --route hmatrix under an address-space limit (ulimit -v) set in the child: the memory
// the route may take is what is left under the limit, not the machine's free memory, so a
// mesh whose estimate exceeds it is refused with the storage message before the build (not
// an allocation failure or a kill part-way), and no output is written; the same command
// without the limit succeeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/test_files.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELDRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDRA_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using bemrun_test::ChildRun;
using bemrun_test::shell_quote;
using bemrun_test::TemporaryFolder;

// bemrun on the cavity meshed by Gmsh (1,491 points), two threads, the route and the summary
// asked for; `limit_kib` > 0 runs it under ulimit -v.
// Unused where the test is skipped (under AddressSanitizer).
[[maybe_unused]] ChildRun bemrun(const fs::path& folder,
                                 const std::string& mesh,
                                 long long limit_kib) {
  std::string command =
      "unset BEM_LIBRARY_PATH; BEM_THREADS=2 timeout 300 sh -c " +
      shell_quote(
          (limit_kib > 0 ? "ulimit -v " + std::to_string(limit_kib) + " && " : std::string()) +
          "exec \"$0\" \"$@\"") +
      " " + shell_quote(BEMRUN_EXECUTABLE);
  for (const char* a : {"--route", "hmatrix", "--rigid-body", "0,0,20", "--json", "summary.json",
                        "--vtk", "forces.vtu", "bemfull"}) {
    command += " " + shell_quote(a);
  }
  return bemrun_test::run_command(folder, command + " " + shell_quote(mesh));
}

TEST(BemrunMemoryLimit, EstimateBeyondTheAddressSpaceLimitRefusedBeforeTheBuild) {
#if defined(VELDRA_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any ulimit -v allows";
#else
  TemporaryFolder folder;
  const ChildRun meshed = bemrun_test::run_command(
      folder.path(), "timeout 300 gmsh -2 -format msh41 -clscale 0.3 " +
                         shell_quote(std::string(EXAMPLES_FOLDER) + "/cavity.geo") +
                         " -o cavity.msh");
  ASSERT_EQ(meshed.status, 0) << meshed.out << meshed.err;
  const std::string mesh = (folder.path() / "cavity.msh").string();
  const fs::path summary = folder.path() / "summary.json", vtu = folder.path() / "forces.vtu";

  // Without a limit: the route runs and says its estimate before the build.
  const ChildRun free_run = bemrun(folder.path(), mesh, 0);
  ASSERT_EQ(free_run.status, 0) << free_run.out << free_run.err;
  EXPECT_TRUE(fs::exists(summary));
  EXPECT_TRUE(fs::exists(vtu));
  const std::string said = "bemrun: H-matrix route estimated: ";
  const std::size_t at = free_run.err.find(said);
  ASSERT_NE(at, std::string::npos) << free_run.err;
  const double estimated_mib = std::strtod(free_run.err.c_str() + at + said.size(), nullptr);
  ASSERT_GT(estimated_mib, 10.0) << free_run.err;
  fs::remove(summary);
  fs::remove(vtu);

  // A limit of the estimate itself: what is left under it once the process has started is
  // less than the estimate (which is deterministic), whatever the machine has free.
  const auto limit_kib = static_cast<long long>(std::ceil(estimated_mib * 1024.0));
  const ChildRun limited = bemrun(folder.path(), mesh, limit_kib);
  EXPECT_EQ(limited.status, 1) << limited.out << limited.err;
  EXPECT_NE(limited.err.find("bemrun: " + mesh +
                             ": The required storage cannot be allocated: the H-matrices of "),
            std::string::npos)
      << limited.err;
  EXPECT_EQ(limited.err.find("not enough memory"), std::string::npos)
      << "refused before the build, not by a failed allocation:\n"
      << limited.err;
  EXPECT_FALSE(fs::exists(summary)) << "no summary from a refused run";
  EXPECT_FALSE(fs::exists(vtu)) << "no ParaView file from a refused run";
#endif
}

}  // namespace
