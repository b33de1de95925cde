// One call of a loaded library's entry point on a mesh, as bemrun makes it: the arguments
// formed from the mesh and the command line, rigidez held by the host, the call timed.
#ifndef VELDRA_HOSTLIB_ENTRY_CALL_H
#define VELDRA_HOSTLIB_ENTRY_CALL_H

#include <vector>

#include "hostlib/library_loader.h"
#include "hostlib/model_file.h"
#include "hostlib/options.h"

namespace hostlib {

struct CallResult {
  std::vector<double> rigidez;  // ngl x ngl, column-major
  double fator = 0.0;           // as the entry point left it
  double seconds = 0.0;         // the call's wall time
};

// Calls `entry` with every node of `mesh` a boundary point and the options' opcao, fator and
// material. Throws InputError naming the library when it leaves an entry of rigidez unwritten
// or not finite.
CallResult call_entry_point(const Library& library,
                            const EntryPoint& entry,
                            const Mesh& mesh,
                            const Options& options);

}  // namespace hostlib

#endif
