// The H-matrix route of K6 against the dense route, per solution and size: points, time of
// each phase, peak memory (getrusage), GMRES iterations, ranks, compression, and K6's
// largest difference from the dense route (each term against the largest diagonal term of its
// kind) where the dense route runs too. Each size runs in a child process of its own, the
// H-matrix route first, so that its peak memory is its own.
//
//   bench_hmatrix [--dense-max N] [--tolerance EPS] [points ...]   (default 2000 4000 8000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bem/driver.h"
#include "bem/hmatrix/route.h"
#include "bench/meshes.h"
#include "hostlib/library_registry.h"
#include "hostlib/mesh_arguments.h"
#include "hostlib/rigid_body.h"

namespace {

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Case {
  const char* name;
  const char* library;
  bool surface;  // a disc on x3 = 0, else a sphere (the solid outside it)
  double depth;  // of the sphere's centre
};

// The case's mesh of about `points` points, as the host reads one.
hostlib::Mesh case_mesh(const Case& c, int points) {
  bench::Mesh m;
  if (c.surface) {
    int rings = 1;
    while (1 + 3 * (rings + 1) * (rings + 2) <= points) ++rings;
    m = bench::surface_disc(rings);
  } else {
    int f = 1;
    while (10 * (f + 1) * (f + 1) + 2 <= points) ++f;
    m = bench::geodesic_sphere(f);
  }
  hostlib::Mesh h;
  const std::size_t npt = m.points.size(), nelem = m.elements.size();
  h.coord.resize(3 * npt);
  for (std::size_t i = 0; i < npt; ++i) {
    for (std::size_t k = 0; k < 3; ++k) h.coord[k * npt + i] = m.points[i][k];
    h.coord[2 * npt + i] += c.depth;
  }
  h.inc.resize(3 * nelem);
  for (std::size_t e = 0; e < nelem; ++e) {
    // The sphere's faces turned to face into it: the solid lies outside.
    const auto& t = m.elements[e];
    h.inc[e] = t[0];
    h.inc[nelem + e] = c.surface ? t[1] : t[2];
    h.inc[2 * nelem + e] = c.surface ? t[2] : t[1];
  }
  h.node_number.resize(npt);
  for (std::size_t i = 0; i < npt; ++i) h.node_number[i] = static_cast<int>(i + 1);
  h.node_line.assign(npt, 0);
  h.element_line.assign(nelem, 0);
  return h;
}

double k6_difference(const hostlib::Matrix6& k, const hostlib::Matrix6& want) {
  double largest[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < 6; ++i) {
    largest[i / 3] = std::max(largest[i / 3], std::abs(want[i][i]));
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      worst = std::max(worst,
                       std::abs(k[i][j] - want[i][j]) / std::sqrt(largest[i / 3] * largest[j / 3]));
    }
  }
  return worst;
}

void run(const Case& c, int points, double eps, int dense_max) {
  const hostlib::Mesh mesh = case_mesh(c, points);
  const hostlib::LibraryInfo& library = *hostlib::library_named(c.library);
  const std::array<double, 3> about{0.0, 0.0, c.depth};
  const double centre[3] = {about[0], about[1], about[2]};
  hostlib::visit_traits(library, [&]<class Traits>(std::type_identity<Traits>) {
    const hostlib::MeshArguments arguments(mesh, 3, 0.0, 1.0, 0.25, nullptr);
    bem::Problem p;
    const double base = bem::set_up_problem<Traits>(arguments.get(), p);
    bem::hmatrix::RouteOptions o;
    o.eps = eps;
    const double t0 = bem::platform::wall_clock();
    const bem::hmatrix::RouteResult r =
        bem::hmatrix::rigid_body_stiffness_hmatrix<Traits>(p, base, centre, o);
    const double seconds = bem::platform::wall_clock() - t0;
    const double hmatrix_peak = peak_mib();
    std::printf("%-10s %7d  %8.2f s (%6.2f %7.2f %5.2f %6.2f)  %8.0f MiB  %4d  %5.1f %4lld  %6.3f",
                c.name, mesh.npt(), seconds, r.times.clustering, r.times.compression,
                r.times.preconditioner, r.times.iterations, hmatrix_peak, r.largest_iterations(),
                r.mean_rank, static_cast<long long>(r.largest_rank), r.compression);
    if (mesh.npt() > dense_max) {
      std::printf("  %8s %10s %9s\n", "-", "-", "-");
      return;
    }
    std::array<std::vector<double>, 6> forces;
    for (std::size_t j = 0; j < 6; ++j) {
      const auto n = static_cast<std::ptrdiff_t>(p.ngl);
      forces[j].assign(r.forces.begin() + static_cast<std::ptrdiff_t>(j) * n,
                       r.forces.begin() + static_cast<std::ptrdiff_t>(j + 1) * n);
    }
    const hostlib::RigidBodyStiffness hk = hostlib::rigid_body_from_forces(mesh, about, forces);
    const auto ngl = static_cast<std::size_t>(p.ngl);
    std::vector<double> rigidez(ngl * ngl);
    bem::Problem q;
    const double dense_base = bem::set_up_problem<Traits>(arguments.get(), q);
    const double t1 = bem::platform::wall_clock();
    bem::element_path<Traits>(q, dense_base, bem::hammer7(), rigidez.data());
    const hostlib::RigidBodyStiffness dk = hostlib::rigid_body_stiffness(rigidez, mesh, about);
    const double dense_seconds = bem::platform::wall_clock() - t1;
    std::printf("  %8.2f s %6.0f MiB %9.2e\n", dense_seconds, peak_mib(),
                k6_difference(hk.k, dk.k));
  });
}

}  // namespace

int main(int argc, char** argv) {
  int dense_max = 4500;
  double eps = bem::hmatrix::kDefaultRouteTolerance;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dense-max" && i + 1 < argc) {
      dense_max = std::atoi(argv[++i]);
    } else if (a == "--tolerance" && i + 1 < argc) {
      eps = std::atof(argv[++i]);
    } else if (std::atoi(a.c_str()) > 0) {
      sizes.push_back(std::atoi(a.c_str()));
    } else {
      std::fprintf(stderr, "usage: bench_hmatrix [--dense-max N] [--tolerance EPS] [points ...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {2000, 4000, 8000};
  const Case cases[] = {{"bemsurf", "bemsurf", true, 0.0},
                        {"bemdeep", "bemdeep", false, 3.0},
                        {"bemfull", "bemfull", false, 0.0}};
  std::printf(
      "H-matrix route (tolerance %.0e, %d threads) against the dense route up to %d points\n", eps,
      bem::thread_count(), dense_max);
  std::printf(
      "%-10s %7s  %8s   (clust  compr  prec  iter)  %12s  %4s  %5s %4s  %6s  %10s %10s %9s\n",
      "case", "points", "hmatrix", "peak", "its", "rank", "max", "compr", "dense", "peak",
      "K6 diff");
  std::fflush(stdout);
  for (const Case& c : cases) {
    for (int n : sizes) {
      const pid_t child = fork();
      if (child == 0) {
        run(c, n, eps, dense_max);
        std::fflush(stdout);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%-10s %7d  failed (status %d)\n", c.name, n, status);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
