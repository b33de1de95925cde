#include "tools/bemrun-mpi/arguments.h"

namespace bemrun_mpi {

const hostlib::Host& mpi_host() {
  static const std::string library = hostlib::library_names() +
                                     ": the library whose computation is done\n"
                                     "         (its code is built into bemrun-mpi)\n";
  static const hostlib::Host host{
      "bemrun-mpi",
      "usage: mpirun -np P bemrun-mpi [options] LIBRARY MESH\n\n"
      "Computes rigidez as the library LIBRARY does, for the triangle mesh of MESH, on P\n"
      "processes: g and h, the inversions and the products are held in ScaLAPACK's 2-D\n"
      "block-cyclic layout, so each process holds about 3/P of a matrix of order 3 npt. Every\n"
      "process reads MESH. All processes write the .npy file together (MPI-IO), so both must\n"
      "lie on a file system that every process sees. Messages come from rank 0; a failing\n"
      "process ends the whole job.\n",
      library.c_str(),
      false,
      "no progress lines",
      "The rigid body and the checks need only products of rigidez with a few vectors, which\n"
      "the processes form from the parts they hold.\n\n"
      "exit status: 0 done, 1 input error or failure, 2 usage error",
      false};
  return host;
}

Arguments parse_arguments(const std::vector<std::string>& arguments) {
  Arguments a;
  a.options = hostlib::parse_options(arguments, mpi_host());
  if (!a.options.help && !a.options.version) a.library = hostlib::library_named(a.options.library);
  return a;
}

std::string usage_text() {
  return hostlib::usage_text(mpi_host());
}

}  // namespace bemrun_mpi
