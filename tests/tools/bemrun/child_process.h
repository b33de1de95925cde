// Running a built program as a child process with its output captured, and reading the .npy
// files it writes: the end-to-end tests of bemrun and bemrun-mpi.
#ifndef VELDRA_TESTS_TOOLS_BEMRUN_CHILD_PROCESS_H
#define VELDRA_TESTS_TOOLS_BEMRUN_CHILD_PROCESS_H

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/bemrun/test_files.h"

namespace bemrun_test {

// `s` as one word of a POSIX shell command.
inline std::string shell_quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ChildRun {
  int status = -1;  // the exit status; -1 when ended by a signal
  std::string out;
  std::string err;
};

// Runs the shell command `command` in `folder` with standard input from /dev/null; its standard
// output and error are captured in files of the folder, which are removed afterwards.
inline ChildRun run_command(const std::filesystem::path& folder, const std::string& command) {
  const std::filesystem::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  const std::string line = "cd " + shell_quote(folder.string()) + " && " + command + " >" +
                           shell_quote(out.string()) + " 2>" + shell_quote(err.string()) +
                           " </dev/null";
  const int raw = std::system(line.c_str());
  ChildRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_bytes(out);
  run.err = read_bytes(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

struct Npy {
  std::string header;  // the whole header: magic string, length and dictionary with padding
  std::string dict;    // the dictionary without its padding
  std::vector<double> data;
};

// A version 1.0 .npy file of float64 values (little-endian host); a failure of the test when it
// is not one.
inline Npy read_npy(const std::filesystem::path& path) {
  const std::string bytes = read_bytes(path);
  Npy npy;
  if (bytes.size() < 10 || bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
    ADD_FAILURE() << path << " is not a version 1.0 .npy file";
    return npy;
  }
  const std::size_t length =
      static_cast<unsigned char>(bytes[8]) + 256u * static_cast<unsigned char>(bytes[9]);
  npy.header = bytes.substr(0, 10 + length);
  npy.dict = bytes.substr(10, length);
  npy.dict.erase(npy.dict.find_last_not_of(" \n") + 1);
  const std::size_t count = (bytes.size() - 10 - length) / 8;
  EXPECT_EQ((bytes.size() - 10 - length) % 8, 0u);
  npy.data.resize(count);
  std::memcpy(npy.data.data(), bytes.data() + 10 + length, 8 * count);
  return npy;
}

}  // namespace bemrun_test

#endif
