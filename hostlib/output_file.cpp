#include "hostlib/output_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <streambuf>
#include <string>
#include <system_error>

#include "hostlib/errors.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace hostlib {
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

// A new file, created only when no file of that name exists.
std::FILE* create_new(const fs::path& path) {
#ifdef _WIN32
  const int fd =
      ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  return fd < 0 ? nullptr : ::_fdopen(fd, "wb");
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

// The bytes of an ostream, written to a C file in large pieces; the first error's errno is kept
// and every later write fails, so that the writer stops and the reason can be reported.
class FileSink : public std::streambuf {
 public:
  explicit FileSink(std::FILE* file) : file_(file), buffer_(new char[kSize]) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
    setp(buffer_.get(), buffer_.get() + kSize);
  }

  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < kSize) return std::streambuf::xsputn(s, n);
    if (sync() != 0) return 0;
    return put(s, static_cast<std::size_t>(n)) ? n : 0;
  }

  int sync() override {
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.get(), buffer_.get() + kSize);
    return n == 0 || put(buffer_.get(), n) ? 0 : -1;
  }

 private:
  static constexpr std::streamsize kSize = 1 << 20;

  bool put(const char* s, std::size_t n) {
    if (error_ != 0) return false;
    errno = 0;
    if (std::fwrite(s, 1, n, file_) == n) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  int error_ = 0;
};

