// The limits on the memory a Linux process may still take, read from the texts of /proc and
// of the cgroup file system. Each piece works on text handed to it, so that the rules can be
// tried on any system's files; platform_posix.cpp feeds them the process's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bem::platform::memory {

// MemAvailable of a /proc/meminfo text in bytes; nothing when the line is missing.
std::optional<unsigned long long> meminfo_available(std::string_view meminfo);

// A /proc/self/statm text: the process's virtual size (first field) and its data and stack
// (sixth field), in bytes; nothing when the fields are missing.
struct Statm {
  unsigned long long virtual_bytes = 0;
  unsigned long long data_bytes = 0;
};
std::optional<Statm> statm_sizes(std::string_view statm, unsigned long long page_bytes);

// What is left under a limit once `used` is taken (0 when used reaches it).
unsigned long long headroom(unsigned long long limit, unsigned long long used);

// A cgroup limit file's value in bytes: nothing for "max" (version 2), for version 1's
// "no limit" (a value of 2^62 or more: the page counter's largest, rounded to pages) and for a
// text that is not a number.
std::optional<unsigned long long> cgroup_limit(std::string_view text);

// One line's value of a memory.stat text (e.g. "inactive_file"); nothing when missing.
std::optional<unsigned long long> stat_value(std::string_view stat, std::string_view key);

// Reads a whole file; nothing when it cannot be opened.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Bytes the process's cgroups still allow it, from its /proc/self/cgroup and
// /proc/self/mountinfo texts, the cgroup files read through `read`: for the version 2 cgroup
// ("0::/path") and the version 1 memory controller's ("N:...memory...:/path"), located under
// their mounts (the mount's root taken off the path; the mount point itself when the path lies
// outside the mount, as in a container), the smallest over the cgroup and its ancestors up to
// the mount of limit minus usage (memory.max and memory.current, or memory.limit_in_bytes and
// memory.usage_in_bytes), where usage leaves out the inactive file cache of memory.stat that
// the kernel reclaims before it fails an allocation. Nothing when no cgroup sets a limit.
// Without a mountinfo text the usual mounts are taken (/sys/fs/cgroup for version 2,
// /sys/fs/cgroup/memory for version 1).
std::optional<unsigned long long> cgroup_headroom(std::string_view proc_self_cgroup,
                                                  std::string_view mountinfo,
                                                  const FileReader& read);

}  // namespace bem::platform::memory
