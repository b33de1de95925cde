#include "tools/bemrun-mpi/arguments.h"

namespace bemrun_mpi {

Arguments parse_arguments(const std::vector<std::string>& arguments) {
  Arguments a;
  a.options = bemrun::parse_options(arguments);
  if (a.options.help) return a;
  if (a.options.check) {
    throw bemrun::UsageError(
        "--check needs the whole of rigidez in one process; run the checks "
        "with bemrun, or on the .npy file");
  }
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
  return R"(usage: mpirun -np P bemrun-mpi [options] LIBRARY MODEL.txt

Computes rigidez as the library LIBRARY (bemfull, bemdeep or bemsurf) does, for the triangle
mesh of a model data file, on P processes: g and h, the inversions and the products are held
in ScaLAPACK's 2-D block-cyclic layout, so each process holds about 3/P of a matrix of
order 3 npt. Every process reads MODEL.txt; all write the .npy file together (MPI-IO), so both
must lie on a file system that every process sees. Messages come from rank 0; a failing
process ends the whole job.

The options are bemrun's:
  -o, --output FILE  the .npy file (default: MODEL's base name with .npy, here)
  --opcao N          1, 2 or 3 (default 1)
  --fator X          under opcao 2 (default 0.5; 0.05 for bemsurf)
  --emod X           Young's modulus (default 1)
  --pois X           Poisson's ratio (default 0.25)
  --help             this text

exit status: 0 done, 1 input error or failure, 2 usage error
)";
}

}  // namespace bemrun_mpi
