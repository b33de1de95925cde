#include "hostlib/mesh_arguments.h"

#include <cstddef>

#include "hostlib/options.h"

namespace hostlib {

namespace {

std::size_t point_count(int ncont, int npint) {
  const long long npt = static_cast<long long>(ncont) + npint;
  return npt > 0 ? static_cast<std::size_t>(npt) : 0;
}

}  // namespace

MeshArguments::MeshArguments(int ncont,
                             int npint,
                             int nelem,
                             const double* coord,
                             const int* inc,
                             int opcao,
                             double fator,
                             double emod,
                             double pois,
                             double* rigidez)
    : opcao_(opcao),
      ncont_(ncont),
      npint_(npint),
      nelem_(nelem),
      fator_(fator),
      emod_(emod),
      pois_(pois),
      // Negative counts reach the entry point, which names them.
      tipo_(point_count(ncont, npint), 0),
      args_{&opcao_, &ncont_, &npint_,      &nelem_, &fator_, &emod_,
            &pois_,  coord,   tipo_.data(), inc,     rigidez} {}

MeshArguments::MeshArguments(
    const Mesh& mesh, int opcao, double fator, double emod, double pois, double* rigidez)
    : MeshArguments(mesh.npt(),
                    0,
                    mesh.nelem(),
                    mesh.coord.data(),
                    mesh.inc.data(),
                    opcao,
                    fator,
                    emod,
                    pois,
                    rigidez) {}

MeshArguments::MeshArguments(const Mesh& mesh,
                             const Options& options,
                             const LibraryInfo& library,
                             double* rigidez)
    : MeshArguments(
          mesh, options.opcao, options.fator_value(library), options.emod, options.pois, rigidez) {}

}  // namespace hostlib
