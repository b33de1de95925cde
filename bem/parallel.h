// Splitting independent work over threads without changing any result.
#pragma once

#include <cstdint>
#include <functional>

namespace bem {

// Number of worker threads: the count of the innermost live ScopedThreadCount, else
// BEM_THREADS when set to a positive integer, else the hardware concurrency (at least 1).
int thread_count();

// Sets the thread count for the life of the object, for the whole process (tests and
// benchmarks; not to be changed while a call runs on other threads).
class ScopedThreadCount {
 public:
  explicit ScopedThreadCount(int threads);
  ~ScopedThreadCount();
  ScopedThreadCount(const ScopedThreadCount&) = delete;
  ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

 private:
  int previous_;
};

// Keeps thread_count() - 1 worker threads waiting for the life of the object, so that the
// parallel_for calls made meanwhile by the creating thread start no threads of their own.
// One team at a time serves the process; a team created while another is live does nothing.
class ThreadTeam {
 public:
  ThreadTeam();
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  struct State;

 private:
  State* state_ = nullptr;  // null when another team serves
};

// Calls body(begin, end) on contiguous chunks that cover [0, n) exactly once, on up to
// thread_count() threads, and returns when all are done. There are chunks_per_thread chunks
// for each thread (at most n), taken in turn by the threads as they finish, so uneven work
// evens out. The body must write disjoint
// outputs for disjoint indices; then the results do not depend on the thread count. A call
// made from inside a body runs on the calling thread alone. When bodies throw, every chunk
// still ends (no thread is left running) and the caller receives the exception of the
// lowest-numbered chunk that threw: the one a single thread would have met first.
void parallel_for(std::int64_t n,
                  const std::function<void(std::int64_t, std::int64_t)>& body,
                  int chunks_per_thread = 1);

}  // namespace bem
