// Writing bemrun's output files without ever destroying what is there: an existing file is
// replaced only when asked, a device, FIFO, folder or socket never is, a symbolic link is
// written through to the file it points to, and the outputs of one run are written under
// temporary names and put in place together, so that a run that fails changes none of them.
#ifndef VELDRA_HOSTLIB_OUTPUT_FILE_H
#define VELDRA_HOSTLIB_OUTPUT_FILE_H

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace hostlib {

// The file a write to `path` lands in: `path` itself, or the end of its chain of symbolic links
// (relative links are taken from the folder of the link). Throws InputError for a chain that
// loops or is longer than 40 links.
std::filesystem::path output_target(const std::filesystem::path& path);

// Checks that `path` may be written, before a long computation: its target must be absent, or
// a regular file and `force` set; a target that exists but is not a regular file is refused even
// with `force`. Creates and removes a temporary file beside the target so that a folder that
// cannot be written is reported now. Throws InputError naming `path` and the reason.
void check_output(const std::filesystem::path& path, bool force);

// check_output for each of the non-empty `paths` (the outputs of one run), after checking that
// no two of them name the same file (through "./", "..", or a link), which would make one output
// replace another. Throws InputError naming the path.
void check_outputs(const std::vector<std::filesystem::path>& paths, bool force);

// An output of a run and the option that names it, for messages ("-o", "--json", ...).
struct NamedOutput {
  std::string option;
  std::filesystem::path path;
};

// Refuses, even with --force, an output whose target is the file `input` (by any name: a link,
// "..", a hard link), which the run would replace with its result; `input_kind` says what the
// input is ("mesh file"). Throws InputError naming the output, its option and the input.
void check_not_input(const std::vector<NamedOutput>& outputs,
                     const std::filesystem::path& input,
                     const std::string& input_kind);

// The outputs of one run, each written to a temporary file beside its target and then all put
// in place by place_all: without `force` never over a file (a file that appeared at a target
// since the check stays), with `force` over a regular file, whose permission bits the new file
// keeps. The refusals of check_output apply to every output. Temporary files that were not
// placed are removed when the set is destroyed, so a run that fails leaves nothing behind.
class OutputSet {
 public:
  explicit OutputSet(bool force) : force_(force) {}
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Writes the bytes that `write` puts into the stream to a new temporary file for `path`, and
  // makes sure they reached the file system (flushed, synced and closed without an error). On
  // failure the temporary file is removed and InputError names `path` and the reason (such as
  // "No space left on device").
  void write(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);

  // A temporary name for `path`, for a file that another writer creates (the processes of an
  // MPI job): the set places or removes the file as one of its own.
  std::filesystem::path reserve(const std::filesystem::path& path);

  // Moves every file into place, in the order they were added. When one cannot be placed, the
  // ones placed before it are undone (an earlier file is kept aside under a temporary name
  // until all are placed and then put back), every temporary file is removed and InputError
  // names the output and the reason.
  void place_all();

 private:
  struct Entry {
    std::filesystem::path path;       // as the user gave it
    std::filesystem::path target;     // where it lands
    std::filesystem::path temporary;  // the written file, beside `target`
  };
  const Entry& add(const std::filesystem::path& path);

  bool force_;
  std::vector<Entry> entries_;
};

// Writes one output as a set of one: to a temporary file beside the target of `path`, then
// moved into place (see OutputSet). On any failure the target is as it was and no temporary
// file is left; throws InputError naming `path`.
void write_output(const std::filesystem::path& path,
                  bool force,
                  const std::function<void(std::ostream&)>& write);

}  // namespace hostlib

#endif
