// Running as one of the processes of an MPI job: the process grid, and ending the whole job
// when one process fails, with that process's message and never a hang.
#ifndef VELDRA_HOSTLIB_MPI_JOB_H
#define VELDRA_HOSTLIB_MPI_JOB_H

#include <functional>
#include <string>

namespace bemrun_mpi {

// The BLACS grid over all processes, nprow x npcol as square as possible (nprow <= npcol),
// row-major: process rank sits at (rank / npcol, rank % npcol).
struct ProcessGrid {
  int context = -1;
  int nprow = 1, npcol = 1;
  int myrow = 0, mycol = 0;
  int rank = 0, size = 1;
  bool root() const { return rank == 0; }
};

// Starts MPI and arranges that a process leaving by exit() before finish_job() (the core's
// fatal conditions print their message and call exit) aborts the whole job.
void start_job(int* argc, char*** argv);

// The grid of every process of the job; release with release_grid().
ProcessGrid make_grid();

// The same processes in one row (1 x size): a process holds whole columns.
ProcessGrid make_line_grid();
void release_grid(ProcessGrid& grid);

// Ends MPI normally (every process calls it).
void finish_job();

// Prints "bemrun-mpi: <message>" on the standard error (naming the rank when there are
// several processes), then aborts the whole job with status 1.
[[noreturn]] void abort_job(const ProcessGrid& grid, const std::string& message);

// Runs `step` on rank 0, then on the others: input that every process reads and checks alike
// is reported once, by rank 0, which ends the job before the others start. A process that
// fails where rank 0 passed (its own copy of a file, its own memory) reports for itself.
void rank0_first(const ProcessGrid& grid, const std::function<void()>& step);

// Collective: when `ok` is false on some process, the lowest such process calls `report`
// (which prints its message) and the job is aborted; the others wait to be ended.
void stop_unless_all(const ProcessGrid& grid, bool ok, const std::function<void()>& report);

// Peak resident memory of this process in bytes (VmHWM), 0 where unknown.
double peak_memory_bytes();

}  // namespace bemrun_mpi

#endif
