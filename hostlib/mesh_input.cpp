#include "hostlib/mesh_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include "hostlib/gmsh.h"

namespace hostlib {

LoadedMesh load_mesh(const std::string& path,
                     const std::optional<std::string>& physical,
                     const char* physical_option) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InputError(path + ": cannot open the mesh file: " + std::strerror(errno));
  }
  // Read at once into a string of the file's size: a file too large for the memory left is
  // this file's error, not a shortage for the matrices.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  const auto too_large = [&] {
    return InputError(path + ": not enough memory to read the mesh file (" +
                      std::to_string(static_cast<long long>(size)) + " bytes)");
  };
  std::string text;
  if (size > 0 && static_cast<unsigned long long>(size) >= text.max_size()) throw too_large();
  try {
    if (size > 0) {
      text.resize(static_cast<std::size_t>(size));
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<std::size_t>(in.gcount()));
    } else if (size < 0) {  // not seekable (a pipe): read to its end
      in.clear();
      std::ostringstream content;
      content << in.rdbuf();
      text = content.str();
    }
  } catch (const std::bad_alloc&) {
    throw too_large();
  }
  if (in.bad()) throw InputError(path + ": cannot read the mesh file");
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

}  // namespace hostlib
