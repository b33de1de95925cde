// Reading the mesh that bemrun and bemrun-mpi are given: a Gmsh file or a model data file,
// told apart by the file's first line.
#ifndef VELDRA_HOSTLIB_MESH_INPUT_H
#define VELDRA_HOSTLIB_MESH_INPUT_H

#include <optional>
#include <string>
#include <vector>

#include "hostlib/errors.h"
#include "hostlib/model_file.h"

namespace hostlib {

struct LoadedMesh {
  Mesh mesh;
  int unused_nodes = 0;  // nodes of a Gmsh file that no selected triangle uses (dropped)
  std::vector<std::string> physical_surfaces;  // names of a Gmsh file's physical surfaces
};

// Reads `path`: a Gmsh mesh when it starts with "$MeshFormat" (with `physical`, only the
// triangles of that physical surface), else a model data file. Throws InputError naming the
// file (and the line) for a file that cannot be read, a fault in either format, and
// `physical` given for a model data file (the message names the caller's option for it).
LoadedMesh load_mesh(const std::string& path,
                     const std::optional<std::string>& physical,
                     const char* physical_option = "--physical");

}  // namespace hostlib

#endif
