// Progress of a job on rank 0's standard output: one line per finished phase with its time,
// and, given the call's cost model (bem::call_plan), the share of the whole call done by the
// model and the time left, as bemrun's bar tells it (hostlib::ProgressTracker).
#ifndef VELDRA_HOSTLIB_MPI_PROGRESS_H
#define VELDRA_HOSTLIB_MPI_PROGRESS_H

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bem/call_plan.h"
#include "hostlib/progress.h"

namespace bemrun_mpi {

class Progress {
 public:
  explicit Progress(bool printing) : printing_(printing) {}

  // The cost model of the call: the core's phases by name with their costs.
  void plan(const bem::CallPlan& plan) {
    planned_.clear();
    total_ = 0.0;
    for (int i = 0; i < plan.count; ++i) {
      planned_.push_back({plan.phases[i].name, plan.phases[i].cost});
      total_ += plan.phases[i].cost;
    }
  }

  // A figure inside the current phase, printed under its line.
  void note(const std::string& what, double seconds) { notes_.push_back({what, seconds}); }

  // Ends the current phase (printing its time) and starts `name`, which does the work of the
  // plan's phases `covers`; "" ends the last one.
  void phase(const std::string& name, std::vector<std::string> covers = {}) {
    const auto now = std::chrono::steady_clock::now();
    if (printing_ && !current_.empty()) {
      std::printf("%-46s %8.2f s\n", current_.c_str(),
                  std::chrono::duration<double>(now - started_).count());
      for (const auto& [what, seconds] : notes_)
        std::printf("  %-44s %8.2f s\n", what.c_str(), seconds);
      print_share(now);
      std::fflush(stdout);
    }
    notes_.clear();
    current_ = name;
    started_ = now;
    covers_ = std::move(covers);
    if (!covers_.empty()) take(covers_.front(), 0, now);
  }

 private:
  // The record of the whole call after a record of the core's phase `phase`, to the tracker.
  void take(const std::string& phase, std::int64_t done, std::chrono::steady_clock::time_point at) {
    if (total_ <= 0.0) return;
    const double seconds = std::chrono::duration<double>(at - call_start_).count();
    tracker_.take({phase, done, 1}, seconds);
    tracker_.take({"call", std::llround(done_), std::llround(total_)}, seconds);
  }

  // The current phase's work added to the call's, and the line of the whole call.
  void print_share(std::chrono::steady_clock::time_point now) {
    if (total_ <= 0.0 || covers_.empty()) return;
    for (const std::string& name : covers_) {
      for (const auto& [planned, cost] : planned_) {
        if (planned == name) done_ += cost;
      }
    }
    take(covers_.back(), 1, now);
    const double left = tracker_.seconds_left();
    std::printf("  %-44s %7.0f %%", "of the call by its cost model", 100.0 * done_ / total_);
    if (left >= 0.0 && done_ < total_) std::printf(", about %.0f s left", left);
    std::printf("\n");
  }

  bool printing_;
  std::string current_;
  std::vector<std::string> covers_;
  std::vector<std::pair<std::string, double>> notes_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  const std::chrono::steady_clock::time_point call_start_ = started_;
  std::vector<std::pair<std::string, double>> planned_;
  double total_ = 0.0, done_ = 0.0;
  hostlib::ProgressTracker tracker_;
};

}  // namespace bemrun_mpi

#endif
