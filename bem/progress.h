// Progress records for a host that asks for them: when the environment variable
// VELDRA_PROGRESS_FD names an open file descriptor (a pipe the host reads), the library writes
// one short line per step to it, "<phase> <done> <total>\n"; otherwise it writes nothing at
// all. The console is never written to, and no symbol is exported for it. A program that
// holds its own copy of the core may also receive the records in-process through a callback.
//
// Each phase counts its own work: the assembly in source points, the inversions and products
// in multiply-adds, reported as their panels and block columns are completed. A call that
// states its plan (the phases to come with their costs in multiply-adds, see call_plan.h)
// also has each phase record followed by a record of the whole call, "call <done> <total>":
// the work done of the whole call by that plan, which only goes up and ends at its total.
// Records leave from the thread that started the phase (the caller's), at most a few
// hundred a phase; the work of other threads is counted and shows in the caller's next one.
#ifndef VELDRA_BEM_PROGRESS_H
#define VELDRA_BEM_PROGRESS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace bem::progress {

// Receives the same records as the descriptor, on the thread that started the phase, one at
// a time and in increasing order. It may throw to abandon the call.
using Callback = void (*)(void* context, const char* phase, std::int64_t done, std::int64_t total);

// Records of a phase at most: one each time another 1/kRecordsPerPhase of it is done.
inline constexpr int kRecordsPerPhase = 200;

// A phase of a call's plan and its cost (multiply-adds, or their equivalent).
struct PlannedPhase {
  const char* name = "";
  double cost = 0.0;
};

inline constexpr int kMaxPlannedPhases = 8;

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
  int fd = -1;
  bool active = false;  // a descriptor or a callback takes the records
  Callback callback = nullptr;
  void* context = nullptr;
  std::thread::id reporter;  // the thread that started the phase: the only one that records
  std::atomic<std::int64_t> done{0};
  std::int64_t total = 0;
  std::int64_t recorded = -1;  // the done count last recorded
  int last_share = -1;         // done * kRecordsPerPhase / total last recorded
  const char* phase = "";
  // The plan of the call: phases in order, the cost of those before each, and the total.
  PlannedPhase planned[kMaxPlannedPhases];
  double before[kMaxPlannedPhases] = {};
  int planned_count = 0;
  double plan_total = 0.0;
  int current = -1;  // the current phase's place in the plan, -1 when not in it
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
  // A line is shorter than PIPE_BUF, so it arrives whole; a host that stopped reading only
  // costs the record.
  if (n > 0) [[maybe_unused]]
    const auto ignored = ::write(fd, line, static_cast<std::size_t>(n));
#else
  (void)fd, (void)phase, (void)done, (void)total;
#endif
}

inline void send(State& s, const char* phase, std::int64_t done, std::int64_t total) {
  if (s.fd >= 0) emit(s.fd, phase, done, total);
  if (s.callback != nullptr) s.callback(s.context, phase, done, total);
}

// The whole call's work done at `done` of the current phase, by the plan.
inline std::int64_t call_done(const State& s, std::int64_t done) {
  const double share = s.total > 0 ? static_cast<double>(done) / static_cast<double>(s.total) : 1.0;
  const double at = s.before[s.current] + s.planned[s.current].cost * share;
  return std::min(std::llround(at), std::llround(s.plan_total));
}

// Records `done` of the current phase, then the whole call's position when the phase is in
// the plan.
inline void record(State& s, std::int64_t done) {
  s.recorded = done;
  s.last_share =
      s.total > 0 ? static_cast<int>(done * kRecordsPerPhase / s.total) : kRecordsPerPhase;
  send(s, s.phase, done, s.total);
  if (s.current >= 0) send(s, "call", call_done(s, done), std::llround(s.plan_total));
}

// Records the current phase's count when it passed another share of the phase, or reached
// its end, since the last record; only on the reporting thread.
inline void maybe_record(State& s, std::int64_t done) {
  if (std::this_thread::get_id() != s.reporter) return;
  done = std::min(done, s.total);
  if (done <= s.recorded) return;
  const int share =
      s.total > 0 ? static_cast<int>(done * kRecordsPerPhase / s.total) : kRecordsPerPhase;
  if (share > s.last_share || done == s.total) record(s, done);
}

}  // namespace detail

// Sets the in-process callback (null: none) for the calls made until it is changed; not to be
// changed while a call runs.
inline void set_callback(Callback callback, void* context) {
  detail::State& s = detail::state();
  s.callback = callback;
  s.context = context;
}

// States the phases of the call to come, in order, with their costs (at most
// kMaxPlannedPhases; phases not named here have no record of the whole call).
inline void plan(const PlannedPhase* phases, int count) {
  detail::State& s = detail::state();
  s.planned_count = std::clamp(count, 0, kMaxPlannedPhases);
  double sum = 0.0;
  for (int i = 0; i < s.planned_count; ++i) {
    s.planned[i] = phases[i];
    s.planned[i].cost = std::max(phases[i].cost, 0.0);
    s.before[i] = sum;
    sum += s.planned[i].cost;
  }
  s.plan_total = sum;
  s.current = -1;
}

// Starts a phase of `total` units of work ("assembly" by source points, the inversions and
// products by multiply-adds) on the calling thread, which alone records it. The phase
// before it, when its work was all done but last counted on another thread, records its end
// first.
inline void phase(const char* name, std::int64_t total) {
  detail::State& s = detail::state();
  if (s.active && std::this_thread::get_id() == s.reporter && s.recorded < s.total &&
      s.done >= s.total) {
    detail::record(s, s.total);
  }
  s.fd = detail::descriptor();
  s.reporter = std::this_thread::get_id();
  s.phase = name;
  s.done = 0;
  s.total = std::max<std::int64_t>(total, 0);
  s.recorded = -1;
  s.last_share = -1;
  s.current = -1;
  for (int i = 0; i < s.planned_count; ++i) {
    if (std::strcmp(s.planned[i].name, name) == 0) s.current = i;
  }
  s.active = s.fd >= 0 || s.callback != nullptr;
  if (s.active) detail::record(s, 0);
}

// `units` more of the current phase's work done; safe from any thread, recorded from the
// phase's own.
inline void advance(std::int64_t units) {
  detail::State& s = detail::state();
  if (!s.active) return;
  const std::int64_t done = s.done += units;
  detail::maybe_record(s, done);
}

// One source point of the assembly done.
inline void step() {
  advance(1);
}

// Forgets the current phase and the plan: what runs after it records nothing (a call that
// ended, or was abandoned half-way).
inline void end() {
  detail::State& s = detail::state();
  s.active = false;
  s.current = -1;
  s.planned_count = 0;
  s.plan_total = 0.0;
}

// Ends the call's records: "<name> 1 1" (the end of the call, "done"), after the last phase's
// end if another thread counted it; then nothing is recorded until the next phase starts.
inline void finish(const char* name) {
  detail::State& s = detail::state();
  if (s.active) {
    if (std::this_thread::get_id() == s.reporter && s.recorded < s.total && s.done >= s.total) {
      detail::record(s, s.total);
    }
    s.current = -1;
    detail::send(s, name, 1, 1);
  }
  end();
}

// Ends the records of a call when it leaves, whichever way.
class CallScope {
 public:
  CallScope() = default;
  ~CallScope() { end(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

}  // namespace bem::progress

#endif
