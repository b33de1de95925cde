#include "hostlib/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace hostlib {
namespace {

std::string duration(double seconds) {
  char text[32];
  const long s = std::lround(seconds);
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lds", s);
  }
  return text;
}

double share(std::int64_t done, std::int64_t total) {
  return total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
}

std::string bar(double fraction) {
  constexpr int kWidth = 30;
  const int filled = std::clamp(static_cast<int>(fraction * kWidth), 0, kWidth);
  return std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kWidth - filled), '.');
}

// "assembly 25/100 source points", or a dense phase's name as "inversion 2 of 2".
std::string phase_text(const ProgressRecord& r) {
  if (r.phase == "assembly") {
    return "assembly " + std::to_string(r.done) + "/" + std::to_string(r.total) + " source points";
  }
  std::string name = r.phase;
  for (char& c : name) {
    if (c == '-') c = ' ';
  }
  return name + " of 2";
}

// `seconds` spent on work `done` of `total`: the time the rest takes at that rate ("?" with
// nothing done yet).
std::string time_left(double seconds, std::int64_t done, std::int64_t total) {
  if (done <= 0) return "?";
  return duration(seconds / static_cast<double>(done) * static_cast<double>(total - done));
}

}  // namespace

bool parse_progress_record(const std::string& line, ProgressRecord& record) {
  std::istringstream in(line);
  ProgressRecord r;
  if (!(in >> r.phase >> r.done >> r.total) || r.done < 0 || r.total < 0 || r.done > r.total) {
    return false;
  }
  std::string extra;
  if (in >> extra) return false;
  record = r;
  return true;
}

std::string progress_line(const ProgressRecord& r, double seconds) {
  char text[160];
  if (r.phase == "assembly") {
    const double fraction = share(r.done, r.total);
    std::snprintf(text, sizeof text, "[%s] %3d%%  %s, %s left", bar(fraction).c_str(),
                  static_cast<int>(fraction * 100.0), phase_text(r).c_str(),
                  time_left(seconds, r.done, r.total).c_str());
    return text;
  }
  if (r.total > 1) {  // a phase that counts its work
    std::snprintf(text, sizeof text, "%s %3d%% (%s)", phase_text(r).c_str(),
                  static_cast<int>(share(r.done, r.total) * 100.0), duration(seconds).c_str());
  } else {
    std::snprintf(text, sizeof text, "%s (%s)", phase_text(r).c_str(), duration(seconds).c_str());
  }
  return text;
}

void ProgressTracker::take(const ProgressRecord& r, double now) {
  if (r.phase == "done") {
    *this = ProgressTracker();
    return;
  }
  if (!in_call_) {
    in_call_ = true;
    call_start_ = now;
  }
  if (r.phase == "call") {
    call_ = r;
    call_last_ = now;
    return;
  }
  if (r.phase != phase_.phase) phase_start_ = now;
  if (r.phase != "assembly" && !dense_ && call_.total > 0) {
    dense_ = true;
    dense_start_ = now;
    dense_from_ = call_.done;
  }
  phase_ = r;
  phase_last_ = now;
}

double ProgressTracker::seconds_left() const {
  if (call_.total <= 0 || call_.done <= 0) return -1.0;
  const auto work_left = static_cast<double>(call_.total - call_.done);
  const auto dense_done = static_cast<double>(call_.done - dense_from_);
  if (dense_ && dense_done >= kMeasuredShare * static_cast<double>(call_.total) &&
      call_last_ > dense_start_) {
    return work_left * (call_last_ - dense_start_) / dense_done;
  }
  return work_left * (call_last_ - call_start_) / static_cast<double>(call_.done);
}

std::string ProgressTracker::line() const {
  if (phase_.phase.empty()) return "";
  if (call_.total <= 0) return progress_line(phase_, phase_last_ - phase_start_);
  const double fraction = share(call_.done, call_.total);
  std::string detail = phase_text(phase_);
  if (phase_.phase != "assembly") {
    detail +=
        " " + std::to_string(static_cast<int>(share(phase_.done, phase_.total) * 100.0)) + "%";
  }
  char text[200];
  const double left = seconds_left();
  std::snprintf(text, sizeof text, "[%s] %3d%%  %s, %s left", bar(fraction).c_str(),
                static_cast<int>(fraction * 100.0), detail.c_str(),
                left < 0.0 ? "?" : duration(left).c_str());
  return text;
}

#ifndef _WIN32

ProgressDisplay::ProgressDisplay(bool enabled) {
  if (!enabled) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  write_fd_ = fds[1];
  ::setenv("VELDRA_PROGRESS_FD", std::to_string(write_fd_).c_str(), 1);
  reader_ = std::thread([this, fd = fds[0]] { read_records(fd); });
}

ProgressDisplay::~ProgressDisplay() {
  if (write_fd_ < 0) return;
  ::unsetenv("VELDRA_PROGRESS_FD");
  ::close(write_fd_);
  reader_.join();
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void ProgressDisplay::read_records(int fd) {
  using clock = std::chrono::steady_clock;
  std::string pending;
  ProgressTracker tracker;
  const clock::time_point start = clock::now();
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      ProgressRecord r;
      if (parse_progress_record(pending.substr(0, end), r)) {
        tracker.take(r, std::chrono::duration<double>(clock::now() - start).count());
        const std::string line = tracker.line();
        if (!line.empty()) {
          std::fprintf(stderr, "\r\033[K%s", line.c_str());
          std::fflush(stderr);
        }
      }
      pending.erase(0, end + 1);
    }
  }
  ::close(fd);
}

#else

ProgressDisplay::ProgressDisplay(bool) {}
ProgressDisplay::~ProgressDisplay() {}
void ProgressDisplay::read_records(int) {}

#endif

}  // namespace hostlib
