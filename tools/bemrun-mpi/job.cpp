#include "tools/bemrun-mpi/job.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/bemrun-mpi/scalapack.h"

namespace bemrun_mpi {
namespace {

void abort_unfinished_job() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  if (initialized != 0 && finalized == 0) {
    std::fflush(stdout);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
}

}  // namespace

void start_job(int* argc, char*** argv) {
  MPI_Init(argc, argv);
  std::atexit(abort_unfinished_job);
}

ProcessGrid make_grid() {
  ProcessGrid g;
  MPI_Comm_rank(MPI_COMM_WORLD, &g.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &g.size);
  g.nprow = 1;
  for (int r = 1; r * r <= g.size; ++r) {
    if (g.size % r == 0) g.nprow = r;
  }
  g.npcol = g.size / g.nprow;
  Cblacs_get(-1, 0, &g.context);
  Cblacs_gridinit(&g.context, "Row", g.nprow, g.npcol);
  int nprow = 0, npcol = 0;
  Cblacs_gridinfo(g.context, &nprow, &npcol, &g.myrow, &g.mycol);
  return g;
}

ProcessGrid make_line_grid() {
  ProcessGrid g;
  MPI_Comm_rank(MPI_COMM_WORLD, &g.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &g.size);
  g.nprow = 1;
  g.npcol = g.size;
  Cblacs_get(-1, 0, &g.context);
  Cblacs_gridinit(&g.context, "Row", g.nprow, g.npcol);
  int nprow = 0, npcol = 0;
  Cblacs_gridinfo(g.context, &nprow, &npcol, &g.myrow, &g.mycol);
  return g;
}

void release_grid(ProcessGrid& grid) {
  if (grid.context >= 0) Cblacs_gridexit(grid.context);
  grid.context = -1;
}

void finish_job() {
  MPI_Finalize();
}

void abort_job(const ProcessGrid& grid, const std::string& message) {
  std::fflush(stdout);
  if (grid.size > 1) {
    std::fprintf(stderr, "bemrun-mpi: rank %d: %s\n", grid.rank, message.c_str());
  } else {
    std::fprintf(stderr, "bemrun-mpi: %s\n", message.c_str());
  }
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::_Exit(1);  // not reached: MPI_Abort does not return
}

void rank0_first(const ProcessGrid& grid, const std::function<void()>& step) {
  if (grid.root()) step();
  MPI_Barrier(MPI_COMM_WORLD);
  if (!grid.root()) step();
}

void stop_unless_all(const ProcessGrid& grid, bool ok, const std::function<void()>& report) {
  const int mine = ok ? grid.size : grid.rank;
  int first = grid.size;
  MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (first == grid.size) return;
  if (first == grid.rank) {
    report();
    std::fflush(stdout);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  // The reporting process aborts the job; this barrier is never completed.
  MPI_Barrier(MPI_COMM_WORLD);
  std::_Exit(1);
}

double peak_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      double kib = 0.0;
      fields >> kib;
      return kib * 1024.0;
    }
  }
  return 0.0;
}

}  // namespace bemrun_mpi
