#include "hostlib/entry_call.h"

#include <chrono>
#include <cmath>
#include <string>

#include "hostlib/errors.h"
#include "hostlib/mesh_arguments.h"

namespace hostlib {

CallResult call_entry_point(const Library& library,
                            const EntryPoint& entry,
                            const Mesh& mesh,
                            const Options& options) {
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  CallResult result;
  // NaN marks every entry the library leaves unwritten.
  result.rigidez.assign(ngl * ngl, std::nan(""));
  {
    const MeshArguments arguments(mesh, options, *entry.library, result.rigidez.data());
    const bem::EntryArguments& a = arguments.get();
    const auto start = std::chrono::steady_clock::now();
    entry.function(a.opcao, a.ncont, a.npint, a.nelem, a.fator, a.emod, a.pois, a.coord, a.tipo,
                   a.inc, a.rigidez);
    const auto end = std::chrono::steady_clock::now();
    result.fator = arguments.fator();
    result.seconds = std::chrono::duration<double>(end - start).count();
  }
  std::size_t bad = 0;
  for (double v : result.rigidez) bad += std::isfinite(v) ? 0 : 1;
  if (bad != 0) {
    throw InputError(library.path().string() + ": " + entry.name + " left " + std::to_string(bad) +
                     " of " + std::to_string(result.rigidez.size()) +
                     " entries of rigidez unwritten or not finite; no output written");
  }
  return result;
}

}  // namespace hostlib
