#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define BEM_HAVE_PAUSE 1
#endif

namespace bem {
namespace {

std::atomic<int> override_count{0};

// Set on the threads that are running a chunk of a parallel_for.
thread_local bool inside_chunk = false;

// The exception of the lowest-numbered chunk that threw. Each chunk stops at its first throw,
// so that is the exception a single thread would have met first, whatever the thread count.
struct Failure {
  std::mutex mutex;
  std::int64_t chunk = -1;
  std::exception_ptr error;

  void record(std::int64_t w, std::exception_ptr e) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (chunk < 0 || w < chunk) chunk = w, error = std::move(e);
  }
};

struct Job {
  const std::function<void(std::int64_t, std::int64_t)>* body = nullptr;
  std::int64_t n = 0;
  std::int64_t parts = 0;
  Failure* failure = nullptr;
};

// The bounds of chunk w of `parts` over [0, n): the first n % parts chunks one longer.
std::int64_t chunk_begin(std::int64_t n, std::int64_t parts, std::int64_t w) {
  const std::int64_t chunk = n / parts, extra = n % parts;
  return w * chunk + std::min(w, extra);
}

// An exception leaving the body is kept for the caller of parallel_for, never left to end a
// worker thread (a fatal handler that throws would otherwise end the process).
void run_chunk(const Job& job, std::int64_t w) {
  inside_chunk = true;
  try {
    (*job.body)(chunk_begin(job.n, job.parts, w), chunk_begin(job.n, job.parts, w + 1));
  } catch (...) {
    job.failure->record(w, std::current_exception());
  }
  inside_chunk = false;
}

// How long a thread of a team polls for the next job, or the caller for the end of its job,
// before it sleeps. Waking a sleeping thread takes tens to hundreds of microseconds (more on
// virtual machines), which the dense algebra, with its many short steps, would pay each step.
constexpr std::chrono::microseconds kSpinTime{2000};

void pause_briefly() {
#ifdef BEM_HAVE_PAUSE
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Polls until ready() or for about kSpinTime; returns ready().
template <typename Ready>
bool spin_until(const Ready& ready) {
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      pause_briefly();
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

}  // namespace

struct ThreadTeam::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<std::thread> workers;
  Job job;
  // Written under the mutex; read without it while polling.
  std::atomic<std::uint64_t> generation{0};
  std::atomic<std::int64_t> unfinished{0};
  std::atomic<bool> stopping{false};
  std::int64_t next_part = 0;
  std::thread::id owner;

  // Takes chunks of the current job until none is left.
  void work(std::unique_lock<std::mutex>& lock) {
    while (next_part < job.parts) {
      const std::int64_t w = next_part++;
      const Job j = job;
      lock.unlock();
      run_chunk(j, w);
      lock.lock();
      if (--unfinished == 0) done.notify_all();
    }
  }

  // A worker starts having seen no job: one posted before it first takes the lock is still
  // its to join (reading `generation` here instead would skip that job). Between jobs it polls
  // for a while before it sleeps.
  void worker_loop() {
    std::uint64_t seen = 0;
    const auto posted = [&] { return stopping.load() || generation.load() != seen; };
    for (;;) {
      spin_until(posted);
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, posted);
      if (stopping) return;
      seen = generation;
      work(lock);
    }
  }

  void run(const Job& j) {
    std::unique_lock<std::mutex> lock(mutex);
    job = j;
    next_part = 0;
    unfinished = j.parts;
    ++generation;
    wake.notify_all();
    work(lock);
    if (unfinished == 0) return;
    // A worker touches nothing of the job after its last decrement, so the caller may leave
    // as soon as it sees zero.
    lock.unlock();
    if (spin_until([&] { return unfinished.load() == 0; })) return;
    lock.lock();
    done.wait(lock, [&] { return unfinished == 0; });
  }
};

namespace {

std::atomic<ThreadTeam::State*> current_team{nullptr};

}  // namespace

int thread_count() {
  if (const int forced = override_count.load(std::memory_order_relaxed); forced > 0) {
    return forced;
  }
  if (const char* env = std::getenv("BEM_THREADS")) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && v > 0) return static_cast<int>(std::min(v, 256L));
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(hw);
}

ScopedThreadCount::ScopedThreadCount(int threads)
    : previous_(override_count.exchange(std::max(threads, 1))) {}

ScopedThreadCount::~ScopedThreadCount() {
  override_count.store(previous_);
}

ThreadTeam::ThreadTeam() {
  if (inside_chunk || current_team.load() != nullptr) return;
  auto* s = new State;
  s->owner = std::this_thread::get_id();
  const int extra = thread_count() - 1;
  for (int w = 0; w < extra; ++w) {
    try {
      s->workers.emplace_back([s] { s->worker_loop(); });
    } catch (...) {
      break;  // fewer threads: the chunks are shared among those there are
    }
  }
  ThreadTeam::State* expected = nullptr;
  if (current_team.compare_exchange_strong(expected, s)) {
    state_ = s;
  } else {
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->stopping = true;
    }
    s->wake.notify_all();
    for (auto& t : s->workers) t.join();
    delete s;
  }
}

ThreadTeam::~ThreadTeam() {
  if (state_ == nullptr) return;
  current_team.store(nullptr);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (auto& t : state_->workers) t.join();
  delete state_;
}

void parallel_for(std::int64_t n,
                  const std::function<void(std::int64_t, std::int64_t)>& body,
                  int chunks_per_thread) {
  if (n <= 0) return;
  const std::int64_t threads = inside_chunk ? 1 : std::min<std::int64_t>(thread_count(), n);
  if (threads <= 1) {
    body(0, n);
    return;
  }
  const std::int64_t parts = std::min<std::int64_t>(threads * std::max(chunks_per_thread, 1), n);
  Failure failure;
  const Job job{&body, n, parts, &failure};
  ThreadTeam::State* team = current_team.load();
  if (team != nullptr && team->owner == std::this_thread::get_id()) {
    team->run(job);
    if (failure.error) std::rethrow_exception(failure.error);
    return;
  }
  // No team of this thread: threads for this call only, taking chunks in turn.
  std::atomic<std::int64_t> next{0};
  const auto take = [&job, &next] {
    for (std::int64_t w = next++; w < job.parts; w = next++) run_chunk(job, w);
  };
  std::vector<std::thread> started;
  started.reserve(static_cast<std::size_t>(threads - 1));
  for (std::int64_t t = 1; t < threads; ++t) {
    try {
      started.emplace_back(take);
    } catch (...) {
      break;  // the chunks are taken by the threads there are
    }
  }
  take();
  for (auto& t : started) t.join();
  if (failure.error) std::rethrow_exception(failure.error);
}

}  // namespace bem
