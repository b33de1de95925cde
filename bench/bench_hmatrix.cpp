// The H-matrix route of K6 against the dense route, per case and size: points, time of each
// phase, peak memory (getrusage), GMRES iterations, ranks, compression, the route's own estimate
// of its seconds made before the build (total, compression, iterations), and, where the dense
// route runs in the same program (same mesh, same threads), its time and peak, K6's largest
// difference from it (each term against the largest diagonal term of its kind) and how many
// times faster the H-matrix route is. Each size runs in a child process of its own, the H-matrix
// route first, so that its peak memory is its own. At the end, per case, the exponents of time
// and peak memory fitted against N and against N log^2 N (least squares on the logarithms).
//
//   bench_hmatrix [--cases bemsurf,bemdeep,bemfull] [--dense-max N] [--tolerance EPS]
//                 [points ...]
//
// Default sizes 2000 8000 20000 50000 100000; the box and the cavity stop at 50,000. The dense
// route runs up to --dense-max points (default 8,500) where it fits in the memory available
// (bemrun's rigidez and the library's working storage: hostlib::dense_route_bytes).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bem/driver.h"
#include "bem/hmatrix/route.h"
#include "bem/platform/platform.h"
#include "bench/meshes.h"
#include "hostlib/library_registry.h"
#include "hostlib/mesh_arguments.h"
#include "hostlib/options.h"
#include "hostlib/rigid_body.h"
#include "hostlib/route_choice.h"

