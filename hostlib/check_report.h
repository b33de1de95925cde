// The report of bemrun's --check, from the products of rigidez that the checks need.
#ifndef VELDRA_HOSTLIB_CHECK_REPORT_H
#define VELDRA_HOSTLIB_CHECK_REPORT_H

#include <cstdio>
#include <string>

#include "hostlib/checks.h"
#include "hostlib/library_registry.h"
#include "hostlib/model_file.h"

namespace hostlib {

// Prints to `out` the side of the solid and the largest aspect ratio (with a warning under
// opcao 1 beyond kAspectOpcaoOne), then for a half-space library on a mesh of x3 = 0 the rigid
// footing check (its vertical stiffness against the rigid circle of the same area, in per cent,
// saying when the outline is not a circle; for a rectangular outline also every term against
// Gazetas' surface formulas), else for a closed surface around the solid the rigid translation and
// (pois below 0.5) uniform dilatation checks, or why they are not done.
void print_checks(std::FILE* out,
                  const Mesh& mesh,
                  int opcao,
                  double emod,
                  double pois,
                  const LibraryInfo& library,
                  const CheckProducts& products);

}  // namespace hostlib

#endif
