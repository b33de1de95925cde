#include "hostlib/hmatrix_route.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "bem/driver.h"
#include "bem/hmatrix/mtrans.h"
#include "bem/hmatrix/point_elements.h"
#include "hostlib/library_registry.h"
#include "hostlib/mesh_arguments.h"
#include "hostlib/mesh_input.h"
#include "hostlib/output_file.h"
#include "hostlib/progress.h"

namespace hostlib {
namespace {

std::string format(const char* f, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, f, a, b, c, d);
  return text;
}

std::vector<SummaryLine> route_figures(const bem::hmatrix::RouteResult& r, double eps) {
  const double mib = 1024.0 * 1024.0;
  return {
      {"route", format("hmatrix (tolerance %.1e, no rigidez formed)", eps)},
      {"iterations",
       format(r.iterations.size() == 6
                  ? "%.0f at most over the six motions (GMRES, block-diagonal preconditioner)"
                  : "%.0f at most over the %.0f motions (GMRES, block-diagonal preconditioner)",
              static_cast<double>(r.largest_iterations()),
              static_cast<double>(r.iterations.size()))},
      {"ranks", format("mean %.1f, largest %.0f (%.0f low-rank and %.0f dense leaves)", r.mean_rank,
                       static_cast<double>(r.largest_rank), static_cast<double>(r.low_rank_leaves),
                       static_cast<double>(r.dense_leaves))},
      {"compression", format("%.3f of the dense storage", r.compression)},
      {"storage", format("%.1f MiB, near field %.1f MiB (estimated %.1f MiB before the build)",
                         static_cast<double>(r.storage_bytes) / mib,
                         static_cast<double>(r.dense_bytes) / mib, r.estimated_bytes / mib)},
      {"time by phase",
       format("clustering %.2f s, compression %.2f s, preconditioner %.2f s, "
              "iterations %.2f s",
              r.times.clustering, r.times.compression, r.times.preconditioner, r.times.iterations)},
      {"time estimated",
       format("%.1f s before the build (compression %.1f s, iterations %.1f s)",
              r.estimated_seconds, r.estimated.compression, r.estimated.iterations)},
  };
}

}  // namespace

