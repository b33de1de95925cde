// The progress display of a long run: the library writes progress records to a pipe whose
// descriptor bemrun names in VELDRA_PROGRESS_FD; a thread reads them and draws one line on
// standard error (a bar of the whole call, the phase and its share, the time left).
#ifndef VELDRA_HOSTLIB_PROGRESS_H
#define VELDRA_HOSTLIB_PROGRESS_H

#include <cstdint>
#include <string>
#include <thread>

namespace hostlib {

// One record "<phase> <done> <total>" as the library writes it.
struct ProgressRecord {
  std::string phase;
  std::int64_t done = 0;
  std::int64_t total = 0;
};

// Parses one line; false when it is not a record.
bool parse_progress_record(const std::string& line, ProgressRecord& record);

// The displayed line for a record, `seconds` after its phase began: for the assembly a bar,
// the count of source points and the time left at the rate so far; for the inversions and
// products their name and the time spent.
std::string progress_line(const ProgressRecord& record, double seconds);

// The progress of a library call as its records tell it. With the records of the whole call
// ("call <done> <total>", the work done by the library's cost model of the call) the line is
// a bar of the whole call, the phase with its own share done, and the time left: the model's
// work left at the rate of the work done so far, measured at the last record of the whole
// call. Once the dense phases after the assembly have done kMeasuredShare of the call, the
// rate is theirs alone: the model's figure for the assembly against the dense algebra
// depends on the machine, and the rest of the call is dense algebra. Without those records (a
// library that does not send them) the line is progress_line's.
class ProgressTracker {
 public:
  static constexpr double kMeasuredShare = 0.02;

  // Takes a record that arrived at `now` seconds on the host's steady clock (any origin).
  // "done" ends the call: the line is then empty until the next call's first record.
  void take(const ProgressRecord& record, double now);
  // The line to draw after the records taken; empty when there is none.
  std::string line() const;
  // The time left of the call by the model, in seconds from its last record; negative while
  // it cannot be told (no record of the whole call, or none of its work done).
  double seconds_left() const;

 private:
  ProgressRecord phase_;         // the last record of a phase
  double phase_start_ = 0.0;     // when the phase's first record came
  double phase_last_ = 0.0;      // when its last record came
  bool in_call_ = false;         // a record of the call came, and "done" not yet
  double call_start_ = 0.0;      // when the call's first record came
  ProgressRecord call_;          // the last record of the whole call (total 0: none)
  double call_last_ = 0.0;       // when it came
  bool dense_ = false;           // a phase after the assembly began
  double dense_start_ = 0.0;     // when its first record came
  std::int64_t dense_from_ = 0;  // the call's work done then
};

// Draws the progress of the library calls made while it lives, when `enabled` (standard error
// is a terminal and --quiet is not given); otherwise does nothing and sets nothing.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(bool enabled);
  ~ProgressDisplay();  // stops reading, clears the line, unsets the variable
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

 private:
  void read_records(int fd);
  int write_fd_ = -1;
  std::thread reader_;
};

}  // namespace hostlib

#endif
