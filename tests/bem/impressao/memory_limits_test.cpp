// The rules of the memory a Linux process may still take, on /proc and cgroup texts of the
// kinds the kernel writes: MemAvailable, statm, cgroup limit files, and the cgroup hierarchy
// located through /proc/self/cgroup and /proc/self/mountinfo (version 1 and 2, "max", nested
// limits, containers, files missing).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "bem/platform/memory_limits.h"
#include "bem/platform/platform.h"

namespace {

namespace memory = bem::platform::memory;
using Bytes = std::optional<unsigned long long>;
constexpr unsigned long long kMiB = 1024ULL * 1024ULL;

struct TextCase {
  const char* name;
  const char* text;
  Bytes want;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class Meminfo : public testing::TestWithParam<TextCase> {};

TEST_P(Meminfo, MemAvailableInBytes) {
  EXPECT_EQ(memory::meminfo_available(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Texts,
    Meminfo,
    testing::Values(TextCase{"kernel",
                             "MemTotal:       32768000 kB\nMemFree:         1000 kB\n"
                             "MemAvailable:   23403884 kB\nBuffers:  12 kB\n",
                             23403884ULL * 1024},
                    // MemFree is not what can be had: without MemAvailable nothing is known.
                    TextCase{"no_memavailable", "MemTotal: 32768000 kB\nMemFree: 1000 kB\n",
                             std::nullopt},
                    TextCase{"empty", "", std::nullopt},
                    TextCase{"garbled", "MemAvailable: lots kB\n", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class CgroupLimit : public testing::TestWithParam<TextCase> {};

TEST_P(CgroupLimit, ValueOrNoLimit) {
  EXPECT_EQ(memory::cgroup_limit(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Texts,
                         CgroupLimit,
                         testing::Values(TextCase{"v2_bytes", "536870912\n", 512 * kMiB},
                                         TextCase{"v2_max", "max\n", std::nullopt},
                                         // Version 1's "no limit": the largest page count in bytes.
                                         TextCase{"v1_unlimited", "9223372036854771712\n",
                                                  std::nullopt},
                                         TextCase{"v1_bytes", "2147483648", 2048 * kMiB},
                                         TextCase{"empty", "", std::nullopt},
                                         TextCase{"negative", "-1\n", std::nullopt}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Statm, VirtualSizeAndDataInPages) {
  const auto s = memory::statm_sizes("764 410 381 5 0 123 0\n", 4096);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->virtual_bytes, 764ULL * 4096);
  EXPECT_EQ(s->data_bytes, 123ULL * 4096);
  EXPECT_FALSE(memory::statm_sizes("764 410", 4096).has_value());
  EXPECT_FALSE(memory::statm_sizes("", 4096).has_value());
  EXPECT_EQ(memory::headroom(100, 30), 70u);
  EXPECT_EQ(memory::headroom(100, 130), 0u) << "beyond the limit nothing is left, not 2^64 - 30";
}

// The cgroup files of one case: path to text (a path not listed cannot be opened).
using Files = std::map<std::string, std::string>;

struct HierarchyCase {
  const char* name;
  const char* cgroup;     // /proc/self/cgroup
  const char* mountinfo;  // /proc/self/mountinfo
  Files files;
  Bytes want;
};

void PrintTo(const HierarchyCase& c, std::ostream* os) {
  *os << c.name;
}

const char* const kV2Mounts =
    "25 30 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
    "26 25 0:23 / /sys/fs/cgroup rw,nosuid,nodev shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
const char* const kV1Mounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
const char* const kV1Unlimited = "9223372036854771712\n";

class CgroupHierarchy : public testing::TestWithParam<HierarchyCase> {};

TEST_P(CgroupHierarchy, HeadroomIsTheSmallestUpTheTree) {
  const HierarchyCase& c = GetParam();
  const memory::FileReader read = [&](const std::string& path) -> std::optional<std::string> {
    const auto it = c.files.find(path);
    if (it == c.files.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(memory::cgroup_headroom(c.cgroup, c.mountinfo, read), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Texts,
    CgroupHierarchy,
    testing::Values(
        // A systemd service with MemoryMax=1G: usage less the inactive file cache counts.
        HierarchyCase{"v2_service",
                      "0::/system.slice/job.service\n",
                      kV2Mounts,
                      {{"/sys/fs/cgroup/system.slice/job.service/memory.max", "1073741824\n"},
                       {"/sys/fs/cgroup/system.slice/job.service/memory.current", "268435456\n"},
                       {"/sys/fs/cgroup/system.slice/job.service/memory.stat",
                        "anon 201326592\nfile 67108864\nactive_file 0\ninactive_file 67108864\n"},
                       {"/sys/fs/cgroup/system.slice/memory.max", "max\n"},
                       {"/sys/fs/cgroup/system.slice/memory.current", "999999999999\n"}},
                      (1024 - 192) * kMiB},
        HierarchyCase{
            "v2_max_everywhere",
            "0::/user.slice/user-1000.slice/session-2.scope\n",
            kV2Mounts,
            {{"/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope/memory.max", "max\n"},
             {"/sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "max\n"},
             {"/sys/fs/cgroup/user.slice/memory.max", "max\n"}},
            std::nullopt},
        // The slice above the process's cgroup has the tighter limit.
        HierarchyCase{"v2_nested_parent_tighter",
                      "0::/work.slice/run/inner\n",
                      kV2Mounts,
                      {{"/sys/fs/cgroup/work.slice/run/inner/memory.max", "max\n"},
                       {"/sys/fs/cgroup/work.slice/run/memory.max", "4294967296\n"},
                       {"/sys/fs/cgroup/work.slice/run/memory.current", "100\n"},
                       {"/sys/fs/cgroup/work.slice/memory.max", "805306368\n"},
                       {"/sys/fs/cgroup/work.slice/memory.current", "268435456\n"}},
                      512 * kMiB},
        // A container with its own cgroup namespace: its cgroup is the mount's root.
        HierarchyCase{"v2_container_namespace",
                      "0::/\n",
                      "600 500 0:40 / /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw\n",
                      {{"/sys/fs/cgroup/memory.max", "536870912\n"},
                       {"/sys/fs/cgroup/memory.current", "134217728\n"}},
                      384 * kMiB},
        // The process was moved out of the namespace's root: the mount's own cgroup counts.
        HierarchyCase{"v2_outside_namespace_root",
                      "0::/../../other.slice\n",
                      "600 500 0:40 / /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw\n",
                      {{"/sys/fs/cgroup/memory.max", "536870912\n"},
                       {"/sys/fs/cgroup/memory.current", "0\n"}},
                      512 * kMiB},
        // A mount of a cgroup below the root, at a path with a blank (written \040).
        HierarchyCase{"v2_mount_of_a_subtree",
                      "0::/lxc/box/payload\n",
                      "90 80 0:41 /lxc/box /srv/cg\\040root rw - cgroup2 cgroup2 rw\n",
                      {{"/srv/cg root/payload/memory.max", "max\n"},
                       {"/srv/cg root/memory.max", "2147483648\n"},
                       {"/srv/cg root/memory.current", "1073741824\n"}},
                      1024 * kMiB},
        // Version 1 (Docker without a cgroup namespace): the mount shows the container's
        // cgroup as its root, and total_inactive_file is taken over inactive_file.
        HierarchyCase{
            "v1_docker",
            "12:pids:/docker/ab12\n4:memory:/docker/ab12\n0::/docker/ab12\n",
            "36 32 0:33 /docker/ab12 /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
            {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", "1073741824\n"},
             {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "536870912\n"},
             {"/sys/fs/cgroup/memory/memory.stat",
              "inactive_file 1\ntotal_inactive_file 268435456\n"}},
            768 * kMiB},
        // Version 1 with the unified hierarchy beside it (no memory controller there).
        HierarchyCase{"v1_hybrid_nested",
                      "4:memory:/batch/task\n0::/batch/task\n",
                      kV1Mounts,
                      {{"/sys/fs/cgroup/memory/batch/task/memory.limit_in_bytes", kV1Unlimited},
                       {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", "268435456\n"},
                       {"/sys/fs/cgroup/memory/batch/memory.usage_in_bytes", "67108864\n"},
                       {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited}},
                      192 * kMiB},
        HierarchyCase{
            "v1_unlimited",
            "4:memory:/process_api/278ff\n",
            kV1Mounts,
            {{"/sys/fs/cgroup/memory/process_api/278ff/memory.limit_in_bytes", kV1Unlimited},
             {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", kV1Unlimited},
             {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited}},
            std::nullopt},
        // The memory controller shares a hierarchy with others.
        HierarchyCase{"v1_shared_hierarchy",
                      "3:cpu,memory:/grid\n",
                      "50 32 0:45 / /cg/mem rw - cgroup cgroup rw,cpu,memory\n",
                      {{"/cg/mem/grid/memory.limit_in_bytes", "1048576\n"},
                       {"/cg/mem/grid/memory.usage_in_bytes", "2097152\n"}},
                      0},
        // Without mountinfo the usual mount points are assumed.
        HierarchyCase{"no_mountinfo",
                      "0::/app\n",
                      "",
                      {{"/sys/fs/cgroup/app/memory.max", "1048576\n"},
                       {"/sys/fs/cgroup/app/memory.current", "0\n"}},
                      1 * kMiB},
        HierarchyCase{"no_cgroup_file", "", kV2Mounts, {}, std::nullopt},
        // The limit file is there but not the usage: the limit is all that is known.
        HierarchyCase{"usage_missing",
                      "0::/a\n",
                      kV2Mounts,
                      {{"/sys/fs/cgroup/a/memory.max", "1048576\n"}},
                      1 * kMiB},
        HierarchyCase{"limit_files_missing", "0::/a/b\n", kV2Mounts, {}, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// This process's own figure: known on Linux and never more than the physical memory free.
TEST(AvailableMemory, NoMoreThanMemAvailable) {
#if defined(__linux__)
  const unsigned long long available = bem::platform::available_memory_bytes();
  EXPECT_GT(available, 0u);
  std::string meminfo;
  if (std::FILE* in = std::fopen("/proc/meminfo", "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) meminfo.append(buffer, got);
    std::fclose(in);
  }
  const Bytes physical = memory::meminfo_available(meminfo);
  ASSERT_TRUE(physical.has_value());
  // The two readings are moments apart: allow for other work changing the figure.
  EXPECT_LE(available, *physical + 256 * kMiB);
#else
  GTEST_SKIP() << "Linux's /proc";
#endif
}

}  // namespace
