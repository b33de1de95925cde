// Writing bemrun's output files without ever destroying what is there: an existing file is
// replaced only when asked, a device, FIFO, folder or socket never is, and a symbolic link is
// written through to the file it points to.
#ifndef VELDRA_TOOLS_BEMRUN_OUTPUT_FILE_H
#define VELDRA_TOOLS_BEMRUN_OUTPUT_FILE_H

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace bemrun {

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

// Moves the finished file `written` (beside the target of `path`, see temporary_output) into
// place as write_output does: without `force` never over a file, with `force` over a regular
// file, whose permission bits the new file keeps. On failure `written` is removed and the target
// is as it was; throws InputError naming `path`.
void place_output(const std::filesystem::path& written,
                  const std::filesystem::path& path,
                  bool force);

// A name for a file to be written and then placed with place_output: beside the target of
// `path`, in the same folder so that the move is a rename.
std::filesystem::path temporary_output(const std::filesystem::path& path);

// Writes the bytes that `write` puts into the stream to a temporary file beside the target of
// `path`, then moves it into place: without `force` by a hard link that fails when the target
// appeared in the meantime (the temporary file is renamed where the file system has no hard
// links), with `force` by a rename over the earlier file, whose permission bits the new file
// keeps. The same refusals as check_output. On any failure the temporary file is removed and the
// target is as it was; throws InputError naming `path`.
void write_output(const std::filesystem::path& path,
                  bool force,
                  const std::function<void(std::ostream&)>& write);

}  // namespace bemrun

#endif
