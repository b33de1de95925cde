// bemrun --refine N: a Gmsh geometry meshed at N element sizes, each mesh run through the loaded
// library, and the rigid-body stiffness extrapolated to the element size 0 with its error.
#ifndef VELDRA_HOSTLIB_REFINE_RUN_H
#define VELDRA_HOSTLIB_REFINE_RUN_H

#include <string>
#include <vector>

#include "hostlib/library_loader.h"
#include "hostlib/options.h"

namespace hostlib {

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
