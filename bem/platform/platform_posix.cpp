#include "platform.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "memory_limits.h"
#include "platform_detail.h"

namespace bem::platform {

namespace detail {

std::int64_t system_time_ticks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 10'000'000 +
         static_cast<std::int64_t>(now.tv_nsec) / 100;
}

}  // namespace detail

std::vector<std::string> host_arguments() {
  std::string all;
  if (std::FILE* in = std::fopen("/proc/self/cmdline", "rb")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) all.append(buffer, got);
    std::fclose(in);
  }
  // NUL-terminated arguments, the program name first.
  std::vector<std::string> arguments;
  std::string::size_type begin = 0;
  while (begin < all.size()) {
    std::string::size_type end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    arguments.emplace_back(all, begin, end - begin);
    begin = end + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return {};
  std::string all;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) all.append(buffer, got);
  std::fclose(in);
  return all;
}

// What is left under a resource limit of the process, `used` being what it counts now.
std::optional<unsigned long long> rlimit_headroom(int resource, unsigned long long used) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  return memory::headroom(static_cast<unsigned long long>(limit.rlim_cur), used);
}

}  // namespace

unsigned long long available_memory_bytes() {
  std::optional<unsigned long long> least;
  const auto take = [&](std::optional<unsigned long long> bytes) {
    if (bytes) least = least ? std::min(*least, *bytes) : *bytes;
  };
  take(memory::meminfo_available(read_file("/proc/meminfo").value_or("")));
  // ulimit -v and ulimit -d: the allocations fail once the process's address space (or its
  // data) reaches the limit, whatever the machine has free.
  const long page = sysconf(_SC_PAGESIZE);
  const std::optional<memory::Statm> statm =
      memory::statm_sizes(read_file("/proc/self/statm").value_or(""),
                          page > 0 ? static_cast<unsigned long long>(page) : 4096ULL);
  take(rlimit_headroom(RLIMIT_AS, statm ? statm->virtual_bytes : 0));
  take(rlimit_headroom(RLIMIT_DATA, statm ? statm->data_bytes : 0));
  // A container's or a service's memory limit: beyond it the kernel kills the process.
  take(memory::cgroup_headroom(read_file("/proc/self/cgroup").value_or(""),
                               read_file("/proc/self/mountinfo").value_or(""), read_file));
  // 0 means "not known"; a limit already reached leaves nothing, not an unknown amount.
  return least ? std::max(*least, 1ULL) : 0;
}

void tone(int /*frequency_hz*/, int /*duration_ms*/) {}

}  // namespace bem::platform
