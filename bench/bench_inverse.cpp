// Seconds and GFLOP/s of the dense inverse and product, on one thread and on all threads.
//
// Usage: bench_inverse [order ...]   (default: 1500 3000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bem/parallel.h"
#include "tests/bem/support/dense.h"

namespace {

using bem::index_t;

// Fills an n by n matrix with values uniform in [-1, 1] from a generator seeded with `seed`, so
// each order gets the same matrix on every run and in both thread passes.
std::vector<double> random_matrix(index_t n, unsigned seed) {
  std::vector<double> a(static_cast<std::size_t>(n * n));
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (double& v : a) v = uniform(engine);
  return a;
}

// Wall-clock seconds of one call of f, measured with the monotonic steady clock.
template <typename F>
double seconds(const F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<index_t> orders;
  for (int i = 1; i < argc; ++i) orders.push_back(std::atol(argv[i]));
  if (orders.empty()) orders = {1500, 3000};
  const int all = bem::thread_count();
  std::printf("%8s %8s %12s %10s %12s %10s %10s\n", "order", "threads", "inverse s", "GFLOP/s",
              "multiply s", "GFLOP/s", "identical");
  for (const index_t n : orders) {
    // Both thread counts work on these same two matrices (seeds 1 and 2), so their times and
    // results can be compared.
    const std::vector<double> a = random_matrix(n, 1), b = random_matrix(n, 2);
    std::vector<double> first_inverse, first_product;
    // The first pass runs on one thread and the second on all threads. If only one thread is
    // available, both passes run on one thread and the second is compared with the first.
    for (const int threads : {1, all}) {
      const bem::ScopedThreadCount scoped(threads);
      std::vector<double> x(a.size()), c(a.size());
      const double t_inv =
          seconds([&] { bem::numerics::test::inverse(n, a.data(), n, x.data(), n); });
      const double t_mul =
          seconds([&] { bem::numerics::test::multiply(n, a.data(), b.data(), c.data()); });
      // 2/3 n^3 for the factors and 4/3 n^3 for the inverse from them; 2 n^3 for the product.
      const double flops =
          2.0 * static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n);
      bool identical = true;
      // The one-thread pass stores its inverse and product, and its row always prints "yes".
      if (first_inverse.empty()) {
        first_inverse = x;
        first_product = c;
      } else {
        // The comparison is bitwise, with no tolerance. Any change in rounding from splitting the
        // work across threads prints "NO".
        identical = std::memcmp(x.data(), first_inverse.data(), x.size() * sizeof(double)) == 0 &&
                    std::memcmp(c.data(), first_product.data(), c.size() * sizeof(double)) == 0;
      }
      // GFLOP/s is flops / seconds * 1e-9. For example, order 1500 is 6.75e9 flops, so 1.0 s gives
      // 6.75 GFLOP/s.
      std::printf("%8lld %8d %12.3f %10.2f %12.3f %10.2f %10s\n", static_cast<long long>(n),
                  threads, t_inv, flops / t_inv * 1e-9, t_mul, flops / t_mul * 1e-9,
                  identical ? "yes" : "NO");
      std::fflush(stdout);
    }
  }
  return 0;
}
