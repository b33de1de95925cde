// The entry point's arguments for a mesh, formed in one place for bemrun, bemrun-mpi, the
// checks and the Python package.
#ifndef VELDRA_HOSTLIB_MESH_ARGUMENTS_H
#define VELDRA_HOSTLIB_MESH_ARGUMENTS_H

#include <vector>

#include "bem/problem.h"
#include "hostlib/model_file.h"

namespace hostlib {

struct LibraryInfo;
struct Options;

// ncont boundary points followed by npint internal ones (coord npt x 3 and inc nelem x 3,
// column-major), every point of tipo 0. Holds the counts, the material, fator and tipo that the
// arguments point to, so it is neither copied nor moved; coord, inc and rigidez stay the
// caller's and must outlive it.
class MeshArguments {
 public:
  MeshArguments(int ncont,
                int npint,
                int nelem,
                const double* coord,
                const int* inc,
                int opcao,
                double fator,
                double emod,
                double pois,
                double* rigidez);
  // Every node of `mesh` a boundary point.
  MeshArguments(
      const Mesh& mesh, int opcao, double fator, double emod, double pois, double* rigidez);
  // The command line's opcao, material and fator (the library's default when not given).
  MeshArguments(const Mesh& mesh,
                const Options& options,
                const LibraryInfo& library,
                double* rigidez);
  MeshArguments(const MeshArguments&) = delete;
  MeshArguments& operator=(const MeshArguments&) = delete;

  const bem::EntryArguments& get() const { return args_; }
  // fator as the entry point left it (0 under opcao 1 and 3).
  double fator() const { return fator_; }

 private:
  int opcao_, ncont_, npint_, nelem_;
  double fator_, emod_, pois_;
  std::vector<int> tipo_;
  bem::EntryArguments args_;
};

}  // namespace hostlib

#endif
