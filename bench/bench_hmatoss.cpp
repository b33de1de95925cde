// The compression machinery alone against hmat-oss (Debian's libhmat-oss-dev, GPL: this program
// is a benchmark, built only where the package is found, and never shipped): the same
// point-collocation matrix of the Boussinesq-Cerruti kernel on an s x s grid of a unit square,
// compressed to the same tolerance with the same admissibility, through each library in a child
// process of its own. Prints for each the compression's time and peak memory (getrusage), the
// storage, and the time of one product; then the relative difference of the two products.
//
//   bench_hmatoss [--eps EPS] [--hmat-eps EPS] [--eta ETA] [--only ours|hmat-oss] [s]
//   (default s = 316: 99,856 points, eps 1e-4 for both, eta 2; up to 10,000 points each
//   product is also compared with the exact one)
//
// hmat-oss takes the matrix entry by entry (simple_compute: ACA+ pivots on scalar entries, 3
// unknowns per point, each with the point's coordinates) and runs sequentially; ours takes it
// in 3 x 3 blocks (ACA pivoting on the blocks) on BEM_THREADS threads (the machine's by
// default) and stores the factors in single precision from eps 1e-5 up, as the route does.
#include <hmat/hmat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "bem/hmatrix/block_tree.h"
#include "bem/hmatrix/cluster_tree.h"
#include "bem/hmatrix/entry_generator.h"
#include "bem/hmatrix/hmatrix.h"
#include "bem/parallel.h"
#include "bem/platform/platform.h"
#include "tests/bem/hmatrix/point_kernel.h"

namespace {

using bem::index_t;
using bem::hmatrix::Point;

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Displacement at surface point x of the half-space x3 >= 0 under a unit force at surface
// point y (both on x3 = 0), weighted by the cell area w; on the diagonal the kernel integrated
// over the point's square cell of side `h` (the integral of 1/r over a square about its centre
// is 4 h ln(1 + sqrt 2)). mu = 1, nu = 0.25.
class BoussinesqCerrutiPoints final : public bem::hmatrix::EntryGenerator {
 public:
  BoussinesqCerrutiPoints(std::vector<Point> points, double h)
      : points_(std::move(points)), h_(h) {}

  index_t row_points() const override { return static_cast<index_t>(points_.size()); }
  index_t column_points() const override { return static_cast<index_t>(points_.size()); }
  const std::vector<Point>& points() const { return points_; }

  // Entry (3i + a, 3j + b).
  double entry(index_t i, int a, index_t j, int b) const {
    constexpr double nu = 0.25, c = 1.0 / (4.0 * std::numbers::pi);
    if (i == j) {
      if (a != b) return 0.0;
      const double cell = 4.0 * h_ * std::log(1.0 + std::numbers::sqrt2);  // of 1/r over it
      return c * cell * (a == 2 ? 2.0 * (1.0 - nu) : 2.0 * (1.0 - nu) + nu);
    }
    const Point& x = points_[static_cast<std::size_t>(i)];
    const Point& y = points_[static_cast<std::size_t>(j)];
    const double d[2] = {x[0] - y[0], x[1] - y[1]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    const double w = h_ * h_;
    if (a < 2 && b < 2) {
      return w * c / r * ((a == b ? 2.0 * (1.0 - nu) : 0.0) + 2.0 * nu * d[a] * d[b] / (r * r));
    }
    if (a == 2 && b == 2) return w * c / r * 2.0 * (1.0 - nu);
    // The coupling of normal and tangential directions, odd in x - y.
    const double sign = a == 2 ? 1.0 : -1.0;
    return sign * w * c * (1.0 - 2.0 * nu) * d[a == 2 ? b : a] / (r * r);
  }

  void row_block(index_t i, std::span<const index_t> cols, double* out) const override {
    for (std::size_t k = 0; k < cols.size(); ++k) {
      for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) out[a + 3 * (3 * k + b)] = entry(i, a, cols[k], b);
      }
    }
  }

  void column_block(index_t j, std::span<const index_t> rows, double* out) const override {
    const std::size_t ld = 3 * rows.size();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) out[3 * k + a + ld * b] = entry(rows[k], a, j, b);
      }
    }
  }

 private:
  std::vector<Point> points_;
  double h_;
};

struct Settings {
  int side = 316;
  double eps = 1e-4;
  double eta = 2.0;
  double hmat_eps = 0.0;  // hmat-oss's tolerance when other than eps
  std::string only;
};

// What a child reports: its figures, then its product.
struct Figures {
  double compression_seconds = 0.0;
  double peak = 0.0;  // MiB, after the compression
  double stored_mib = 0.0;
  double ratio = 0.0;  // stored over dense
  double product_seconds = 0.0;
  double product_peak = 0.0;  // MiB, after the products
  long long low_rank = 0;
  long long dense = 0;
};

constexpr int kProducts = 3;  // timed products, the mean reported

