#include "hostlib/output_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/errors.h"
#include "tests/tools/bemrun/full_disk.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::FullDisk;
using bemrun_test::other_entries;
using bemrun_test::read_bytes;
using bemrun_test::TemporaryFolder;
using bemrun_test::write_bytes;

void write_new(const fs::path& path, bool force) {
  hostlib::write_output(path, force, [](std::ostream& out) { out << "new"; });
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
        hostlib::check_output(folder / "out", c.force);
      } else {
        write_new(folder / "out", c.force);
      }
      ADD_FAILURE() << (check ? "check_output" : "write_output") << " accepted " << c.name;
    } catch (const hostlib::InputError& error) {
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
  EXPECT_THROW(write_new(folder / "out", false), hostlib::InputError);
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
  EXPECT_THROW(hostlib::write_output(folder / "out", false,
                                     [](std::ostream& out) { out.setstate(std::ios::badbit); }),
               hostlib::InputError);
  EXPECT_EQ(entries(folder.path()), 0u);
}

// --- The outputs of a run, placed together ----------------------------------------------

// Three outputs a, b, c are written; before they are placed, something happens at c's target
// that makes placing it fail. a and b, already placed by then, must be undone.
struct PlacementCase {
  const char* name;
  bool force;
  bool earlier;  // a, b and c exist before the run (through a link for a)
  std::function<void(const TemporaryFolder&)> meanwhile;
  const char* message;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunOutputSetTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(BemrunOutputSetTest, AFailedPlacementUndoesTheOnesBefore) {
  const PlacementCase& c = GetParam();
  TemporaryFolder folder;
  fs::create_directory(folder / "data");
  if (c.earlier) {
    write_bytes(folder / "data" / "a", "earlier a");
    fs::create_symlink("data/a", folder / "a");
    write_bytes(folder / "b", "earlier b");
    write_bytes(folder / "c", "earlier c");
  }
  {
    hostlib::OutputSet outputs(c.force);
    for (const char* name : {"a", "b", "c"}) {
      outputs.write(folder / name, [&](std::ostream& out) { out << "new " << name; });
    }
    c.meanwhile(folder);
    try {
      outputs.place_all();
      ADD_FAILURE() << "place_all succeeded";
    } catch (const hostlib::InputError& error) {
      EXPECT_EQ(std::string(error.what()).rfind((folder / "c").string() + ": " + c.message, 0), 0u)
          << error.what();
    }
  }
  if (c.earlier) {
    EXPECT_TRUE(fs::is_symlink(folder / "a"));
    EXPECT_EQ(read_bytes(folder / "data" / "a"), "earlier a");
    EXPECT_EQ(read_bytes(folder / "b"), "earlier b");
  } else {
    EXPECT_FALSE(fs::exists(folder / "a"));
    EXPECT_FALSE(fs::exists(folder / "b"));
  }
  EXPECT_EQ(other_entries(folder.path(), {"a", "b", "c", "data"}), std::vector<std::string>{});
  EXPECT_EQ(other_entries(folder / "data", {"a"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs,
    BemrunOutputSetTest,
    testing::Values(PlacementCase{"TargetBecameAFolderWithForce", true, true,
                                  [](const TemporaryFolder& f) {
                                    fs::remove(f / "c");
                                    fs::create_directory(f / "c");
                                  },
                                  "is a folder"},
                    PlacementCase{
                        "TargetAppearedWithoutForce", false, false,
                        [](const TemporaryFolder& f) { write_bytes(f / "c", "someone else's"); },
                        "already exists; use --force to replace it"},
                    PlacementCase{"TargetBecameAFifoWithoutEarlierFiles", true, false,
                                  [](const TemporaryFolder& f) {
                                    ASSERT_EQ(::mkfifo((f / "c").c_str(), 0600), 0);
                                  },
                                  "is a FIFO"}),
    [](const testing::TestParamInfo<PlacementCase>& p) { return std::string(p.param.name); });

TEST(BemrunOutputSetTest, AllOutputsArePlacedTogetherWithTheirPermissions) {
  TemporaryFolder folder;
  write_bytes(folder / "b", "earlier b");
  ::chmod((folder / "b").c_str(), 0604);
  hostlib::OutputSet outputs(true);
  outputs.write(folder / "a", [](std::ostream& out) { out << "new a"; });
  outputs.write(folder / "b", [](std::ostream& out) { out << "new b"; });
  // Nothing is in place before place_all.
  EXPECT_FALSE(fs::exists(folder / "a"));
  EXPECT_EQ(read_bytes(folder / "b"), "earlier b");
  outputs.place_all();
  EXPECT_EQ(read_bytes(folder / "a"), "new a");
  EXPECT_EQ(read_bytes(folder / "b"), "new b");
  EXPECT_EQ(fs::status(folder / "b").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(other_entries(folder.path(), {"a", "b"}), std::vector<std::string>{});
}

TEST(BemrunOutputSetTest, TwoNamesOfOneTargetAreRefused) {
  TemporaryFolder folder;
  fs::create_symlink("a", folder / "link");
  hostlib::OutputSet outputs(true);
  outputs.write(folder / "a", [](std::ostream& out) { out << "new a"; });
  EXPECT_THROW(outputs.write(folder / "link", [](std::ostream& out) { out << "new b"; }),
               hostlib::InputError);
}

// --- A disk that fills up ---------------------------------------------------------------

// The soft limit on the size of a file this process writes, with SIGXFSZ ignored so that a
// write past it fails with EFBIG ("File too large"); both are restored at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

// How the disk is made too small for a 1 MiB output, and the reason the message must give.
struct DiskCase {
  const char* name;
  bool tmpfs;  // a full tmpfs, else a limit of 64 KiB on the file size
  const char* reason;
};

void PrintTo(const DiskCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunFullDiskTest : public testing::TestWithParam<DiskCase> {};

// Two outputs, the first on a disk with room and the second on the full one: the write of the
// second fails with the system's reason, and neither earlier file changes.
TEST_P(BemrunFullDiskTest, FailedWriteNamesTheReasonAndChangesNothing) {
  const DiskCase& c = GetParam();
  TemporaryFolder folder;
  const fs::path full = folder / "full";
  std::unique_ptr<FullDisk> disk;
  if (c.tmpfs) {
    disk = std::make_unique<FullDisk>(full);
    if (!disk->mounted()) GTEST_SKIP() << disk->reason();
  } else {
    fs::create_directory(full);
  }
  write_bytes(folder / "k.npy", "earlier k");
  write_bytes(full / "r.json", "earlier r");
  if (disk) disk->fill();
  const std::string megabyte(1 << 20, 'n');
  {
    std::unique_ptr<FileSizeLimit> limit;
    if (!c.tmpfs) limit = std::make_unique<FileSizeLimit>(64 * 1024);
    hostlib::OutputSet outputs(true);
    outputs.write(folder / "k.npy", [](std::ostream& out) { out << "new k"; });
    try {
      outputs.write(full / "r.json", [&](std::ostream& out) { out << megabyte; });
      ADD_FAILURE() << "the write to the full disk succeeded";
    } catch (const hostlib::InputError& error) {
      EXPECT_EQ(std::string(error.what()),
                (full / "r.json").string() + ": cannot write the output file: " + c.reason);
    }
  }
  EXPECT_EQ(read_bytes(folder / "k.npy"), "earlier k");
  EXPECT_EQ(read_bytes(full / "r.json"), "earlier r");
  EXPECT_EQ(other_entries(folder.path(), {"k.npy", "full"}), std::vector<std::string>{});
  EXPECT_EQ(other_entries(full, {"r.json", "filler"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Disks,
                         BemrunFullDiskTest,
                         testing::Values(DiskCase{"FullTmpfs", true, "No space left on device"},
                                         DiskCase{"FileSizeLimit", false, "File too large"}),
                         [](const testing::TestParamInfo<DiskCase>& p) {
                           return std::string(p.param.name);
                         });

// --- An output that is an input -------------------------------------------------------------

struct InputCase {
  const char* name;
  std::function<fs::path(const TemporaryFolder&)> output;  // made in the folder with in.txt
  bool refused;
};

void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunOutputIsInputTest : public testing::TestWithParam<InputCase> {};

TEST_P(BemrunOutputIsInputTest, IsRefusedByAnyName) {
  const InputCase& c = GetParam();
  TemporaryFolder folder;
  write_bytes(folder / "in.txt", "the mesh");
  const fs::path output = c.output(folder);
  const std::vector<hostlib::NamedOutput> outputs = {{"-o", folder / "k.npy"}, {"--vtk", output}};
  try {
    hostlib::check_not_input(outputs, folder / "in.txt", "mesh file");
    EXPECT_FALSE(c.refused) << "accepted " << output;
  } catch (const hostlib::InputError& error) {
    EXPECT_TRUE(c.refused) << error.what();
    EXPECT_EQ(std::string(error.what()), output.string() + " (--vtk) is the mesh file " +
                                             (folder / "in.txt").string() +
                                             ": the result would replace it; refused even "
                                             "with --force");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names,
    BemrunOutputIsInputTest,
    testing::Values(
        InputCase{"SamePath", [](const TemporaryFolder& f) { return f / "in.txt"; }, true},
        InputCase{"ThroughDotDot",
                  [](const TemporaryFolder& f) {
                    fs::create_directory(f / "sub");
                    return f.path() / "sub" / ".." / "in.txt";
                  },
                  true},
        InputCase{"SymbolicLink",
                  [](const TemporaryFolder& f) {
                    fs::create_symlink("in.txt", f / "m.vtu");
                    return f / "m.vtu";
                  },
                  true},
        InputCase{"HardLink",
                  [](const TemporaryFolder& f) {
                    fs::create_hard_link(f / "in.txt", f / "m.vtu");
                    return f / "m.vtu";
                  },
                  true},
        InputCase{"ACopy",
                  [](const TemporaryFolder& f) {
                    fs::copy_file(f / "in.txt", f / "m.vtu");
                    return f / "m.vtu";
                  },
                  false},
        InputCase{"NewFile", [](const TemporaryFolder& f) { return f / "m.vtu"; }, false}),
    [](const testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

}  // namespace
