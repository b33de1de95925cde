#include "tools/bemrun/mesh_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "tools/bemrun/gmsh.h"

namespace bemrun {

LoadedMesh load_mesh(const std::string& path,
                     const std::optional<std::string>& physical,
                     const char* physical_option) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InputError(path + ": cannot open the mesh file: " + std::strerror(errno));
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw InputError(path + ": cannot read the mesh file");
  const std::string text = content.str();
  LoadedMesh loaded;
  if (looks_like_gmsh(text)) {
    GmshMesh g = parse_gmsh(text, path, physical);
    loaded.mesh = std::move(g.mesh);
    loaded.unused_nodes = g.unused_nodes;
    loaded.physical_surfaces = std::move(g.physical_surfaces);
    return loaded;
  }
  if (physical) {
    throw InputError(path + ": " + physical_option +
                     " selects a surface of a Gmsh mesh; this is a model data file");
  }
  loaded.mesh = parse_model(text, path);
  return loaded;
}

}  // namespace bemrun