Figures ours(const BoussinesqCerrutiPoints& k, const Settings& s, std::vector<double>& y) {
  Figures f;
  const double t0 = bem::platform::wall_clock();
  const bem::hmatrix::ClusterTree tree(k.points(), {}, 32);
  bem::hmatrix::Admissibility rule;
  rule.eta = s.eta;
  const bem::hmatrix::BlockTree blocks(tree, tree, rule);
  bem::hmatrix::BuildOptions o;
  o.aca.eps = s.eps;
  const bem::hmatrix::HMatrix h(blocks, k, o);
  f.compression_seconds = bem::platform::wall_clock() - t0;
  f.peak = peak_mib();
  const auto& st = h.stats();
  f.stored_mib = static_cast<double>(st.total_bytes()) / (1024.0 * 1024.0);
  f.ratio = st.compression();
  f.low_rank = st.low_rank_leaves;
  f.dense = st.dense_leaves;
  const std::vector<double> x = bem::hmatrix::test::test_vector(h.columns(), 7);
  y.assign(static_cast<std::size_t>(h.rows()), 0.0);
  const double t1 = bem::platform::wall_clock();
  for (int i = 0; i < kProducts; ++i) h.multiply(x.data(), y.data());
  f.product_seconds = (bem::platform::wall_clock() - t1) / kProducts;
  f.product_peak = peak_mib();
  return f;
}

void hmat_entry(void* context, int row, int col, void* result) {
  const auto* k = static_cast<const BoussinesqCerrutiPoints*>(context);
  *static_cast<double*>(result) = k->entry(row / 3, row % 3, col / 3, col % 3);
}

Figures hmat_oss(const BoussinesqCerrutiPoints& k, const Settings& s, std::vector<double>& y) {
  Figures f;
  hmat_interface_t hmat;
  hmat_init_default_interface(&hmat, HMAT_DOUBLE_PRECISION);
  if (hmat.init() != 0) throw std::runtime_error("hmat-oss did not start");
  const int n = static_cast<int>(3 * k.points().size());
  std::vector<double> coord(static_cast<std::size_t>(3 * n));
  for (int i = 0; i < n; ++i) {
    for (int d = 0; d < 3; ++d) {
      coord[static_cast<std::size_t>(3 * i + d)] = k.points()[static_cast<std::size_t>(i / 3)][d];
    }
  }
  const double t0 = bem::platform::wall_clock();
  hmat_clustering_algorithm_t* clustering = hmat_create_clustering_geometric();
  hmat_cluster_tree_t* tree = hmat_create_cluster_tree(coord.data(), 3, n, clustering);
  hmat_delete_clustering(clustering);
  hmat_admissibility_t* rule = hmat_create_admissibility_standard(s.eta);
  hmat_matrix_t* m = hmat.create_empty_hmatrix_admissibility(tree, tree, 0, rule);
  hmat_delete_admissibility(rule);
  hmat_assemble_context_t context;
  hmat_assemble_context_init(&context);
  context.user_context = const_cast<BoussinesqCerrutiPoints*>(&k);
  context.simple_compute = hmat_entry;
  context.compression = hmat_create_compression_aca_plus(s.hmat_eps > 0.0 ? s.hmat_eps : s.eps);
  context.lower_symmetric = 0;
  context.progress = nullptr;
  if (hmat.assemble_generic(m, &context) != 0) throw std::runtime_error("hmat-oss: assembly");
  hmat_delete_compression(context.compression);
  f.compression_seconds = bem::platform::wall_clock() - t0;
  f.peak = peak_mib();
  hmat_info_t info;
  hmat.get_info(m, &info);
  f.stored_mib = static_cast<double>(info.compressed_size) * 8.0 / (1024.0 * 1024.0);
  f.ratio = static_cast<double>(info.compressed_size) / static_cast<double>(info.uncompressed_size);
  f.low_rank = static_cast<long long>(info.rk_count);
  f.dense = static_cast<long long>(info.full_count);
  const std::vector<double> x = bem::hmatrix::test::test_vector(n, 7);
  y.assign(static_cast<std::size_t>(n), 0.0);
  const double t1 = bem::platform::wall_clock();
  for (int i = 0; i < kProducts; ++i) {
    std::vector<double> b = x;  // gemv renumbers its vectors in place
    double alpha = 1.0, beta = 0.0;
    if (hmat.gemv('N', &alpha, m, b.data(), &beta, y.data(), 1) != 0) {
      throw std::runtime_error("hmat-oss: product");
    }
  }
  f.product_seconds = (bem::platform::wall_clock() - t1) / kProducts;
  f.product_peak = peak_mib();
  hmat.destroy(m);
  hmat_delete_cluster_tree(tree);
  hmat.finalize();
  return f;
}