// The route's motions T (3 npt x count, column-major) for the problem of `mesh`; the result's
// nodal forces handed to `finish` as count columns, then dropped from run.route.
template <class Finish>
HMatrixRouteRun run_motions(const Mesh& mesh,
                            const Options& options,
                            const LibraryInfo& library,
                            const std::vector<double>& motions,
                            int count,
                            Finish finish) {
  HMatrixRouteRun run;
  const MeshArguments arguments(mesh, options, library, nullptr);
  bem::hmatrix::RouteOptions route;
  if (options.tolerance) route.eps = *options.tolerance;
  run.eps = route.eps;
  // The estimate before the work, so that a run that will take hours is seen at once.
  if (!options.quiet) {
    route.on_estimate = [](void*, double bytes, double seconds) {
      std::fprintf(stderr, "\rbemrun: H-matrix route estimated: %.1f MiB, about %.0f s\n",
                   bytes / (1024.0 * 1024.0), seconds);
    };
  }
  const auto start = std::chrono::steady_clock::now();
  visit_traits(library, [&]<class Traits>(std::type_identity<Traits>) {
    bem::Problem p;
    const double base = bem::set_up_problem<Traits>(arguments.get(), p);
    run.route = bem::hmatrix::motions_stiffness_hmatrix<Traits>(p, base, motions, count, route);
    const bem::hmatrix::RouteResult& r = run.route;
    std::vector<std::vector<double>> forces(static_cast<std::size_t>(count));
    const std::size_t ngl = static_cast<std::size_t>(p.ngl);
    for (std::size_t j = 0; j < forces.size(); ++j) {
      forces[j].assign(r.forces.begin() + static_cast<std::ptrdiff_t>(j * ngl),
                       r.forces.begin() + static_cast<std::ptrdiff_t>((j + 1) * ngl));
    }
    finish(run, std::move(forces));
    run.route.forces = {};
    run.fator = p.fator;
    run.figures = route_figures(r, route.eps);
  });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

HMatrixRouteRun hmatrix_rigid_body(const Mesh& mesh,
                                   const Options& options,
                                   const LibraryInfo& library) {
  const std::array<double, 3> about = options.about.value_or(std::array<double, 3>{});
  std::vector<double> motions;
  for (int j = 0; j < 6; ++j) {
    const std::vector<double> column = rigid_motion(mesh, about, j);
    motions.insert(motions.end(), column.begin(), column.end());
  }
  return run_motions(mesh, options, library, motions, 6,
                     [&](HMatrixRouteRun& run, std::vector<std::vector<double>> columns) {
                       // The host's K6 from the nodal forces (the dense route's sums).
                       std::array<std::vector<double>, 6> forces;
                       for (std::size_t j = 0; j < 6; ++j) forces[j] = std::move(columns[j]);
                       run.rigid_body = rigid_body_from_forces(mesh, about, std::move(forces));
                       const auto& k = run.route.stiffness;
                       for (std::size_t i = 0; i < 6; ++i) {
                         for (std::size_t j = 0; j < 6; ++j) run.route.k[i][j] = k[i * 6 + j];
                       }
                     });
}

HMatrixRouteRun hmatrix_foundations(const Mesh& mesh,
                                    const std::vector<Foundation>& bodies,
                                    const Options& options,
                                    const LibraryInfo& library) {
  return run_motions(mesh, options, library, foundation_motions(mesh, bodies),
                     6 * static_cast<int>(bodies.size()),
                     [&](HMatrixRouteRun& run, std::vector<std::vector<double>> columns) {
                       run.foundations = coupled_from_forces(mesh, bodies, std::move(columns));
                     });
}

namespace {

// x = (M_s (x) I3)^-1 f (3 npt values): conjugate gradients on each direction with M_s's
// diagonal as preconditioner, every sum in a fixed order.
std::vector<double> solve_mtrans(const bem::hmatrix::SparseMtrans& m,
                                 const std::vector<double>& f) {
  const auto n = static_cast<std::size_t>(m.points());
  std::vector<double> x(3 * n, 0.0), diagonal(n, 0.0);
  for (std::size_t a = 0; a < n; ++a) {
    const auto columns = m.columns(static_cast<bem::index_t>(a));
    const auto values = m.values(static_cast<bem::index_t>(a));
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (static_cast<std::size_t>(columns[k]) == a) diagonal[a] = values[k];
    }
  }
  const auto product = [&](const std::vector<double>& v, std::vector<double>& out) {
    for (std::size_t a = 0; a < n; ++a) {
      const auto columns = m.columns(static_cast<bem::index_t>(a));
      const auto values = m.values(static_cast<bem::index_t>(a));
      double sum = 0.0;
      for (std::size_t k = 0; k < columns.size(); ++k) {
        sum += values[k] * v[static_cast<std::size_t>(columns[k])];
      }
      out[a] = sum;
    }
  };
  const auto dot = [n](const std::vector<double>& u, const std::vector<double>& v) {
    double sum = 0.0;
    for (std::size_t a = 0; a < n; ++a) sum += u[a] * v[a];
    return sum;
  };
  std::vector<double> b(n), r(n), z(n), p(n), q(n), y(n);
  for (std::size_t d = 0; d < 3; ++d) {
    for (std::size_t a = 0; a < n; ++a) b[a] = f[3 * a + d];
    const double norm = std::sqrt(dot(b, b));
    std::fill(y.begin(), y.end(), 0.0);
    if (norm > 0.0) {
      r = b;
      for (std::size_t a = 0; a < n; ++a) z[a] = r[a] / diagonal[a];
      p = z;
      double rz = dot(r, z);
      bool converged = false;
      for (int iteration = 0; iteration < 1000 && !converged; ++iteration) {
        product(p, q);
        const double alpha = rz / dot(p, q);
        for (std::size_t a = 0; a < n; ++a) {
          y[a] += alpha * p[a];
          r[a] -= alpha * q[a];
        }
        converged = std::sqrt(dot(r, r)) <= 1e-13 * norm;
        for (std::size_t a = 0; a < n; ++a) z[a] = r[a] / diagonal[a];
        const double next = dot(r, z);
        for (std::size_t a = 0; a < n; ++a) p[a] = z[a] + (next / rz) * p[a];
        rz = next;
      }
      if (!converged) {
        throw std::runtime_error(
            "the contact tractions did not converge (conjugate gradients on mtrans)");
      }
    }
    for (std::size_t a = 0; a < n; ++a) x[3 * a + d] = y[a];
  }
  return x;
}

// M^-1 f for each nodal force vector of `forces`, M the sparse mtrans of the problem `library`
// sets up on `mesh` with the options.
template <class Forces>
std::vector<std::vector<double>> contact_tractions(const Forces& forces,
                                                   const Mesh& mesh,
                                                   const Options& options,
                                                   const LibraryInfo& library) {
  const MeshArguments arguments(mesh, options, library, nullptr);
  std::vector<std::vector<double>> tractions;
  visit_traits(library, [&]<class Traits>(std::type_identity<Traits>) {
    bem::Problem p;
    bem::set_up_problem<Traits>(arguments.get(), p);
    const bem::hmatrix::PointElements around(p);
    const bem::hmatrix::SparseMtrans m(p, around);
    for (const std::vector<double>& f : forces) tractions.push_back(solve_mtrans(m, f));
  });
  return tractions;
}

}  // namespace

