// Meshing a Gmsh geometry (.geo) with Gmsh itself, run as a child process: the surface mesh of
// one size, written as an ASCII 4.1 .msh file into a private temporary folder.
#ifndef VELDRA_HOSTLIB_GEO_MESH_H
#define VELDRA_HOSTLIB_GEO_MESH_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostlib {

// The size of one mesh: a value for the .geo's size variable (-setnumber NAME VALUE), or else
// Gmsh's element size factor (-clscale FACTOR) over the sizes the .geo gives.
struct GeoSize {
  std::optional<std::string> variable;
  double value = 1.0;  // the variable's value, or the size factor
};

// A folder of the system's temporary folder made for this process alone (mkdtemp: mode 0700),
// removed with its contents on destruction.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& prefix);  // throws InputError
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The command that meshes `geo` into `msh`: gmsh -2 -format msh41 [-setnumber NAME VALUE |
// -clscale FACTOR] GEO -o MSH (`gmsh` is the program, found on PATH when it has no folder).
std::vector<std::string> gmsh_command(const std::string& gmsh,
                                      const std::filesystem::path& geo,
                                      const GeoSize& size,
                                      const std::filesystem::path& msh);

// Runs gmsh_command without a shell, its output and error output going to `log`, waiting at
// most `timeout` (then the child is killed). Throws InputError naming `geo` and the reason when
// Gmsh cannot be started (not installed: the message says which package), ends with a status
// other than 0 or by a signal, takes too long, or writes no mesh; Gmsh's error lines (or the
// end of its output) follow the message.
void mesh_geo(const std::string& gmsh,
              const std::filesystem::path& geo,
              const GeoSize& size,
              const std::filesystem::path& msh,
              const std::filesystem::path& log,
              std::chrono::milliseconds timeout);

}  // namespace hostlib

#endif
