#include "tools/bemrun-mpi/arguments.h"

namespace bemrun_mpi {

Arguments parse_arguments(const std::vector<std::string>& arguments) {
  Arguments a;
  a.options = bemrun::parse_options(arguments);
  if (a.options.help || a.options.version) return a;
  const std::string& name = a.options.library;
  if (name == "bemfull") {
    a.library = Library::bemfull;
  } else if (name == "bemdeep") {
    a.library = Library::bemdeep;
  } else if (name == "bemsurf") {
    a.library = Library::bemsurf;
  } else {
    throw bemrun::UsageError(
        "LIBRARY is bemfull, bemdeep or bemsurf (their code is built into "
        "bemrun-mpi); got '" +
        name + "'");
  }
  return a;
}

std::string usage_text() {
  return R"(usage: mpirun -np P bemrun-mpi [options] LIBRARY MESH

Computes rigidez as the library LIBRARY (bemfull, bemdeep or bemsurf) does, for the triangle
mesh of MESH, on P processes: g and h, the inversions and the products are held in
ScaLAPACK's 2-D block-cyclic layout, so each process holds about 3/P of a matrix of order
3 npt. MESH is a Gmsh mesh (.msh, ASCII 4.1 or 2.2: its 3-node triangles are the elements) or
a model data file; every process reads it. All processes write the .npy file together
(MPI-IO), so both must lie on a file system that every process sees. Messages come from
rank 0; a failing process ends the whole job.

The options are bemrun's:
  -o FILE.npy        output (default: MESH's base name + .npy, current folder)
  --force            replace outputs that exist (never a device, FIFO, folder)
  --opcao 1|2|3      source points 1: on the boundary points; 2: moved outside;
                     3: as 1, elements at the point integrated around it (1)
  --fator F          outside-point multiplier (0.5 under --opcao 2, 0.05 for bemsurf;
                     0 under 1, 3)
  --emod E           Young's modulus (1.0)
  --pois NU          Poisson's ratio (0.25)
  --physical NAME    only the triangles of the Gmsh physical surface NAME
  --rigid-body X,Y,Z print the 6 x 6 stiffness of the rigid body about X,Y,Z
  --check            print the checks: rigid translation and dilatation (closed
                     surface) or rigid footing (surface x3 = 0)
  --json FILE        write a summary of the run for scripts
  --vtk FILE.vtu     write the mesh and the results for ParaView
  -q, --quiet        no progress lines
  --version          print the version
  -h, --help         print this text
The rigid body and the checks need only products of rigidez with a few vectors, which the
processes form from the parts they hold.

exit status: 0 done, 1 input error or failure, 2 usage error
)";
}

}  // namespace bemrun_mpi
