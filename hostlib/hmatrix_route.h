// bemrun's H-matrix route: the rigid body's stiffness K6 by the built-in core's H-matrices,
// without rigidez, for a library of the registry; the run's report and outputs as the dense
// route's, with the route's own figures.
#ifndef VELDRA_HOSTLIB_HMATRIX_ROUTE_H
#define VELDRA_HOSTLIB_HMATRIX_ROUTE_H

#include <cstdio>
#include <string>
#include <vector>

#include "bem/hmatrix/route.h"
#include "hostlib/model_file.h"
#include "hostlib/options.h"
#include "hostlib/result_files.h"
#include "hostlib/rigid_body.h"

namespace hostlib {

struct HMatrixRouteRun {
  RigidBodyStiffness rigid_body;    // K6 and the nodal forces of the six motions
  CoupledStiffness foundations;     // hmatrix_foundations: K and the forces of the motions
  double fator = 0.0;               // as the set-up left it (0 under opcao 1 and 3)
  double seconds = 0.0;             // the whole route's wall time
  double eps = 0.0;                 // the compression tolerance used
  bem::hmatrix::RouteResult route;  // the route's figures (its forces moved to rigid_body)
  // The route's figures, each a summary line: iterations, ranks, compression, storage, the
  // time of each phase.
  std::vector<SummaryLine> figures;
};

// Sets up the problem with the core's own checks for `library` (every node of `mesh` a
// boundary point; the options' opcao, material and tolerance) and computes K6 about
// options.about. An input fault ends as the library's own would; storage beyond the memory
// available throws bem::hmatrix::StorageError before the build; a solve that does not converge
// throws std::runtime_error.
HMatrixRouteRun hmatrix_rigid_body(const Mesh& mesh,
                                   const Options& options,
                                   const LibraryInfo& library);

// The same for several rigid bodies (foundations of load_foundations): K = T' M X for their
// 6F motions, from the route's nodal forces by coupled_from_forces (the dense route's sums);
// rigid_body is left empty.
HMatrixRouteRun hmatrix_foundations(const Mesh& mesh,
                                    const std::vector<Foundation>& bodies,
                                    const Options& options,
                                    const LibraryInfo& library);

// The contact tractions of the bodies' motions from their nodal forces, X = M^-1 F with the
// core's sparse mtrans (M_s (x) I3, M_s the elements' integrals of N_a N_b) for the problem
// `library` sets up on `mesh` with the options: conjugate gradients with M_s's diagonal to a
// relative residual of 1e-13, into s.tractions. Throws std::runtime_error when they do not
// converge (M_s is symmetric positive definite: they do in tens of iterations).
void add_contact_tractions(CoupledStiffness& s,
                           const Mesh& mesh,
                           const Options& options,
                           const LibraryInfo& library);

// The same for one rigid body bonded to every point of `mesh` (--rigid-body), into
// s.tractions: the six motions in the order of s.forces.
void add_contact_tractions(RigidBodyStiffness& s,
                           const Mesh& mesh,
                           const Options& options,
                           const LibraryInfo& library);

// The whole run of `bemrun --route hmatrix`: the mesh read, the outputs checked, K6 computed
// with the progress shown when `show_progress`, the summary, K6 and the route's figures
// printed, --json and --vtk written (with --foundations, the bodies' K). Returns the exit
// status.
int run_hmatrix_route(const Options& options, bool show_progress);

}  // namespace hostlib

#endif