// Makes the file's bytes reach the device, so that an error the file system reports late (a
// full disk on a network file system, a quota) is seen before the file replaces an earlier one.
int sync_file(std::FILE* file) {
#ifdef _WIN32
  return ::_commit(::_fileno(file)) == 0 ? 0 : errno;
#else
  return ::fsync(::fileno(file)) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
#endif
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

// Hard links are missing on some file systems (FAT, some network shares): the caller then
// renames instead.
bool no_hard_links(const std::error_code& ec) {
  return ec == std::errc::operation_not_permitted || ec == std::errc::not_supported ||
         ec == std::errc::operation_not_supported || ec == std::errc::function_not_supported ||
         ec == std::errc::too_many_links;
}

// An output put in place, and the earlier file at its target kept aside under a second name
// (empty when there was none) until every output of the run is in place.
struct Placed {
  fs::path target;
  fs::path earlier;
};

// Moves the written file `tmp` onto `target` (the end of the links of `path`): over a regular
// file only with `force`, keeping its permission bits and a second name for it. On failure
// the target is as it was; throws InputError naming `path`.
Placed place_one(const fs::path& path, const fs::path& target, const fs::path& tmp, bool force) {
  const fs::file_status earlier = checked_target(path, target, force);
  std::error_code ec;
  if (earlier.type() == fs::file_type::regular) {
    Placed p{target, temporary_beside(target)};
    fs::permissions(tmp, earlier.permissions(), ec);
    ec.clear();
    // A hard link keeps the earlier file at the target until the rename replaces it; where
    // there are no hard links it is moved aside first.
    bool linked = true;
    fs::create_hard_link(target, p.earlier, ec);
    if (ec) {
      linked = false;
      ec.clear();
      fs::rename(target, p.earlier, ec);
      if (ec)
        fail(path, "cannot keep the earlier file aside while it is replaced: " + ec.message());
    }
    fs::rename(tmp, target, ec);
    if (ec) {
      const std::string reason = ec.message();
      std::error_code ignored;
      if (linked) {
        fs::remove(p.earlier, ignored);
      } else {
        fs::rename(p.earlier, target, ignored);
      }
      fail(path, "cannot move the output file into place: " + reason);
    }
    return p;
  }
  if (!force) {
    // A hard link never replaces: a file created at the target since the check stays.
    fs::create_hard_link(tmp, target, ec);
    if (!ec) {
      remove_quietly(tmp);
      return {target, {}};
    }
    if (ec == std::errc::file_exists) fail(path, "already exists; use --force to replace it");
    if (!no_hard_links(ec)) fail(path, "cannot move the output file into place: " + ec.message());
    ec.clear();
  }
  fs::rename(tmp, target, ec);
  if (ec) fail(path, "cannot move the output file into place: " + ec.message());
  return {target, {}};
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
  std::FILE* file = create_new(tmp);
  if (file == nullptr) {
    fail(path, std::string("cannot create the output file: ") + std::strerror(errno));
  }
  std::fclose(file);
  remove_quietly(tmp);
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

void check_not_input(const std::vector<NamedOutput>& outputs,
                     const fs::path& input,
                     const std::string& input_kind) {
  for (const NamedOutput& output : outputs) {
    if (output.path.empty() || !same_file(output_target(output.path), input)) continue;
    throw InputError(output.path.string() + " (" + output.option + ") is the " + input_kind + " " +
                     input.string() + ": the result would replace it; refused even with --force");
  }
}

OutputSet::~OutputSet() {
  for (const Entry& entry : entries_) remove_quietly(entry.temporary);
}

const OutputSet::Entry& OutputSet::add(const fs::path& path) {
  Entry entry{path, output_target(path), {}};
  checked_target(path, entry.target, force_);
  for (const Entry& earlier : entries_) {
    if (entry.target == earlier.target || same_file(entry.target, earlier.target)) {
      fail(path, "names the same file as the output " + earlier.path.string());
    }
  }
  entry.temporary = temporary_beside(entry.target);
  entries_.push_back(entry);
  return entries_.back();
}

fs::path OutputSet::reserve(const fs::path& path) {
  return add(path).temporary;
}

void OutputSet::write(const fs::path& path, const std::function<void(std::ostream&)>& write) {
  const Entry entry = add(path);
  std::FILE* file = create_new(entry.temporary);
  if (file == nullptr) {
    const int error = errno;
    entries_.pop_back();
    fail(path, std::string("cannot create the output file: ") + std::strerror(error));
  }
  int error = 0;
  bool written = false;
  {
    FileSink sink(file);
    std::ostream out(&sink);
    try {
      write(out);
    } catch (...) {
      std::fclose(file);
      remove_quietly(entry.temporary);
      entries_.pop_back();
      throw;
    }
    out.flush();
    written = static_cast<bool>(out);
    error = sink.error();
  }
  if (error == 0 && written) error = sync_file(file);
  errno = 0;
  if (std::fclose(file) != 0 && error == 0 && written) error = errno != 0 ? errno : EIO;
  if (error != 0 || !written) {
    remove_quietly(entry.temporary);
    entries_.pop_back();
    fail(path, "cannot write the output file" +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
}

void OutputSet::place_all() {
  std::vector<Entry> pending;
  pending.swap(entries_);
  std::vector<Placed> placed;
  // Undoes the placed outputs, newest first, and removes every temporary file; says which
  // earlier file could not be put back, and where it is.
  const auto undo = [&]() {
    std::string lost;
    for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
      std::error_code ec;
      if (p->earlier.empty()) {
        fs::remove(p->target, ec);
      } else {
        fs::rename(p->earlier, p->target, ec);
        if (ec) {
          lost += "; the earlier " + p->target.string() + " could not be put back (" +
                  ec.message() + ") and is kept as " + p->earlier.string();
        }
      }
    }
    for (const Entry& entry : pending) remove_quietly(entry.temporary);
    return lost;
  };
  try {
    for (const Entry& entry : pending) {
      placed.push_back(place_one(entry.path, entry.target, entry.temporary, force_));
    }
  } catch (const InputError& error) {
    const std::string lost = undo();
    throw InputError(error.what() + lost);
  } catch (...) {
    undo();
    throw;
  }
  for (const Placed& p : placed) {
    if (!p.earlier.empty()) remove_quietly(p.earlier);
  }
}

void write_output(const fs::path& path,
                  bool force,
                  const std::function<void(std::ostream&)>& write) {
  OutputSet outputs(force);
  outputs.write(path, write);
  outputs.place_all();
}

}  // namespace hostlib
