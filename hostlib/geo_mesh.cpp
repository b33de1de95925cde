#include "hostlib/geo_mesh.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "hostlib/errors.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace hostlib {
namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Gmsh's error lines from its log, or the last lines when it wrote none, at most 20.
std::string gmsh_errors(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<std::string> errors, all;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Error", 0) == 0) errors.push_back(line);
    all.push_back(line);
  }
  std::vector<std::string>& shown = errors.empty() ? all : errors;
  const std::size_t first = shown.size() > 20 ? shown.size() - 20 : 0;
  std::string text;
  for (std::size_t i = first; i < shown.size(); ++i) text += "\n  " + shown[i];
  return text;
}

}  // namespace

std::vector<std::string> gmsh_command(const std::string& gmsh,
                                      const std::filesystem::path& geo,
                                      const GeoSize& size,
                                      const std::filesystem::path& msh) {
  std::vector<std::string> command{gmsh, "-2", "-format", "msh41"};
  if (size.variable) {
    command.insert(command.end(), {"-setnumber", *size.variable, number(size.value)});
  } else {
    command.insert(command.end(), {"-clscale", number(size.value)});
  }
  command.insert(command.end(), {geo.string(), "-o", msh.string()});
  return command;
}

#ifndef _WIN32

PrivateFolder::PrivateFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw InputError(pattern + ": cannot make a temporary folder: " + std::strerror(errno));
  }
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void mesh_geo(const std::string& gmsh,
              const std::filesystem::path& geo,
              const GeoSize& size,
              const std::filesystem::path& msh,
              const std::filesystem::path& log,
              std::chrono::milliseconds timeout) {
  const std::vector<std::string> command = gmsh_command(gmsh, geo, size, msh);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, gmsh.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  const std::string what = geo.string() + ": Gmsh";
  if (spawned != 0) {
    throw InputError(what + " (" + gmsh + ") cannot be started: " + std::strerror(spawned) +
                     (spawned == ENOENT ? " (install Gmsh: apt-get install gmsh)" : ""));
  }
  // Polled, so that a Gmsh that never ends is stopped at the bound.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      throw InputError(what + ": cannot wait for the child process: " + std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw InputError(what + " did not finish within " + std::to_string(timeout.count() / 1000) +
                       " s and was stopped" + gmsh_errors(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFSIGNALED(status)) {
    throw InputError(what + " was ended by signal " + std::to_string(WTERMSIG(status)) +
                     gmsh_errors(log));
  }
  if (WEXITSTATUS(status) != 0) {
    throw InputError(what + " refused the geometry (status " + std::to_string(WEXITSTATUS(status)) +
                     "):" + gmsh_errors(log));
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(msh, error) ||
      std::filesystem::file_size(msh, error) == 0) {
    throw InputError(what + " wrote no mesh" + gmsh_errors(log));
  }
}

#else

PrivateFolder::PrivateFolder(const std::string&) {
  throw InputError("meshing a .geo with Gmsh is available on POSIX systems only");
}

PrivateFolder::~PrivateFolder() = default;

void mesh_geo(const std::string&,
              const std::filesystem::path& geo,
              const GeoSize&,
              const std::filesystem::path&,
              const std::filesystem::path&,
              std::chrono::milliseconds) {
  throw InputError(geo.string() + ": meshing with Gmsh is available on POSIX systems only");
}

#endif

}  // namespace hostlib