// Runs `build` in a child process; its figures and product come back through a pipe.
template <class Build>
bool in_child(Build build, Figures& f, std::vector<double>& y, std::size_t n) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::vector<double> product;
    Figures mine;
    try {
      mine = build(product);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
    const auto put = [&](const void* data, std::size_t bytes) {
      const char* p = static_cast<const char*>(data);
      while (bytes > 0) {
        const ssize_t w = write(channel[1], p, bytes);
        if (w <= 0) _exit(1);
        p += w;
        bytes -= static_cast<std::size_t>(w);
      }
    };
    put(&mine, sizeof mine);
    put(product.data(), product.size() * sizeof(double));
    _exit(0);
  }
  close(channel[1]);
  y.assign(n, 0.0);
  const auto get = [&](void* data, std::size_t bytes) {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
      const ssize_t r = read(channel[0], p, bytes);
      if (r <= 0) return false;
      p += r;
      bytes -= static_cast<std::size_t>(r);
    }
    return true;
  };
  const bool got = get(&f, sizeof f) && get(y.data(), n * sizeof(double));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void print(const char* name, const char* threads, const Figures& f) {
  std::printf("%-9s %-9s %9.1f s %9.0f MiB %10.0f MiB %7.4f %9lld %8lld %9.3f s %9.0f MiB\n", name,
              threads, f.compression_seconds, f.peak, f.stored_mib, f.ratio, f.low_rank, f.dense,
              f.product_seconds, f.product_peak);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--eps" && i + 1 < argc) {
      s.eps = std::atof(argv[++i]);
    } else if (a == "--hmat-eps" && i + 1 < argc) {
      s.hmat_eps = std::atof(argv[++i]);
    } else if (a == "--eta" && i + 1 < argc) {
      s.eta = std::atof(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      s.only = argv[++i];
    } else if (std::atoi(a.c_str()) > 1) {
      s.side = std::atoi(a.c_str());
    } else {
      std::fputs(
          "usage: bench_hmatoss [--eps EPS] [--hmat-eps EPS] [--eta ETA] [--only ours|hmat-oss] "
          "[s]\n",
          stderr);
      return 2;
    }
  }
  const double h = 1.0 / (s.side - 1);
  const BoussinesqCerrutiPoints kernel(bem::hmatrix::test::square_points(s.side, h), h);
  const std::size_t n = 3 * kernel.points().size();
  std::printf(
      "Boussinesq-Cerruti point collocation on %d x %d = %zu points of a square (%zu unknowns), "
      "eps %.0e (hmat-oss %.0e), eta %.1f\n",
      s.side, s.side, kernel.points().size(), n, s.eps, s.hmat_eps > 0.0 ? s.hmat_eps : s.eps,
      s.eta);
  std::printf("%-9s %-9s %11s %13s %14s %7s %9s %8s %11s %13s\n", "library", "threads",
              "compression", "peak", "stored", "ratio", "low-rank", "dense", "product",
              "peak after");
  std::fflush(stdout);
  Figures a, b;
  std::vector<double> ya, yb;
  const std::string threads = std::to_string(bem::thread_count());
  const bool run_ours = s.only.empty() || s.only == "ours";
  const bool run_hmat = s.only.empty() || s.only == "hmat-oss";
  bool ok_a = false, ok_b = false;
  if (run_ours) {
    ok_a = in_child([&](std::vector<double>& y) { return ours(kernel, s, y); }, a, ya, n);
    if (ok_a) {
      print("ours", threads.c_str(), a);
    } else {
      std::printf("ours: failed\n");
    }
    std::fflush(stdout);
  }
  if (run_hmat) {
    ok_b = in_child([&](std::vector<double>& y) { return hmat_oss(kernel, s, y); }, b, yb, n);
    if (ok_b) {
      print("hmat-oss", "1", b);
    } else {
      std::printf("hmat-oss: failed\n");
    }
  }
  if (ok_a && ok_b) {
    std::printf("products' relative difference (2-norm): %.2e\n",
                bem::hmatrix::test::relative_difference(ya, yb));
  }
  // Up to 10,000 points, each product against the exact one, entry by entry.
  if (kernel.points().size() <= 10000 && (ok_a || ok_b)) {
    const std::vector<double> x = bem::hmatrix::test::test_vector(static_cast<index_t>(n), 7);
    std::vector<double> exact(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      double sum = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        sum += kernel.entry(static_cast<index_t>(i / 3), static_cast<int>(i % 3),
                            static_cast<index_t>(j / 3), static_cast<int>(j % 3)) *
               x[j];
      }
      exact[i] = sum;
    }
    if (ok_a) {
      std::printf("ours against the exact product: %.2e\n",
                  bem::hmatrix::test::relative_difference(ya, exact));
    }
    if (ok_b) {
      std::printf("hmat-oss against the exact product: %.2e\n",
                  bem::hmatrix::test::relative_difference(yb, exact));
    }
  }
  return ok_a || ok_b ? 0 : 1;
}
