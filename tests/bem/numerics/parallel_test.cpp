// The thread team and parallel_for: every index once, threads kept for the team's life, the
// thread count set in process.
#include "bem/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bem {
namespace {

struct CoverCase {
  std::int64_t n;
  int threads;
  bool team;
};

class ParallelFor : public ::testing::TestWithParam<CoverCase> {};

TEST_P(ParallelFor, CoversEveryIndexOnceInContiguousChunks) {
  const CoverCase& c = GetParam();
  const ScopedThreadCount scoped(c.threads);
  std::vector<ThreadTeam> team(c.team ? 1 : 0);
  std::vector<std::atomic<int>> hits(static_cast<std::size_t>(c.n));
  std::atomic<int> chunks{0};
  parallel_for(c.n, [&](std::int64_t begin, std::int64_t end) {
    ++chunks;
    for (std::int64_t i = begin; i < end; ++i) ++hits[static_cast<std::size_t>(i)];
  });
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const auto& h) { return h != 1; }), 0);
  EXPECT_EQ(chunks, std::min<std::int64_t>(c.threads, c.n));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ParallelFor,
                         ::testing::Values(CoverCase{1, 3, true},
                                           CoverCase{5, 3, false},
                                           CoverCase{5, 3, true},
                                           CoverCase{1000, 1, true},
                                           CoverCase{1000, 2, false},
                                           CoverCase{1001, 4, true}),
                         [](const ::testing::TestParamInfo<CoverCase>& case_info) {
                           return "N" + std::to_string(case_info.param.n) + "Threads" +
                                  std::to_string(case_info.param.threads) +
                                  (case_info.param.team ? "Team" : "NoTeam");
                         });

thread_local int chunks_on_this_thread = 0;

// Largest number of chunks one thread other than the caller ran over `calls` calls.
int most_chunks_on_a_worker(int calls) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex m;
  int most = 0;
  for (int k = 0; k < calls; ++k) {
    parallel_for(2, [&](std::int64_t, std::int64_t) {
      const int mine = ++chunks_on_this_thread;
      // Long enough for a waiting worker to take the other chunk.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (std::this_thread::get_id() == caller) return;
      const std::lock_guard<std::mutex> lock(m);
      most = std::max(most, mine);
    });
  }
  return most;
}

// With a team the same workers serve call after call; without one every call starts fresh
// threads, whose counts start from zero.
TEST(ThreadTeam, KeepsItsWorkersAcrossCalls) {
  const ScopedThreadCount scoped(2);
  EXPECT_LE(most_chunks_on_a_worker(20), 1);
  const ThreadTeam team;
  EXPECT_GT(most_chunks_on_a_worker(20), 1);
}

// The first job after the team starts must reach its workers, however late they take the
// lock: here the caller's chunk waits (up to 5 s) for another thread to run the other one.
TEST(ThreadTeam, WorkersJoinTheFirstJob) {
  const ScopedThreadCount scoped(2);
  for (int trial = 0; trial < 5; ++trial) {
    const ThreadTeam team;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> worker_ran{false};
    parallel_for(2, [&](std::int64_t begin, std::int64_t) {
      if (std::this_thread::get_id() != caller) {
        worker_ran = true;
        return;
      }
      if (begin != 0) return;  // the caller took both chunks: nobody else came
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!worker_ran && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    EXPECT_TRUE(worker_ran) << "trial " << trial;
  }
}

// Threads of a team poll for a short while between jobs, then sleep. Here each job comes after
// the workers have gone to sleep, and the worker's chunk outlasts the caller's polling: the
// job must still reach a worker, and the caller must wait for its chunk and see what it wrote.
TEST(ThreadTeam, JobsReachSleepingWorkersAndTheCallerWaitsForThem) {
  const ScopedThreadCount scoped(2);
  const ThreadTeam team;
  const std::thread::id caller = std::this_thread::get_id();
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::atomic<bool> worker_started{false};
    std::vector<int> written(2, 0);
    parallel_for(2, [&](std::int64_t begin, std::int64_t end) {
      if (std::this_thread::get_id() != caller) {
        worker_started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (std::int64_t i = begin; i < end; ++i) written[static_cast<std::size_t>(i)] = 1;
        return;
      }
      for (std::int64_t i = begin; i < end; ++i) written[static_cast<std::size_t>(i)] = 1;
      if (begin != 0) return;  // the caller took both chunks: nobody else came
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!worker_started && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    EXPECT_TRUE(worker_started) << "round " << round;
    EXPECT_EQ(written, std::vector<int>(2, 1)) << "round " << round;
  }
}

TEST(ParallelFor, InsideAChunkRunsOnTheCallingThread) {
  const ScopedThreadCount scoped(3);
  const ThreadTeam team;
  std::atomic<int> foreign{0};
  parallel_for(3, [&](std::int64_t, std::int64_t) {
    const std::thread::id outer = std::this_thread::get_id();
    parallel_for(10, [&](std::int64_t, std::int64_t) {
      if (std::this_thread::get_id() != outer) ++foreign;
    });
  });
  EXPECT_EQ(foreign, 0);
}

TEST(ScopedThreadCount, SetsAndRestoresTheCount) {
  const int before = thread_count();
  {
    const ScopedThreadCount outer(3);
    EXPECT_EQ(thread_count(), 3);
    {
      const ScopedThreadCount inner(1);
      EXPECT_EQ(thread_count(), 1);
    }
    EXPECT_EQ(thread_count(), 3);
  }
  EXPECT_EQ(thread_count(), before);
}

}  // namespace
}  // namespace bem
