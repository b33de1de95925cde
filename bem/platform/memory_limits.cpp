#include "memory_limits.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace bem::platform::memory {

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole (trimmed) text as an unsigned number.
std::optional<unsigned long long> number(std::string_view text) {
  text = trim(text);
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = s.find(separator, begin);
    parts.push_back(s.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return parts;
    begin = end + 1;
  }
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> all = split(text, '\n');
  if (!all.empty() && all.back().empty()) all.pop_back();
  return all;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> all;
  for (std::string_view w : split(line, ' ')) {
    if (!w.empty()) all.push_back(w);
  }
  return all;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

struct Mount {
  std::string root;   // the cgroup the mount shows
  std::string point;  // where it is mounted
};

// The cgroup2 mount (memory_controller false) or the version 1 memory controller's mount.
std::optional<Mount> find_mount(std::string_view mountinfo, bool memory_controller) {
  for (std::string_view line : lines(mountinfo)) {
    const std::vector<std::string_view> w = words(line);
    // id parent major:minor root point options [optional fields...] - type source super
    const auto dash = std::find(w.begin(), w.end(), std::string_view("-"));
    if (w.size() < 5 || dash == w.end() || w.end() - dash < 4) continue;
    const std::string_view type = dash[1], super = dash[3];
    bool match = false;
    if (!memory_controller) {
      match = type == "cgroup2";
    } else if (type == "cgroup") {
      const std::vector<std::string_view> options = split(super, ',');
      match =
          std::find(options.begin(), options.end(), std::string_view("memory")) != options.end();
    }
    if (match) return Mount{unescape(w[3]), unescape(w[4])};
  }
  return {};
}

// The folder of cgroup `path` under the mount.
std::string cgroup_folder(const Mount& mount, std::string_view path) {
  std::string_view relative;
  const std::string_view root = mount.root;
  if (root == "/") {
    relative = path;
  } else if (path == root || (path.substr(0, root.size()) == root && path.size() > root.size() &&
                              path[root.size()] == '/')) {
    relative = path.substr(root.size());
  }
  // Outside the mount's root ("/../.." in a cgroup namespace): the mount's own cgroup.
  if (relative.find("/..") != std::string_view::npos) relative = {};
  std::string folder = mount.point;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!relative.empty() && relative != "/") {
    if (relative.front() != '/') folder += '/';
    folder += relative;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

struct Files {
  const char* limit;
  const char* usage;
  const char* inactive[2];  // memory.stat keys, the first found taken
};

// The smallest headroom from `folder` up to the mount point.
std::optional<unsigned long long> hierarchy_headroom(std::string folder,
                                                     const std::string& top,
                                                     const Files& files,
                                                     const FileReader& read) {
  std::optional<unsigned long long> least;
  for (;;) {
    if (const auto limit_text = read(folder + "/" + files.limit)) {
      if (const auto limit = cgroup_limit(*limit_text)) {
        unsigned long long used = 0;
        if (const auto usage_text = read(folder + "/" + files.usage)) {
          used = number(*usage_text).value_or(0);
        }
        if (const auto stat = read(folder + "/memory.stat")) {
          for (const char* key : files.inactive) {
            if (const auto inactive = stat_value(*stat, key)) {
              used -= std::min(used, *inactive);
              break;
            }
          }
        }
        const unsigned long long left = headroom(*limit, used);
        least = least ? std::min(*least, left) : left;
      }
    }
    if (folder.size() <= top.size()) return least;
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash < top.size()) return least;
    folder.resize(slash);
  }
}

}  // namespace

std::optional<unsigned long long> meminfo_available(std::string_view meminfo) {
  for (std::string_view line : lines(meminfo)) {
    const std::vector<std::string_view> w = words(line);
    if (w.size() >= 2 && w[0] == "MemAvailable:") {
      const auto value = number(w[1]);
      if (!value) return {};
      // The value is in kB (KiB) when a unit is given, as the kernel always writes it.
      return w.size() >= 3 && w[2] == "kB" ? *value * 1024ULL : *value;
    }
  }
  return {};
}

std::optional<Statm> statm_sizes(std::string_view statm, unsigned long long page_bytes) {
  const std::vector<std::string_view> w = words(trim(statm));
  if (w.size() < 6) return {};
  const auto size = number(w[0]), data = number(w[5]);
  if (!size || !data) return {};
  return Statm{*size * page_bytes, *data * page_bytes};
}

unsigned long long headroom(unsigned long long limit, unsigned long long used) {
  return used >= limit ? 0 : limit - used;
}

std::optional<unsigned long long> cgroup_limit(std::string_view text) {
  if (trim(text) == "max") return {};
  const auto value = number(text);
  if (!value || *value >= (1ULL << 62)) return {};
  return value;
}

std::optional<unsigned long long> stat_value(std::string_view stat, std::string_view key) {
  for (std::string_view line : lines(stat)) {
    const std::vector<std::string_view> w = words(line);
    if (w.size() == 2 && w[0] == key) return number(w[1]);
  }
  return {};
}

std::optional<unsigned long long> cgroup_headroom(std::string_view proc_self_cgroup,
                                                  std::string_view mountinfo,
                                                  const FileReader& read) {
  std::optional<std::string> v2_path, v1_path;
  for (std::string_view line : lines(proc_self_cgroup)) {
    // hierarchy-ID:controller-list:cgroup-path (the path may itself hold colons)
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      v2_path = std::string(path);
    } else {
      const std::vector<std::string_view> list = split(controllers, ',');
      if (std::find(list.begin(), list.end(), std::string_view("memory")) != list.end()) {
        v1_path = std::string(path);
      }
    }
  }
  const bool known_mounts = !trim(mountinfo).empty();
  std::optional<unsigned long long> least;
  const auto take = [&](std::optional<unsigned long long> h) {
    if (h) least = least ? std::min(*least, *h) : *h;
  };
  // One version's hierarchy: its mount (the usual one when mountinfo is not known), then the
  // least headroom from the process's cgroup up to the mount.
  const auto version = [&](const std::optional<std::string>& path, bool v1, const char* usual_mount,
                           const Files& files) {
    if (!path) return;
    const std::optional<Mount> mount =
        known_mounts ? find_mount(mountinfo, v1) : Mount{"/", usual_mount};
    if (!mount) return;
    std::string top = mount->point;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    take(hierarchy_headroom(cgroup_folder(*mount, *path), top, files, read));
  };
  version(v2_path, false, "/sys/fs/cgroup",
          Files{"memory.max", "memory.current", {"inactive_file", "inactive_file"}});
  version(v1_path, true, "/sys/fs/cgroup/memory",
          Files{"memory.limit_in_bytes",
                "memory.usage_in_bytes",
                {"total_inactive_file", "inactive_file"}});
  return least;
}

}  // namespace bem::platform::memory
