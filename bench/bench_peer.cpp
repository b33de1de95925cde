// Our dense services and element path against OpenBLAS with LAPACK, measured in one run on the
// same matrices with the same thread count. Prints median and spread over the repeats.
//
//   bench_peer [--orders 1500,3000] [--points 500,1000] [--repeats 3] [--path-repeats 3]
//              [--threads 2] [--large]        (--large adds order 6000 and 2000 points)
//
// Ours and the peer run in turn within each repeat, and each ratio is the median of the
// per-repeat ratios, so a drift of a shared machine's speed reaches both sides of a ratio.
// The element path runs through the libraries' exported symbols in a child process per call
// (BEM_THREADS set in the child), which also gives the call's peak memory; its split into
// assembly, inversions and products is timed in this process through the same core functions.
// Up to order 3000 the dense services also run with one thread, ours and the peer's, so that
// the gain from the threads can be set against the peer's own.
#include <dlfcn.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bem.h"
#include "bem/driver.h"
#include "bem/matrizgeqf.h"
#include "bem/numerics/inverse.h"
#include "bem/numerics/kernels.h"
#include "bem/parallel.h"
#include "bench/meshes.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"
#include "tests/bem/support/dense.h"

#ifdef BENCH_HAVE_PEER
#include <cblas.h>
#include <lapacke.h>
#endif

namespace {

using bem::index_t;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Stats {
  double median = 0, spread = 0;  // spread: (max - min) / median
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Stats s;
  const std::size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  s.spread = s.median > 0 ? (v.back() - v.front()) / s.median : 0;
  return s;
}

// a[k] / b[k] for each repeat k.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) r.push_back(a[k] / b[k]);
  return r;
}

std::vector<double> random_matrix(index_t n, unsigned seed) {
  std::vector<double> a(static_cast<std::size_t>(n * n));
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (double& v : a) v = uniform(engine);
  return a;
}

// Kilobytes of a field of /proc/self/status (VmRSS, VmHWM).
double status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1);
  }
  return -1;
}