namespace {

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double load_average() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

enum class Shape { disc, box, cavity };

struct Case {
  const char* name;
  const char* library;
  Shape shape;
  std::array<double, 3> about;  // the point K6 is taken about
  int largest;                  // sizes above it are skipped
};

// An embedded box foundation 8 x 4 x 2 (x1, x2, depth x3) whose rim lies on the free surface:
// its base and four walls on a uniform grid of n, 2n, 4n intervals (about 20 n^2 points), each
// triangle's normal turned into the box (out of the soil).
bench::Mesh embedded_box(int n) {
  const double L = 8.0, B = 4.0, D = 2.0;
  bench::Mesh m;
  std::map<std::tuple<long long, long long, long long>, int> ids;
  const auto point = [&](double x, double y, double z) {
    const auto key =
        std::make_tuple(std::llround(x * 1e9), std::llround(y * 1e9), std::llround(z * 1e9));
    if (const auto it = ids.find(key); it != ids.end()) return it->second;
    m.points.push_back({x, y, z});
    return ids[key] = static_cast<int>(m.points.size());
  };
  // A face from its corner o along u (nu intervals) and v (nv intervals).
  const auto face = [&](std::array<double, 3> o, std::array<double, 3> u, int nu,
                        std::array<double, 3> v, int nv) {
    const auto at = [&](int i, int j) {
      return point(o[0] + u[0] * i / nu + v[0] * j / nv, o[1] + u[1] * i / nu + v[1] * j / nv,
                   o[2] + u[2] * i / nu + v[2] * j / nv);
    };
    for (int i = 0; i < nu; ++i) {
      for (int j = 0; j < nv; ++j) {
        m.elements.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        m.elements.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  };
  face({-L / 2, -B / 2, D}, {L, 0, 0}, 4 * n, {0, B, 0}, 2 * n);  // base
  face({-L / 2, -B / 2, 0}, {L, 0, 0}, 4 * n, {0, 0, D}, n);      // wall x2 = -B/2
  face({-L / 2, B / 2, 0}, {L, 0, 0}, 4 * n, {0, 0, D}, n);       // wall x2 = B/2
  face({-L / 2, -B / 2, 0}, {0, B, 0}, 2 * n, {0, 0, D}, n);      // wall x1 = -L/2
  face({L / 2, -B / 2, 0}, {0, B, 0}, 2 * n, {0, 0, D}, n);       // wall x1 = L/2
  const std::array<double, 3> inside{0.0, 0.0, D / 2};
  for (auto& e : m.elements) {
    const auto& a = m.points[static_cast<std::size_t>(e[0] - 1)];
    const auto& b = m.points[static_cast<std::size_t>(e[1] - 1)];
    const auto& c = m.points[static_cast<std::size_t>(e[2] - 1)];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]};
    double into = 0.0;
    for (int k = 0; k < 3; ++k) into += normal[k] * (inside[k] - a[k]);
    if (into < 0.0) std::swap(e[1], e[2]);
  }
  return m;
}

// The case's mesh of about `points` points, as the host reads one.
hostlib::Mesh case_mesh(const Case& c, int points) {
  bench::Mesh m;
  if (c.shape == Shape::disc) {
    int rings = 1;
    while (1 + 3 * (rings + 1) * (rings + 2) <= points) ++rings;
    m = bench::surface_disc(rings);
  } else if (c.shape == Shape::box) {
    m = embedded_box(std::max(1, static_cast<int>(std::lround(std::sqrt(points / 20.0)))));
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
  }
  h.inc.resize(3 * nelem);
  for (std::size_t e = 0; e < nelem; ++e) {
    // The sphere's faces turned to face into it: the solid lies outside.
    const auto& t = m.elements[e];
    const bool turn = c.shape == Shape::cavity;
    h.inc[e] = t[0];
    h.inc[nelem + e] = turn ? t[2] : t[1];
    h.inc[2 * nelem + e] = turn ? t[1] : t[2];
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

// What a child reports to the parent for the fits.
struct Row {
  int points = 0;
  double seconds = 0.0;
  double peak = 0.0;  // MiB
};

void run(const Case& c, int points, double eps, int dense_max, int report) {
  const hostlib::Mesh mesh = case_mesh(c, points);
  const hostlib::LibraryInfo& library = *hostlib::library_named(c.library);
  const double centre[3] = {c.about[0], c.about[1], c.about[2]};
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
    const Row row{mesh.npt(), seconds, hmatrix_peak};
    if (write(report, &row, sizeof row) != static_cast<ssize_t>(sizeof row)) std::perror("write");
    std::printf(
        "%-8s %7d %9.1f s (%5.1f %7.1f %5.1f %6.1f) %8.0f MiB %4d %5.1f %4lld %6.3f %7.1f s "
        "(%7.1f %6.1f)",
        c.name, mesh.npt(), seconds, r.times.clustering, r.times.compression,
        r.times.preconditioner, r.times.iterations, hmatrix_peak, r.largest_iterations(),
        r.mean_rank, static_cast<long long>(r.largest_rank), r.compression, r.estimated_seconds,
        r.estimated.compression, r.estimated.iterations);
    hostlib::Options options;
    options.library = c.library;
    const double need = hostlib::dense_route_bytes(mesh, options);
    const double available = static_cast<double>(bem::platform::available_memory_bytes());
    if (mesh.npt() > dense_max || (available > 0.0 && need > available)) {
      const double gib = 1024.0 * 1024.0 * 1024.0;
      std::printf("  %9s %9s %8s %7s  %4.1f  dense: %.1f GiB, %.1f available%s\n", "-", "-", "-",
                  "-", load_average(), need / gib, available / gib,
                  mesh.npt() > dense_max ? ", above --dense-max" : ", does not fit");
      return;
    }
    std::fflush(stdout);
    std::array<std::vector<double>, 6> forces;
    for (std::size_t j = 0; j < 6; ++j) {
      const auto n = static_cast<std::ptrdiff_t>(p.ngl);
      forces[j].assign(r.forces.begin() + static_cast<std::ptrdiff_t>(j) * n,
                       r.forces.begin() + static_cast<std::ptrdiff_t>(j + 1) * n);
    }
    const hostlib::RigidBodyStiffness hk = hostlib::rigid_body_from_forces(mesh, c.about, forces);
    const auto ngl = static_cast<std::size_t>(p.ngl);
    std::vector<double> rigidez(ngl * ngl);
    bem::Problem q;
    const double dense_base = bem::set_up_problem<Traits>(arguments.get(), q);
    const double t1 = bem::platform::wall_clock();
    bem::element_path<Traits>(q, dense_base, bem::hammer7(), rigidez.data());
    const hostlib::RigidBodyStiffness dk = hostlib::rigid_body_stiffness(rigidez, mesh, c.about);
    const double dense_seconds = bem::platform::wall_clock() - t1;
    std::printf("  %7.1f s %5.0f MiB %8.2e %6.1fx  %4.1f\n", dense_seconds, peak_mib(),
                k6_difference(hk.k, dk.k), dense_seconds / seconds, load_average());
  });
}

// The exponent a of y = C x^a by least squares on the logarithms.
double fitted_exponent(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double lx = std::log(x[i]), ly = std::log(y[i]);
    sx += lx;
    sy += ly;
    sxx += lx * lx;
    sxy += lx * ly;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void print_growth(const Case& c, const std::vector<Row>& rows) {
  if (rows.size() < 2) return;
  std::vector<double> n, nlog, t, m;
  for (const Row& r : rows) {
    const double l = std::log2(static_cast<double>(r.points));
    n.push_back(r.points);
    nlog.push_back(r.points * l * l);
    t.push_back(r.seconds);
    m.push_back(r.peak);
  }
  std::printf(
      "%-8s %d to %d points: time ~ N^%.2f = (N log^2 N)^%.2f, peak ~ N^%.2f = (N log^2 N)^%.2f\n",
      c.name, rows.front().points, rows.back().points, fitted_exponent(n, t),
      fitted_exponent(nlog, t), fitted_exponent(n, m), fitted_exponent(nlog, m));
}

}  // namespace

int main(int argc, char** argv) {
  int dense_max = 8500;
  double eps = bem::hmatrix::kDefaultRouteTolerance;
  std::vector<int> sizes;
  std::string chosen = "bemsurf,bemdeep,bemfull";
  const char* usage =
      "usage: bench_hmatrix [--cases bemsurf,bemdeep,bemfull] [--dense-max N] "
      "[--tolerance EPS] [points ...]\n";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dense-max" && i + 1 < argc) {
      dense_max = std::atoi(argv[++i]);
    } else if (a == "--tolerance" && i + 1 < argc) {
      eps = std::atof(argv[++i]);
    } else if (a == "--cases" && i + 1 < argc) {
      chosen = argv[++i];
    } else if (std::atoi(a.c_str()) > 0) {
      sizes.push_back(std::atoi(a.c_str()));
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {2000, 8000, 20000, 50000, 100000};
  const Case all[] = {{"bemsurf", "bemsurf", Shape::disc, {0.0, 0.0, 0.0}, 100000},
                      {"bemdeep", "bemdeep", Shape::box, {0.0, 0.0, 2.0}, 50000},
                      {"bemfull", "bemfull", Shape::cavity, {0.0, 0.0, 0.0}, 50000}};
  std::vector<Case> cases;
  for (const Case& c : all) {
    if (("," + chosen + ",").find("," + std::string(c.name) + ",") != std::string::npos) {
      cases.push_back(c);
    }
  }
  if (cases.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::printf(
      "H-matrix route (tolerance %.0e, %d threads) against the dense route up to %d points; "
      "bemsurf a disc, bemdeep an embedded box 8 x 4 x 2, bemfull a spherical cavity; load "
      "average %.1f\n",
      eps, bem::thread_count(), dense_max, load_average());
  std::printf(
      "%-8s %7s %11s  (clust   compr  prec   iter) %12s %4s %5s %4s %6s %9s  (  compr   iter)"
      "  %9s %9s %8s %7s  %4s\n",
      "case", "points", "hmatrix", "peak", "its", "rank", "max", "compr", "estimated", "dense",
      "peak", "K6 diff", "faster", "load");
  std::fflush(stdout);
  for (const Case& c : cases) {
    std::vector<Row> rows;
    for (int n : sizes) {
      if (n > c.largest) continue;
      int report[2];
      if (pipe(report) != 0) {
        std::perror("pipe");
        return 1;
      }
      const pid_t child = fork();
      if (child == 0) {
        close(report[0]);
        run(c, n, eps, dense_max, report[1]);
        std::fflush(stdout);
        _exit(0);
      }
      close(report[1]);
      Row row;
      const bool got = read(report[0], &row, sizeof row) == static_cast<ssize_t>(sizeof row);
      close(report[0]);
      int status = 0;
      waitpid(child, &status, 0);
      if (got) rows.push_back(row);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%-8s %7d  failed (status %d)\n", c.name, n, status);
      }
      std::fflush(stdout);
    }
    print_growth(c, rows);
    std::fflush(stdout);
  }
  return 0;
}
