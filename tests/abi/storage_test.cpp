// The element path's working storage: a mesh whose matrices cannot fit in the memory the
// machine can give is refused at once with both figures, and the figure of the need agrees
// with the peak the call really reaches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bem/matrizgeqf.h"
#include "bem/parallel.h"
#include "disk.h"
#include "library.h"

namespace bem::test {
namespace {

// A flat n x n grid of points, two triangles per cell.
Mesh grid(int n) {
  Mesh m;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) m.points.push_back({0.1 * i, 0.1 * j, 0.0});
  }
  const auto at = [n](int i, int j) { return 1 + i + n * j; };
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      m.elements.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.elements.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return m;
}

void call(const char* path, const char* symbol, const Mesh& m, double* rigidez) {
  Library lib(path, symbol);
  if (!lib.entry) std::_Exit(9);
  int opcao = 1, ncont = static_cast<int>(m.points.size()), npint = 0,
      nelem = static_cast<int>(m.elements.size());
  double fator = 0.0, emod = 1000.0, pois = 0.25;
  std::vector<double> coord = m.coord();
  std::vector<int> inc = m.inc(), tipo(m.points.size(), 0);
  lib.entry(&opcao, &ncont, &npint, &nelem, &fator, &emod, &pois, coord.data(), tipo.data(),
            inc.data(), rigidez);
}

// A 150 x 150 grid has ngl = 67500: two matrices of that order are about 68 GiB. The caller's
// rigidez is never written on this path, so a small array stands in for it.
TEST(Storage, MeshTooLargeForTheMachineIsRefusedBeforeAnythingIsObtained) {
  const Mesh m = grid(150);
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::vector<double> rigidez(16, -1.0);
        call(BEMDEEP_PATH, "mindlin3d", m, rigidez.data());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "TERMINAL 2 from mindlin3d: The required storage cannot be allocated: 22500 "
      "points \\(ngl = 67500\\) need [0-9.]+ GiB of working storage, but only [0-9.]+ GiB are "
      "available");
}

long high_water_kib() {
  std::FILE* in = std::fopen("/proc/self/status", "r");
  if (!in) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, in)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(in);
  return kib;
}

// The refusal is only as good as the figure of the need: measure the call's peak above what
// the process held before it (the caller's rigidez included) and compare; the peak is one
// matrix of order ngl and a little.
TEST(Storage, FigureOfTheNeedMatchesTheMeasuredPeak) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own storage hides the call's peak";
#endif
  const Mesh m = icosphere(3);  // 642 points, ngl 1926
  const std::vector<double> coord = m.coord();
  const std::vector<int> inc = m.inc();
  Problem p;
  p.npt = static_cast<index_t>(m.points.size());
  p.ngl = 3 * p.npt;
  const double need = working_storage_bytes(p, thread_count());
  EXPECT_EXIT(
      {
        std::vector<double> rigidez(static_cast<std::size_t>(p.ngl * p.ngl), 1.0);
        const long before = high_water_kib();
        call(BEMFULL_PATH, "kelvin3d", m, rigidez.data());
        const double grown = static_cast<double>(high_water_kib() - before) * 1024.0;
        const double matrix = 8.0 * static_cast<double>(p.ngl * p.ngl);
        std::fprintf(stderr, "peak %.1f MiB above the caller's, %.3f matrices; need %.1f MiB\n",
                     grown / 1048576.0, grown / matrix, need / 1048576.0);
        // g lives in the caller's rigidez: h is the one matrix of order ngl beyond it, with
        // M_s^-1 (a ninth), panels and fixed buffers (a g of its own would make it 2.2).
        std::_Exit(grown > 0.85 * need && grown < 1.1 * need && grown < 1.5 * matrix ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "peak .* MiB above the caller's");
}

// The surface library's result leaves h out: g is assembled into the caller's rigidez and
// inverted there, so the call holds only M_s^-1 (a ninth of a matrix of order ngl) and panels.
TEST(Storage, SurfaceLibraryWorksInTheCallersArray) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own storage hides the call's peak";
#endif
  const Mesh m = disk(14);  // 631 points, ngl 1893
  Problem p;
  p.npt = static_cast<index_t>(m.points.size());
  p.ngl = 3 * p.npt;
  const double matrix = 8.0 * static_cast<double>(p.ngl * p.ngl);
  const double need = working_storage_bytes(p, thread_count(), false);
  EXPECT_LT(need, 0.5 * matrix);  // fixed buffers dominate at this size; M_s^-1 is 0.11
  EXPECT_EXIT(
      {
        std::vector<double> rigidez(static_cast<std::size_t>(p.ngl * p.ngl), 1.0);
        const long before = high_water_kib();
        call(BEMSURF_PATH, "boussinesq_cerruti3d", m, rigidez.data());
        const double grown = static_cast<double>(high_water_kib() - before) * 1024.0;
        std::fprintf(stderr, "peak %.1f MiB above the caller's, %.3f matrices; need %.1f MiB\n",
                     grown / 1048576.0, grown / matrix, need / 1048576.0);
        std::_Exit(grown > 0.7 * need && grown < 1.25 * need ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "peak .* MiB above the caller's");
}

}  // namespace
}  // namespace bem::test
