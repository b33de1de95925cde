// What `--route auto` takes: the dense route while it fits in memory and the mesh is below the
// measured crossover of its library, the H-matrix route beyond, where that route applies.
#ifndef VELDRA_HOSTLIB_ROUTE_CHOICE_H
#define VELDRA_HOSTLIB_ROUTE_CHOICE_H

#include <cstdio>
#include <string>
#include <string_view>

#include "hostlib/library_registry.h"
#include "hostlib/model_file.h"
#include "hostlib/options.h"

namespace hostlib {

// The smallest mesh (points) at which the H-matrix route's K6 comes faster than the dense
// route's, on 2 threads of this 2-core machine, the same mesh through both routes in one
// program (bench_hmatrix, 2026-12-13, machine shared: load average 7 to 9; see README "Large
// meshes"). Below it the dense route is the faster one and also gives rigidez. Each lies
// between the largest mesh measured slower and the smallest measured faster (dense time over
// H-matrix time):
inline constexpr int kCrossoverBemsurf = 800;  // disc: 0.9 at 631 points, 2.0 at 919
inline constexpr int kCrossoverBemdeep = 800;  // embedded box: 0.8 at 531, 1.4 at 1,023
inline constexpr int kCrossoverBemfull = 500;  // spherical cavity: 0.5 at 252, 1.4 to 3.7 from 492

// The crossover of a registry library; 0 for a name the registry does not hold.
int crossover_points(std::string_view library);

// Bytes the dense route holds at its peak for `mesh`: bemrun's rigidez and the library's
// working storage (with h when the library's rigidez holds it; for a library's path, assumed).
double dense_route_bytes(const Mesh& mesh, const Options& options);

// The facts the rule reads.
struct RouteFacts {
  std::string library;         // the LIBRARY operand: a registry name or a path
  int points = 0;              // the mesh's points
  bool rigid_body = false;     // --rigid-body or --foundations given
  bool writes_rigidez = true;  // rigidez written (-o, or the default .npy without --no-matrix)
  bool check = false;          // --check (reads rigidez)
  bool refine = false;         // --refine (reads rigidez)
  int opcao = 3;
  double dense_bytes = 0.0;      // dense_route_bytes
  double available_bytes = 0.0;  // the memory available; 0 when unknown (taken as enough)
};

struct RouteChoice {
  Route route = Route::dense;
  // False when the dense route cannot fit and the H-matrix route does not apply: the run is
  // refused with `reason` as the message.
  bool possible = true;
  std::string reason;  // one line: why this route, or why neither
};

// The rule of --route auto. hmatrix when it applies (a registry library, --rigid-body or
// --foundations, no rigidez written or read, opcao 1 or 3) and the mesh reaches the library's
// crossover or the dense route does not fit; else dense.
RouteChoice choose_route(const RouteFacts& facts);

// The facts of a run whose mesh is loaded.
RouteFacts route_facts(const Options& options, const Mesh& mesh);

// For --route auto: the options with the route the rule takes (hmatrix sets no_matrix), the
// choice printed as the summary line "auto route" on `out`. A run with --refine stays dense without
// reading the mesh (it checks its own storage). Throws InputError for a mesh that cannot be
// read, std::runtime_error with the choice's reason when neither route can run.
Options take_automatic_route(const Options& options, std::FILE* out);

}  // namespace hostlib

#endif
