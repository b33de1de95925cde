// bemrun --refine N: a Gmsh geometry meshed at N element sizes, each mesh run through the loaded
// library, and the rigid-body stiffness extrapolated to the element size 0 with its error.
#ifndef VELDRA_HOSTLIB_REFINE_RUN_H
#define VELDRA_HOSTLIB_REFINE_RUN_H

#include <string>
#include <vector>

#include "hostlib/convergence.h"
#include "hostlib/library_loader.h"
#include "hostlib/options.h"
#include "hostlib/rigid_body.h"

namespace hostlib {

// One term of K6 extrapolated over the levels.
struct TermExtrapolation {
  std::string name;  // "Kzz (uz)", "ux-ry"
  int row = 0, column = 0;
  std::vector<double> values;  // one per level, coarse to fine
  Extrapolation result;
};

// The terms of K6 (the symmetric part of each level, coarse to fine, with h = points^(-1/2))
// extrapolated to h -> 0: the diagonal and the sway-rocking couplings ux-ry and uy-rx, these
// only where the finest level's is above 1e-3 of its diagonal terms' geometric mean (below, it
// is zero by the mesh's symmetry and its digits are rounding).
std::vector<TermExtrapolation> extrapolate_stiffness(const std::vector<double>& h,
                                                     const std::vector<Matrix6>& k);

// The element sizes of the levels from coarse to fine: the finest is the .geo's own sizes (size
// factor 1) or --size-variable's value, each coarser one `ratio` times the next.
std::vector<double> refine_sizes(const Options& options);

// Meshes options.model (a .geo) at options.refine sizes with Gmsh (in a private temporary
// folder, removed afterwards) and prints the points of every level, checks that the finest fits
// in memory, runs `entry` on each, prints every K6 term of each level with its extrapolation,
// error estimate and observed order, warns (on stderr) for terms not yet in the asymptotic
// range, and writes the same to --json. Writes no rigidez. Throws InputError naming the level
// and the file for every fault (Gmsh missing or refusing the geometry, a level with no more
// points than the one before, a mesh too large). Returns the exit status.
int run_refine(const Options& options, const Library& library, const EntryPoint& entry);

}  // namespace hostlib

#endif
