// Reading a Gmsh mesh (.msh, ASCII, format versions 4.1 and 2.2) into the arrays of a library
// call: the 3-node triangles are the boundary elements; points, lines and volume elements are
// skipped; nodes that no triangle uses are dropped.
#ifndef VELDRA_HOSTLIB_GMSH_H
#define VELDRA_HOSTLIB_GMSH_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/errors.h"
#include "hostlib/model_file.h"

namespace hostlib {

struct GmshMesh {
  Mesh mesh;                 // node_number holds the Gmsh node tags; points in file order
  int unused_nodes = 0;      // nodes of the file that no selected triangle uses (dropped)
  int skipped_elements = 0;  // point, line and volume elements, and triangles not selected
  std::vector<std::string> physical_surfaces;  // names of the physical surfaces, sorted
};

// Parses the text of a .msh file. With `physical`, only the triangles of the physical surface
// of that name are taken. Throws InputError naming `file_name` and the line for: a binary file
// or another format version, a section without its end, a malformed or truncated record, a
// duplicate node tag, a surface element other than the 3-node triangle, an unknown node, a
// repeated corner, zero area, an unknown physical name, and a mesh without triangles.
GmshMesh parse_gmsh(std::string_view text,
                    const std::string& file_name,
                    const std::optional<std::string>& physical);

// Reads the file and parses it; a file that cannot be read is an InputError.
GmshMesh read_gmsh_file(const std::string& path, const std::optional<std::string>& physical);

// True when the text starts with a Gmsh "$MeshFormat" section.
bool looks_like_gmsh(std::string_view text);

}  // namespace hostlib

#endif
