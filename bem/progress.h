// Progress records for a host that asks for them: when the environment variable
// VELDRA_PROGRESS_FD names an open file descriptor (a pipe the host reads), the library writes
// one short line per step to it, "<phase> <done> <total>\n"; otherwise it writes nothing at
// all. The console is never written to, and no symbol is exported for it. A program that
// holds its own copy of the core may also receive the records in-process through a callback.
#ifndef VELDRA_BEM_PROGRESS_H
#define VELDRA_BEM_PROGRESS_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace bem::progress {

// Receives the same records as the descriptor, from the thread that completed the step, one
// at a time and in increasing order. It may throw to abandon the call.
using Callback = void (*)(void* context, const char* phase, std::int64_t done, std::int64_t total);

namespace detail {

// The descriptor named by the environment, read at every phase start (a host may set it
// between calls); -1 when unset or not a number.
inline int descriptor() {
  const char* text = std::getenv("VELDRA_PROGRESS_FD");
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  return (*end == '\0' && fd > 2 && fd < 1 << 20) ? static_cast<int>(fd) : -1;
}

struct State {
  std::atomic<int> fd{-1};
  std::atomic<bool> active{false};  // a descriptor or a callback takes the records
  Callback callback = nullptr;
  void* context = nullptr;
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};
  std::atomic<int> last_permille{-1};
  const char* phase = "";
  std::mutex mutex;
};

inline State& state() {
  static State s;
  return s;
}

inline void emit(int fd, const char* phase, std::int64_t done, std::int64_t total) {
#ifndef _WIN32
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%s %lld %lld\n", phase,
                              static_cast<long long>(done), static_cast<long long>(total));
  // A line is shorter than PIPE_BUF, so lines from several threads never interleave; a host
  // that stopped reading only costs the record.
  if (n > 0) [[maybe_unused]]
    const auto ignored = ::write(fd, line, static_cast<std::size_t>(n));
#else
  (void)fd, (void)phase, (void)done, (void)total;
#endif
}

inline void record(State& s, const char* phase, std::int64_t done, std::int64_t total) {
  if (s.fd >= 0) emit(s.fd, phase, done, total);
  if (s.callback != nullptr) s.callback(s.context, phase, done, total);
}

}  // namespace detail

// Sets the in-process callback (null: none) for the calls made until it is changed; not to be
// changed while a call runs.
inline void set_callback(Callback callback, void* context) {
  detail::State& s = detail::state();
  s.callback = callback;
  s.context = context;
}

// Starts a phase of `total` steps ("assembly" by source points, "inversion", "product").
inline void phase(const char* name, std::int64_t total) {
  detail::State& s = detail::state();
  s.fd = detail::descriptor();
  s.phase = name;
  s.done = 0;
  s.total = total;
  s.last_permille = -1;
  s.active = s.fd >= 0 || s.callback != nullptr;
  if (s.active) detail::record(s, name, 0, total);
}

// One step of the current phase done; safe from several threads. A record is written when the
// done fraction passes another tenth of a per cent, and at the end; the counts it carries only
// go up.
inline void step() {
  detail::State& s = detail::state();
  if (!s.active) return;
  const std::int64_t done = ++s.done;
  const std::int64_t total = s.total;
  const int permille = total > 0 ? static_cast<int>(done * 1000 / total) : 1000;
  if (permille <= s.last_permille) return;
  // Under the lock the records leave in increasing order whatever the threads' timing.
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (permille <= s.last_permille) return;
  s.last_permille = permille;
  detail::record(s, s.phase, done, total);
}

// The whole phase done at once (an inversion or a product).
inline void finish(const char* name) {
  detail::State& s = detail::state();
  if (s.active) detail::record(s, name, 1, 1);
}

}  // namespace bem::progress

#endif
