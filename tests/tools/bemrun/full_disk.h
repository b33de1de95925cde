// A full disk for the tests of bemrun's and bemrun-mpi's outputs: a tmpfs of 64 KiB mounted on
// a folder for the life of the object (this needs root, as the tests have in CI), and a limit
// on the size of the files a child process writes, which works for everyone.
#ifndef VELDRA_TESTS_TOOLS_BEMRUN_FULL_DISK_H
#define VELDRA_TESTS_TOOLS_BEMRUN_FULL_DISK_H

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace bemrun_test {

class FullDisk {
 public:
  // Creates `folder` and mounts the tmpfs on it; mounted() says whether that was permitted.
  explicit FullDisk(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      reason_ = "cannot mount a tmpfs of 64 KiB on " + folder_.string() + " (" +
                std::strerror(errno) + "); the full-disk cases need root";
    }
  }
  ~FullDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

  // Takes the space that is left with a file of its own, so that every later write fails.
  void fill() const {
    const int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    ::close(fd);
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string reason_;
};

// The names in `folder` other than `keep`, such as temporary files left behind.
inline std::vector<std::string> other_entries(const std::filesystem::path& folder,
                                              const std::vector<std::string>& keep) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (!kept) others.push_back(name);
  }
  return others;
}

}  // namespace bemrun_test

#endif
