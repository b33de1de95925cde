// Progress of a job on rank 0's standard output: one line per finished phase with its time.
#ifndef VELDRA_HOSTLIB_MPI_PROGRESS_H
#define VELDRA_HOSTLIB_MPI_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bemrun_mpi {

class Progress {
 public:
  explicit Progress(bool printing) : printing_(printing) {}

  // A figure inside the current phase, printed under its line.
  void note(const std::string& what, double seconds) { notes_.push_back({what, seconds}); }

  // Ends the current phase (printing its time) and starts `name`; "" ends the last one.
  void phase(const std::string& name) {
    const auto now = std::chrono::steady_clock::now();
    if (printing_ && !current_.empty()) {
      std::printf("%-46s %8.2f s\n", current_.c_str(),
                  std::chrono::duration<double>(now - started_).count());
      for (const auto& [what, seconds] : notes_)
        std::printf("  %-44s %8.2f s\n", what.c_str(), seconds);
      std::fflush(stdout);
    }
    notes_.clear();
    current_ = name;
    started_ = now;
  }

 private:
  bool printing_;
  std::string current_;
  std::vector<std::pair<std::string, double>> notes_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace bemrun_mpi

#endif
