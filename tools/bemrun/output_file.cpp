#include "tools/bemrun/output_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "tools/bemrun/errors.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace bemrun {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxLinks = 40;

[[noreturn]] void fail(const fs::path& path, const std::string& what) {
  throw InputError(path.string() + ": " + what);
}

const char* kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

fs::path temporary_beside(const fs::path& target) {
  std::random_device seed;
  std::uniform_int_distribution<std::uint64_t> draw;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(draw(seed)));
  fs::path tmp = target;
  tmp += suffix;
  return tmp;
}

// The status of the target: none, or a regular file (when `force`); throws for the rest.
fs::file_status checked_target(const fs::path& path, const fs::path& target, bool force) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec && status.type() != fs::file_type::not_found) {
    fail(path, "cannot inspect the output file: " + ec.message());
  }
  if (status.type() == fs::file_type::not_found) return status;
  const std::string through = target == path ? "" : " (the link's target " + target.string() + ")";
  if (status.type() != fs::file_type::regular) {
    fail(path, std::string("is ") + kind_of(status.type()) + through +
                   "; bemrun writes only regular files, even with --force");
  }
  if (!force) {
    fail(path, "already exists" + through + "; use --force to replace it");
  }
  return status;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

fs::path output_target(const fs::path& path) {
  fs::path current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(current, ec);
    if (status.type() != fs::file_type::symlink) return current;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) fail(path, "cannot read the symbolic link " + current.string() + ": " + ec.message());
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  fail(path, "the symbolic links loop or are nested more than 40 deep");
}

void check_output(const fs::path& path, bool force) {
  const fs::path target = output_target(path);
  checked_target(path, target, force);
  const fs::path tmp = temporary_beside(target);
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) fail(path, std::string("cannot create the output file: ") + std::strerror(errno));
  out.close();
  remove_quietly(tmp);
}

void write_output(const fs::path& path,
                  bool force,
                  const std::function<void(std::ostream&)>& write) {
  const fs::path target = output_target(path);
  checked_target(path, target, force);
  const fs::path tmp = temporary_beside(target);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) fail(path, std::string("cannot create the output file: ") + std::strerror(errno));
    write(out);
    out.close();
    if (!out) {
      remove_quietly(tmp);
      fail(path, "cannot write the output file (is the disk full?)");
    }
  }
  place_output(tmp, path, force);
}

void place_output(const fs::path& written, const fs::path& path, bool force) {
  const fs::path target = output_target(path);
  fs::file_status earlier;
  try {
    earlier = checked_target(path, target, force);
  } catch (const InputError&) {
    remove_quietly(written);
    throw;
  }
  const fs::path& tmp = written;
  std::error_code ec;
  if (earlier.type() == fs::file_type::regular) {
    fs::permissions(tmp, earlier.permissions(), ec);
    ec.clear();
    fs::rename(tmp, target, ec);
  } else {
#ifndef _WIN32
    // A hard link never replaces: a file created at the target since the check stays.
    if (::link(tmp.c_str(), target.c_str()) == 0) {
      remove_quietly(tmp);
      return;
    }
    if (errno == EEXIST) {
      remove_quietly(tmp);
      fail(path, "already exists; use --force to replace it");
    }
#endif
    fs::rename(tmp, target, ec);
  }
  if (ec) {
    remove_quietly(tmp);
    fail(path, "cannot move the output file into place: " + ec.message());
  }
}

fs::path temporary_output(const fs::path& path) {
  return temporary_beside(output_target(path));
}

void check_outputs(const std::vector<fs::path>& paths, bool force) {
  std::vector<fs::path> targets;
  for (const fs::path& path : paths) {
    if (path.empty()) continue;
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(fs::absolute(output_target(path)), ec);
    for (const fs::path& earlier : targets) {
      if (!ec && target == earlier) {
        throw InputError(path.string() +
                         ": names the same file as another output; the .npy, --json and --vtk "
                         "outputs must be different files");
      }
    }
    targets.push_back(target);
  }
  for (const fs::path& path : paths) {
    if (!path.empty()) check_output(path, force);
  }
}

}  // namespace bemrun
