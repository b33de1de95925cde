#include "hostlib/progress.h"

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
    constexpr int kWidth = 30;
    const double fraction =
        r.total > 0 ? static_cast<double>(r.done) / static_cast<double>(r.total) : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), '.');
    const std::string left = r.done > 0 ? duration(seconds / static_cast<double>(r.done) *
                                                   static_cast<double>(r.total - r.done))
                                        : std::string("?");
    std::snprintf(text, sizeof text, "[%s] %3d%%  assembly %lld/%lld source points, %s left",
                  bar.c_str(), static_cast<int>(fraction * 100.0), static_cast<long long>(r.done),
                  static_cast<long long>(r.total), left.c_str());
    return text;
  }
  std::string name = r.phase;
  for (char& c : name) {
    if (c == '-') c = ' ';
  }
  std::snprintf(text, sizeof text, "%s of 2 (%s)", name.c_str(), duration(seconds).c_str());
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
  std::string phase;
  clock::time_point start = clock::now();
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      ProgressRecord r;
      if (parse_progress_record(pending.substr(0, end), r) && r.phase != "done") {
        if (r.phase != phase) {
          phase = r.phase;
          start = clock::now();
        }
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        std::fprintf(stderr, "\r\033[K%s", progress_line(r, seconds).c_str());
        std::fflush(stderr);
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
