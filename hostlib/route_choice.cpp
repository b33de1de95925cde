/*
 * Picks the dense or H-matrix route for --route auto. route_facts gathers the options, the mesh
 * size, the dense route's estimated peak bytes and the available memory. choose_route first asks
 * hmatrix_obstacle whether the H-matrix route applies at all, then decides by memory fit and the
 * library's crossover point count. take_automatic_route loads the mesh the run will read, applies
 * the choice to a copy of the options and prints its reason.
 */
#include "hostlib/route_choice.h"

#include <cstdio>
#include <stdexcept>

#include "bem/matrizgeqf.h"
#include "bem/parallel.h"
#include "bem/platform/platform.h"
#include "hostlib/checks.h"
#include "hostlib/mesh_input.h"
#include "hostlib/result_files.h"
#include "hostlib/rigid_body.h"

namespace hostlib {

namespace {

// Inserts a comma every three digits from the right, so 1234567 becomes "1,234,567".
std::string thousands(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// Divides by 2^30 and prints one decimal, so 1.5 x 2^30 bytes gives "1.5 GiB".
std::string gib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
  return text;
}

// Why the H-matrix route does not apply to the run; empty when it does.
std::string hmatrix_obstacle(const RouteFacts& f) {
  // The checks run in this order and the first one that fails is the reason given. A zero
  // crossover marks a name outside the registry, which covers a library's path.
  if (crossover_points(f.library) == 0) {
    return "the H-matrix route runs the built-in core: LIBRARY must be " + library_names() +
           ", not a library's path";
  }
  if (!f.rigid_body) return "the H-matrix route needs --rigid-body X,Y,Z or --foundations NAME,...";
  if (f.refine) return "--refine reads rigidez, which the H-matrix route does not form";
  if (f.check) return "--check reads rigidez, which the H-matrix route does not form";
  if (f.writes_rigidez) {
    return "rigidez is written (-o, or the .npy by default), which the H-matrix route does not "
           "form: --no-matrix leaves it out";
  }
  if (f.opcao == 2) return "the H-matrix route takes --opcao 1 or 3, not 2";
  return {};
}

}  // namespace

int crossover_points(std::string_view library) {
  if (library == "bemsurf") return kCrossoverBemsurf;
  if (library == "bemdeep") return kCrossoverBemdeep;
  if (library == "bemfull") return kCrossoverBemfull;
  return 0;
}

// Peak = 8 bytes x ngl^2 for rigidez plus the library's working storage. 1,000 points give ngl
// 3,000 and 72,000,000 bytes for rigidez alone. For a path rather than a registry name, fator
// falls back to the option or 0.5, and h_in_rigidez is assumed true.
double dense_route_bytes(const Mesh& mesh, const Options& options) {
  const LibraryInfo* library = library_named(options.library);
  const double fator =
      library != nullptr ? options.fator_value(*library) : options.fator.value_or(0.5);
  const bem::Problem p = core_problem(mesh, options.opcao, fator);
  bool h_in_rigidez = true;
  if (library != nullptr) {
    visit_traits(*library, [&]<class T>(std::type_identity<T>) { h_in_rigidez = T::h_in_rigidez; });
  }
  const double ngl = 3.0 * mesh.npt();
  return 8.0 * ngl * ngl + bem::working_storage_bytes(p, bem::thread_count(), h_in_rigidez);
}

RouteChoice choose_route(const RouteFacts& f) {
  const int crossover = crossover_points(f.library);
  // A non-positive available figure means unknown and counts as fitting.
  const bool fits = f.available_bytes <= 0.0 || f.dense_bytes <= f.available_bytes;
  const std::string points = thousands(f.points) + " points";
  const std::string dense_need =
      "the dense route needs " + gib(f.dense_bytes) + ", " + gib(f.available_bytes) + " available";
  const std::string obstacle = hmatrix_obstacle(f);
  RouteChoice choice;
  // When the H-matrix route cannot apply, dense is chosen, and it is marked impossible only if it
  // also does not fit.
  if (!obstacle.empty()) {
    choice.route = Route::dense;
    choice.possible = fits;
    choice.reason = fits ? "dense: " + obstacle : points + ": " + dense_need + ", and " + obstacle;
    return choice;
  }
  const std::string at = f.library + "'s measured crossover of " + thousands(crossover) + " points";
  // A dense route that does not fit sends the run to the H-matrix route whatever the crossover.
  // Otherwise the point count decides, with the crossover itself counting as H-matrix.
  if (!fits) {
    choice.route = Route::hmatrix;
    choice.reason = "hmatrix: " + points + ", " + dense_need;
  } else if (f.points >= crossover) {
    choice.route = Route::hmatrix;
    choice.reason = "hmatrix: " + points + ", at or above " + at;
  } else {
    choice.route = Route::dense;
    choice.reason = "dense: " + points + ", below " + at;
  }
  return choice;
}

RouteFacts route_facts(const Options& options, const Mesh& mesh) {
  RouteFacts f;
  f.library = options.library;
  f.points = mesh.npt();
  f.rigid_body = options.about.has_value() || !options.foundations.empty();
  f.writes_rigidez = !options.no_matrix;
  f.check = options.check;
  f.refine = options.refine != 0;
  f.opcao = options.opcao;
  f.dense_bytes = dense_route_bytes(mesh, options);
  f.available_bytes = static_cast<double>(bem::platform::available_memory_bytes());
  return f;
}

// --refine is settled before any mesh is read, so no loading cost or load error arises for it.
Options take_automatic_route(const Options& options, std::FILE* out) {
  Options chosen = options;
  if (options.refine != 0) {
    chosen.route = Route::dense;
    print_summary_line(out, "auto route", "dense: --refine reads rigidez");
    return chosen;
  }
  // The mesh the run reads: with --foundations the union of the named surfaces.
  const Mesh mesh =
      options.foundations.empty()
          ? load_mesh(options.model, options.physical).mesh
          : load_foundations(options.model, options.foundations, options.about).loaded.mesh;
  const RouteChoice choice = choose_route(route_facts(options, mesh));
  // Neither route can run: the reason becomes the message, prefixed by the model path.
  if (!choice.possible) throw std::runtime_error(options.model + ": " + choice.reason);
  chosen.route = choice.route;
  // The H-matrix route forms no rigidez, so the chosen options write none.
  if (choice.route == Route::hmatrix) chosen.no_matrix = true;
  print_summary_line(out, "auto route", choice.reason);
  return chosen;
}

}  // namespace hostlib
