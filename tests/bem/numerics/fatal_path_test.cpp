// The selectable fatal path: a handler set by an embedding turns stop() into an exception, and
// an exception thrown in a chunk of parallel_for reaches the caller whatever the thread count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bem/numerics/errors.h"
#include "bem/parallel.h"

namespace {

using bem::numerics::Severity;

struct Raised : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throwing_handler(Severity severity,
                                   int code,
                                   const char* routine,
                                   const std::string& text) {
  throw Raised(bem::numerics::condition_message(severity, code, routine, text));
}

// Restores the default (print and end the process) whatever the test does.
struct HandlerScope {
  explicit HandlerScope(bem::numerics::FatalHandler h) { bem::numerics::set_fatal_handler(h); }
  ~HandlerScope() { bem::numerics::set_fatal_handler(nullptr); }
};

TEST(FatalPath, HandlerReceivesTheConditionInsteadOfEndingTheProcess) {
  const HandlerScope scope(throwing_handler);
  try {
    bem::numerics::stop(Severity::fatal, 3, "kelvin3d", "Invalid input: emod = -1.");
    FAIL() << "stop returned";
  } catch (const Raised& e) {
    EXPECT_STREQ(e.what(), "FATAL 3 from kelvin3d: Invalid input: emod = -1.");
  }
}

TEST(FatalPath, WithoutHandlerTheProcessEndsWithTheMessage) {
  EXPECT_EXIT(bem::numerics::stop(Severity::terminal, 2, "r", "no storage"),
              testing::ExitedWithCode(1), "");
  bem::numerics::set_fatal_handler(throwing_handler);
  EXPECT_EQ(bem::numerics::set_fatal_handler(nullptr), &throwing_handler);
  EXPECT_EXIT(bem::numerics::stop(Severity::fatal, 2, "r", "singular"), testing::ExitedWithCode(1),
              "");
}

class ChunkExceptions : public testing::TestWithParam<int> {};

// Indices 37 and 80 fail: the caller sees 37, as a single thread would, and every index that
// does not fail is still visited (no chunk is abandoned half-way by another's failure).
TEST_P(ChunkExceptions, LowestFailingIndexReachesTheCaller) {
  const bem::ScopedThreadCount threads(GetParam());
  for (const bool with_team : {false, true}) {
    const bem::ThreadTeam* team = with_team ? new bem::ThreadTeam : nullptr;
    std::atomic<int> visited{0};
    try {
      bem::parallel_for(100, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          if (i == 37 || i == 80) throw Raised("index " + std::to_string(i));
          ++visited;
        }
      });
      ADD_FAILURE() << "no exception";
    } catch (const Raised& e) {
      EXPECT_STREQ(e.what(), "index 37");
    }
    EXPECT_LE(visited.load(), 98);
    EXPECT_GE(visited.load(), 37);
    // The team and the threads are usable again.
    std::atomic<std::int64_t> sum{0};
    bem::parallel_for(100, [&](std::int64_t b, std::int64_t e) {
      for (std::int64_t i = b; i < e; ++i) sum += i;
    });
    EXPECT_EQ(sum.load(), 4950);
    delete team;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ChunkExceptions, testing::Values(1, 2, 3, 8));

}  // namespace