void add_contact_tractions(CoupledStiffness& s,
                           const Mesh& mesh,
                           const Options& options,
                           const LibraryInfo& library) {
  s.tractions = contact_tractions(s.forces, mesh, options, library);
}

void add_contact_tractions(RigidBodyStiffness& s,
                           const Mesh& mesh,
                           const Options& options,
                           const LibraryInfo& library) {
  s.tractions = contact_tractions(s.forces, mesh, options, library);
}

int run_hmatrix_route(const Options& options, bool show_progress) {
  const LibraryInfo* library = library_named(options.library);
  if (library == nullptr) {
    throw InputError("--route hmatrix needs a library's name (" + library_names() + "); got '" +
                     options.library + "'");
  }
  if (options.tolerance && *options.tolerance > bem::hmatrix::kDefaultRouteTolerance) {
    std::fprintf(stderr,
                 "bemrun: warning: --tolerance %g is looser than the default %g, the tolerance "
                 "measured to keep K6 within 1e-3 of the dense route\n",
                 *options.tolerance, bem::hmatrix::kDefaultRouteTolerance);
  }
  FoundationsMesh input;
  if (options.foundations.empty()) {
    input.loaded = load_mesh(options.model, options.physical);
  } else {
    input = load_foundations(options.model, options.foundations, options.about);
  }
  const Mesh& mesh = input.loaded.mesh;
  check_run_outputs(options);
  print_mesh_notes("bemrun", input.loaded, *library);
  HMatrixRouteRun run;
  {
    const ProgressDisplay progress(show_progress);
    run = input.bodies.empty() ? hmatrix_rigid_body(mesh, options, *library)
                               : hmatrix_foundations(mesh, input.bodies, options, *library);
  }
  OutputSet outputs(options.force);
  RunSummary summary = summary_of(options, mesh, *library, options.library, run.fator, run.seconds);
  summary.library_note = " (built in)";
  summary.measured_lines.insert(summary.measured_lines.end(), run.figures.begin(),
                                run.figures.end());
  print_summary(stdout, summary);
  if (input.bodies.empty()) {
    print_rigid_body(stdout, run.rigid_body, options.emod_given);
    if (options.vtk) add_contact_tractions(run.rigid_body, mesh, options, *library);
    summary.rigid_body = &run.rigid_body;
  } else {
    print_foundations(stdout, mesh, run.foundations, options.emod_given);
    if (options.vtk) add_contact_tractions(run.foundations, mesh, options, *library);
    // One body is today's rigid body: its K6 and fields in the outputs as well.
    if (input.bodies.size() == 1) {
      run.rigid_body = single_body(mesh, run.foundations);
      summary.rigid_body = &run.rigid_body;
    }
    summary.foundations = &run.foundations;
  }
  write_side_outputs(outputs, options.json, options.vtk, mesh, summary);
  outputs.place_all();
  print_outputs(options, 3LL * mesh.npt());
  return 0;
}

}  // namespace hostlib
