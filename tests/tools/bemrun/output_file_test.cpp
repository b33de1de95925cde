#include "tools/bemrun/output_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/tools/bemrun/test_files.h"
#include "tools/bemrun/errors.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::read_bytes;
using bemrun_test::TemporaryFolder;
using bemrun_test::write_bytes;

void write_new(const fs::path& path, bool force) {
  bemrun::write_output(path, force, [](std::ostream& out) { out << "new"; });
}

std::size_t entries(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

// What is at "out" before the write, whether --force is given, and what must follow.
struct TargetCase {
  const char* name;
  std::function<void(const TemporaryFolder&)> make;
  bool force;
  const char* message;  // empty: the write succeeds
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunOutputRefusalTest : public testing::TestWithParam<TargetCase> {};

TEST_P(BemrunOutputRefusalTest, RefusesWithTheReasonAndChangesNothing) {
  const TargetCase& c = GetParam();
  TemporaryFolder folder;
  c.make(folder);
  const auto before = fs::symlink_status(folder / "out").type();
  const std::size_t count = entries(folder.path());
  for (auto check : {true, false}) {
    try {
      if (check) {
        bemrun::check_output(folder / "out", c.force);
      } else {
        write_new(folder / "out", c.force);
      }
      ADD_FAILURE() << (check ? "check_output" : "write_output") << " accepted " << c.name;
    } catch (const bemrun::InputError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).rfind((folder / "out").string() + ": ", 0), 0u);
    }
  }
  EXPECT_EQ(fs::symlink_status(folder / "out").type(), before);
  EXPECT_EQ(entries(folder.path()), count) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Targets,
    BemrunOutputRefusalTest,
    testing::Values(
        TargetCase{"ExistingFileWithoutForce",
                   [](const TemporaryFolder& f) { write_bytes(f / "out", "earlier"); }, false,
                   "already exists; use --force to replace it"},
        TargetCase{
            "FifoEvenWithForce",
            [](const TemporaryFolder& f) { ASSERT_EQ(::mkfifo((f / "out").c_str(), 0600), 0); },
            true, "is a FIFO; bemrun writes only regular files, even with --force"},
        TargetCase{"FolderEvenWithForce",
                   [](const TemporaryFolder& f) { fs::create_directory(f / "out"); }, true,
                   "is a folder"},
        TargetCase{"LinkToACharacterDevice",
                   [](const TemporaryFolder& f) { fs::create_symlink("/dev/null", f / "out"); },
                   true, "is a character device (the link's target /dev/null)"},
        TargetCase{"LinkToAnExistingFileWithoutForce",
                   [](const TemporaryFolder& f) {
                     write_bytes(f / "real", "earlier");
                     fs::create_symlink("real", f / "out");
                   },
                   false, "already exists (the link's target"},
        TargetCase{"LinkLoop",
                   [](const TemporaryFolder& f) {
                     fs::create_symlink("out2", f / "out");
                     fs::create_symlink("out", f / "out2");
                   },
                   true, "symbolic links loop"}),
    [](const testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

TEST(BemrunOutputTest, ExistingFileIsKeptWithoutForceAndReplacedWithIt) {
  TemporaryFolder folder;
  write_bytes(folder / "out", "earlier");
  ::chmod((folder / "out").c_str(), 0640);
  EXPECT_THROW(write_new(folder / "out", false), bemrun::InputError);
  EXPECT_EQ(read_bytes(folder / "out"), "earlier");
  write_new(folder / "out", true);
  EXPECT_EQ(read_bytes(folder / "out"), "new");
  EXPECT_EQ(fs::status(folder / "out").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(BemrunOutputTest, SymbolicLinkIsWrittenThroughAndStaysALink) {
  TemporaryFolder folder;
  fs::create_directory(folder / "data");
  write_bytes(folder / "data" / "k.npy", "earlier");
  fs::create_symlink("data/k.npy", folder / "out");
  write_new(folder / "out", true);
  EXPECT_TRUE(fs::is_symlink(folder / "out"));
  EXPECT_EQ(read_bytes(folder / "data" / "k.npy"), "new");
  EXPECT_EQ(entries(folder / "data"), 1u);
}

TEST(BemrunOutputTest, DanglingLinkCreatesItsTarget) {
  TemporaryFolder folder;
  fs::create_symlink("made.npy", folder / "out");
  write_new(folder / "out", false);
  EXPECT_TRUE(fs::is_symlink(folder / "out"));
  EXPECT_EQ(read_bytes(folder / "made.npy"), "new");
}

TEST(BemrunOutputTest, FailingWriterLeavesNoFile) {
  TemporaryFolder folder;
  EXPECT_THROW(bemrun::write_output(folder / "out", false,
                                    [](std::ostream& out) { out.setstate(std::ios::badbit); }),
               bemrun::InputError);
  EXPECT_EQ(entries(folder.path()), 0u);
}

}  // namespace
