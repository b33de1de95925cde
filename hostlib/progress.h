// The progress display of a long run: the library writes progress records to a pipe whose
// descriptor bemrun names in VELDRA_PROGRESS_FD; a thread reads them and draws one line on
// standard error (a bar, the phase, the time left).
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