// Runs f in a child process and returns the numbers it wrote.
std::vector<double> in_child(const std::function<std::vector<double>()>& f) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const std::vector<double> r = f();
    const auto bytes = static_cast<ssize_t>(r.size() * sizeof(double));
    const bool ok = write(fd[1], r.data(), static_cast<std::size_t>(bytes)) == bytes;
    _exit(ok ? 0 : 1);
  }
  close(fd[1]);
  std::vector<double> r;
  double v;
  while (read(fd[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) r.push_back(v);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

struct Library {
  const char* name;
  const char* path;
  const char* symbol;
  bool sphere;  // closed sphere, else surface disc
  bool h_in_rigidez;
};

const Library kLibraries[] = {
    {"bemfull", BEMFULL_PATH, "kelvin3d", true, true},
    {"bemsurf", BEMSURF_PATH, "boussinesq_cerruti3d", false, false},
    {"bemdeep", BEMDEEP_PATH, "mindlin3d", false, true},
};

// The mesh of about `points` points of each kind.
bench::Mesh mesh_for(bool sphere, int points) {
  if (sphere)
    return bench::geodesic_sphere(
        std::max(1, static_cast<int>(std::lround(std::sqrt((points - 2) / 10.0)))));
  // 1 + 3 r (r + 1) points
  return bench::surface_disc(
      std::max(1, static_cast<int>(std::lround((-3 + std::sqrt(9 + 12.0 * (points - 1))) / 6))));
}

struct Call {
  int opcao = 1, ncont = 0, npint = 0, nelem = 0;
  double fator = 0, emod = 210000.0, pois = 0.3;
  std::vector<double> coord, rigidez;
  std::vector<int> inc, tipo;
  explicit Call(const bench::Mesh& m)
      : ncont(static_cast<int>(m.points.size())),
        nelem(static_cast<int>(m.elements.size())),
        coord(m.coord()),
        rigidez(9 * m.points.size() * m.points.size(), 0.0),
        inc(m.inc()),
        tipo(m.points.size(), 0) {}
  bem::EntryArguments args() {
    return {&opcao, &ncont,       &npint,      &nelem,     &fator,        &emod,
            &pois,  coord.data(), tipo.data(), inc.data(), rigidez.data()};
  }
};

// Seconds of the whole exported call and its peak working storage in bytes beyond the
// caller's arrays.
std::vector<double> export_call(const Library& lib, const bench::Mesh& m, int threads) {
  return in_child([&] {
    setenv("BEM_THREADS", std::to_string(threads).c_str(), 1);  // this child only
    void* h = dlopen(lib.path, RTLD_NOW | RTLD_LOCAL);
    if (!h) return std::vector<double>{};
    auto f = reinterpret_cast<bem_entry_fn>(dlsym(h, lib.symbol));
    Call c(m);
    // The peak starts from here. The child inherits the parent's heap, whose freed pages are
    // still resident (the call would reuse them unseen), and its high-water mark: both go.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = status_kb("VmRSS:");
    const auto t0 = Clock::now();
    f(&c.opcao, &c.ncont, &c.npint, &c.nelem, &c.fator, &c.emod, &c.pois, c.coord.data(),
      c.tipo.data(), c.inc.data(), c.rigidez.data());
    const double seconds = since(t0);
    const double peak = status_kb("VmHWM:");
    return std::vector<double>{seconds, (peak - before) * 1024.0};
  });
}

// Assembly, inversions and products of the element path, timed through the core's functions
// in the order the element path calls them (g assembled into rigidez, h beside it).
template <class Traits>
std::vector<double> split(const bench::Mesh& m) {
  Call c(m);
  bem::Problem p;
  bem::load_problem(c.args(), p);
  const bem::ThreadTeam team;
  auto t0 = Clock::now();
  bem::element_properties(p);
  bem::Matrix h(Traits::h_in_rigidez ? p.ngl : 1, Traits::h_in_rigidez ? p.ngl : 1, "h");
  bem::assemble<Traits>(p, bem::hammer7(), c.rigidez.data(),
                        Traits::h_in_rigidez ? h.data() : nullptr);
  if (Traits::h_in_rigidez) bem::diagonal_blocks(p, Traits::diagonal_base, h);
  const double assembly = since(t0);
  double inversions = 0, products = 0;
  t0 = Clock::now();
  bem::Matrix minv = bem::mtrans_scalar(p);
  bem::numerics::inverse_in_place(p.npt, minv.data(), p.npt);
  inversions += since(t0);
  t0 = Clock::now();
  bem::multiply_by_direction_blocks(p.npt, minv.data(), c.rigidez.data(), p.ngl);
  products += since(t0);
  t0 = Clock::now();
  bem::numerics::inverse_in_place(p.ngl, c.rigidez.data(), p.ngl);
  inversions += since(t0);
  if (Traits::h_in_rigidez) {
    t0 = Clock::now();
    bem::multiply_in_place(p.ngl, c.rigidez.data(), h.data());
    products += since(t0);
  }
  return {assembly, inversions, products};
}

#ifdef BENCH_HAVE_PEER
// dgetrf + dgecon + dgetri (optimal workspace) on a copy of a.
double peer_inverse(index_t n, const std::vector<double>& a) {
  std::vector<double> x = a;
  std::vector<lapack_int> ipiv(static_cast<std::size_t>(n));
  const auto t0 = Clock::now();
  const lapack_int ln = static_cast<lapack_int>(n);
  const double anorm = LAPACKE_dlange(LAPACK_COL_MAJOR, '1', ln, ln, x.data(), ln);
  LAPACKE_dgetrf(LAPACK_COL_MAJOR, ln, ln, x.data(), ln, ipiv.data());
  double rcond = 0;
  LAPACKE_dgecon(LAPACK_COL_MAJOR, '1', ln, x.data(), ln, anorm, &rcond);
  LAPACKE_dgetri(LAPACK_COL_MAJOR, ln, x.data(), ln, ipiv.data());
  return since(t0);
}

double peer_product(index_t n,
                    const std::vector<double>& a,
                    const std::vector<double>& b,
                    std::vector<double>& c) {
  const auto t0 = Clock::now();
  const int ln = static_cast<int>(n);
  cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, ln, ln, ln, 1.0, a.data(), ln, b.data(),
              ln, 0.0, c.data(), ln);
  return since(t0);
}
#endif

std::vector<int> parse_list(const char* s) {
  std::vector<int> v;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) v.push_back(std::atoi(item.c_str()));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> orders{1500, 3000}, points{500, 1000};
  int repeats = 3, path_repeats = 3, threads = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--orders")
      orders = parse_list(next), ++i;
    else if (a == "--points")
      points = parse_list(next), ++i;
    else if (a == "--repeats")
      repeats = std::max(1, std::atoi(next)), ++i;
    else if (a == "--path-repeats")
      path_repeats = std::max(1, std::atoi(next)), ++i;
    else if (a == "--threads")
      threads = std::max(1, std::atoi(next)), ++i;
    else if (a == "--large")
      orders.push_back(6000), points.push_back(2000);
    else {
      std::fprintf(stderr, "bench_peer: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  std::printf("ours: kernels %s, %d threads (%d repeats; spread = (max - min) / median)\n",
              bem::numerics::detail::active_kernels().name, threads, repeats);
#ifdef BENCH_HAVE_PEER
  std::printf("peer: %s\npeer core: %s\n", openblas_get_config(), openblas_get_corename());
  openblas_set_num_threads(threads);
#else
  std::printf("peer: OpenBLAS/LAPACKE not found at configure time; peer columns skipped\n");
#endif

  // Time with one thread over time with `threads`, medians of the per-repeat ratios.
  struct Scaling {
    int n;
    double inverse;
    std::string peer_inverse;
    double product;
    std::string peer_product;
  };
  std::vector<Scaling> scaling;

  // The dense services: ours and the peer's in turn on the same matrices, so a drift of the
  // machine's speed reaches both; the ratio is the median of the per-repeat ratios.
  std::printf("\n%-22s %7s %5s %10s %10s %10s %8s %7s\n", "dense, order", "threads", "", "ours s",
              "peer s", "ours/peer", "spread", "peer sp");
  for (const int n : orders) {
    const std::vector<double> a = random_matrix(n, 1), b = random_matrix(n, 2);
    std::vector<double> x(a.size()), c(a.size());
    std::vector<double> inv_one, mul_one, inv_peer_one, mul_peer_one;
    std::vector<double> inv_ours, inv_peer, mul_ours, mul_peer;
    // Up to order 3000, also one thread each, for how both gain from the threads.
    const bool single = n <= 3000 && threads > 1;
    for (int k = 0; k < repeats; ++k) {
      for (const int t : {threads, 1}) {
        if (t == 1 && !single) break;
        {
          const bem::ScopedThreadCount scoped(t);
          auto t0 = Clock::now();
          bem::numerics::test::inverse(n, a.data(), n, x.data(), n);
          const double inv = since(t0);
          t0 = Clock::now();
          bem::numerics::test::multiply(n, a.data(), b.data(), c.data());
          const double mul = since(t0);
          (t == 1 ? inv_one : inv_ours).push_back(inv);
          (t == 1 ? mul_one : mul_ours).push_back(mul);
        }
#ifdef BENCH_HAVE_PEER
        openblas_set_num_threads(t);
        (t == 1 ? inv_peer_one : inv_peer).push_back(peer_inverse(n, a));
        (t == 1 ? mul_peer_one : mul_peer).push_back(peer_product(n, a, b, c));
        openblas_set_num_threads(threads);
#endif
      }
    }
    if (single) {
      char peer_inv[16] = "-", peer_mul[16] = "-";
      if (!inv_peer_one.empty()) {
        std::snprintf(peer_inv, sizeof peer_inv, "%.2f",
                      stats(ratios(inv_peer_one, inv_peer)).median);
        std::snprintf(peer_mul, sizeof peer_mul, "%.2f",
                      stats(ratios(mul_peer_one, mul_peer)).median);
      }
      scaling.push_back({n, stats(ratios(inv_one, inv_ours)).median, peer_inv,
                         stats(ratios(mul_one, mul_ours)).median, peer_mul});
    }
    const auto line = [&](const char* what, const std::vector<double>& o,
                          const std::vector<double>& p) {
      const Stats so = stats(o);
      if (p.empty()) {
        std::printf("%-15s %6d %7d %5s %10.3f %10s %10s %7.0f%% %7s\n", what, n, threads, "",
                    so.median, "-", "-", 100 * so.spread, "-");
        return;
      }
      const Stats sp = stats(p);
      std::printf("%-15s %6d %7d %5s %10.3f %10.3f %10.2f %7.0f%% %6.0f%%\n", what, n, threads, "",
                  so.median, sp.median, stats(ratios(o, p)).median, 100 * so.spread,
                  100 * sp.spread);
    };
    line("inverse+rcond", inv_ours, inv_peer);
    line("product", mul_ours, mul_peer);
    std::fflush(stdout);
  }
  if (!scaling.empty()) {
    std::printf("\n%-22s %12s %12s %12s %12s\n", "1 thread / threads", "inverse ours",
                "inverse peer", "product ours", "product peer");
    for (const Scaling& r : scaling) {
      std::printf("order %-16d %12.2f %12s %12.2f %12s\n", r.n, r.inverse, r.peer_inverse.c_str(),
                  r.product, r.peer_product.c_str());
    }
    std::fflush(stdout);
  }

  // The element path: in each repeat our call with `threads` threads, the peer's dense
  // operations on matrices of the same order, our call with one thread, and our call's split
  // into phases. Our calls run in child processes (which also gives their peak storage); the
  // ratios are medians of the per-repeat ratios.
  std::printf(
      "\nelement path through the exports (%d threads; peer: the dense operations alone on "
      "a matrix of order ngl; ours/peer and 1/2 thr: medians of the per-repeat ratios)\n",
      threads);
  std::printf("%-8s %6s %6s %9s %9s %9s %9s %9s %9s %6s %9s %8s %8s\n", "library", "points", "ngl",
              "total s", "assembly", "inverses", "products", "peer s", "ours/peer", "spread",
              "1 thr s", "1/2 thr", "peak/ngl2");
  for (const int np : points) {
    if (np <= 0) continue;  // --points 0: the dense table only
    for (const Library& lib : kLibraries) {
      const bench::Mesh m = mesh_for(lib.sphere, np);
      const std::size_t npt = m.points.size();
      const index_t ngl = static_cast<index_t>(3 * npt);
      const double matrix = 8.0 * static_cast<double>(ngl) * static_cast<double>(ngl);
#ifdef BENCH_HAVE_PEER
      const std::vector<double> pa = random_matrix(ngl, 3), pb = random_matrix(ngl, 4);
      std::vector<double> pc(pa.size());
#endif
      std::vector<double> two, one, peer, parts[3];
      double peak_matrices = 0;
      for (int k = 0; k < path_repeats; ++k) {
        const std::vector<double> a = export_call(lib, m, threads);
#ifdef BENCH_HAVE_PEER
        double t = peer_inverse(ngl, pa) + peer_inverse(ngl, pb) + peer_product(ngl, pa, pb, pc);
        if (lib.h_in_rigidez) t += peer_product(ngl, pb, pa, pc);
        peer.push_back(t);
#endif
        const std::vector<double> b = export_call(lib, m, 1);
        if (a.size() != 2 || b.size() != 2) {
          std::printf("%s: the exported call failed\n", lib.name);
          return 1;
        }
        two.push_back(a[0]);
        one.push_back(b[0]);
        peak_matrices = std::max(peak_matrices, a[1] / matrix);
        const bem::ScopedThreadCount scoped(threads);
        std::vector<double> s;
        if (&lib == &kLibraries[0]) s = split<bem::KelvinTraits>(m);
        if (&lib == &kLibraries[1]) s = split<bem::BoussinesqCerrutiTraits>(m);
        if (&lib == &kLibraries[2]) s = split<bem::MindlinTraits>(m);
        for (int i = 0; i < 3; ++i) parts[i].push_back(s[static_cast<std::size_t>(i)]);
      }
      const Stats t_two = stats(two), t_one = stats(one);
      char ratio[32] = "-", peer_s[32] = "-";
      if (!peer.empty()) {
        std::snprintf(ratio, sizeof ratio, "%.2f", stats(ratios(two, peer)).median);
        std::snprintf(peer_s, sizeof peer_s, "%.3f", stats(peer).median);
      }
      std::printf("%-8s %6zu %6lld %9.3f %9.3f %9.3f %9.3f %9s %9s %5.0f%% %9.3f %8.2f %8.2f\n",
                  lib.name, npt, static_cast<long long>(ngl), t_two.median, stats(parts[0]).median,
                  stats(parts[1]).median, stats(parts[2]).median, peer_s, ratio, 100 * t_two.spread,
                  t_one.median, stats(ratios(one, two)).median, peak_matrices);
      std::fflush(stdout);
    }
  }
  return 0;
}
