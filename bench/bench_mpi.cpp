// The element path on 1, 2 and 4 MPI processes (bemrun-mpi) against the single-process library
// (bemrun with bemfull), on the same geodesic sphere, in the same run, one thread per process.
// Prints the call time (median and spread over the repeats) and the peak resident memory per
// process (VmHWM, measured by each process; for bemrun, the child's maximum resident set).
//
//   bench_mpi [--repeat N] [--ranks 1,2,4] [POINTS ...]     (default 2000 4000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/meshes.h"
#include "tests/tools/bemrun/model_text.h"

namespace {

namespace fs = std::filesystem;

// The figures of one run of either program. ok is false when the command could not be started or
// waited for, or when it exited nonzero.
struct Figures {
  double seconds = 0.0;   // the program's "call time"
  double peak_mib = 0.0;  // largest peak of one process
  bool ok = false;
};

// The model data file of a mesh, as the manager writes it.
void write_model(const fs::path& path, const bench::Mesh& mesh) {
  // The nodes and elements are cleared before they are filled, so the text holds only this mesh,
  // numbered from 1 in mesh order.
  bemrun_test::ModelText text;
  text.nodes.clear();
  text.elements.clear();
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const auto& q = mesh.points[i];
    text.nodes.push_back(bemrun_test::node_row(static_cast<int>(i + 1), q[0], q[1], q[2]));
  }
  for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
    const auto& n = mesh.elements[e];
    text.elements.push_back(bemrun_test::element_row(static_cast<int>(e + 1), {n[0], n[1], n[2]}));
  }
  text.recount();
  std::ofstream(path, std::ios::binary) << text.text();
}

// Runs the shell command, output to `log`; returns the largest resident set of a child.
bool run(const std::string& command, const fs::path& log, double& child_peak_mib) {
  // The child runs the command through sh -c with both output streams sent to the log. It exits
  // with 127, the shell's code for a command that could not run, if exec fails.
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string line = command + " >" + log.string() + " 2>&1";
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // On a failed fork or wait, false is returned and child_peak_mib is left as it was.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  child_peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The number after `label` on the first line that has it.
double number_after(const fs::path& log, const std::string& label) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find(label);
    if (at != std::string::npos) return std::atof(line.c_str() + at + label.size());
  }
  return 0.0;
}

// Ends with a space because it is prefixed directly to a command. It pins OpenBLAS and the library
// to one thread per process.
const char* kEnvironment = "OPENBLAS_NUM_THREADS=1 BEM_THREADS=1 ";

// env -u removes BEM_LIBRARY_PATH from bemrun's environment. The peak comes from the rusage of the
// waited child, and the time comes from the log.
Figures library_run(const fs::path& folder, const fs::path& model) {
  Figures f;
  double peak = 0.0;
  const fs::path log = folder / "bemrun.log";
  f.ok = run(std::string(kEnvironment) + "env -u BEM_LIBRARY_PATH " + BEMRUN_PATH + " --force -o " +
                 (folder / "library.npy").string() + " bemfull " + model.string(),
             log, peak);
  f.seconds = number_after(log, "call time          : ");
  f.peak_mib = peak;
  return f;
}

// timeout bounds a run that hangs, and --oversubscribe lets more ranks start than there are cores.
// The launcher's own rusage is ignored because the peak per process is read from the program's
// log.
Figures mpi_run(const fs::path& folder, const fs::path& model, int ranks) {
  Figures f;
  double ignored = 0.0;
  const fs::path log = folder / "bemrun-mpi.log";
  std::string command = std::string(kEnvironment) + "timeout 3600 " + MPIEXEC +
                        " --oversubscribe --bind-to none -np " + std::to_string(ranks);
  // Running as effective uid 0 needs --allow-run-as-root, because mpiexec otherwise refuses to
  // start.
  if (geteuid() == 0) command += " --allow-run-as-root";
  command += std::string(" ") + BEMRUN_MPI_PATH + " --force -o " + (folder / "mpi.npy").string() +
             " bemfull " + model.string();
  f.ok = run(command, log, ignored);
  f.seconds = number_after(log, "call time          : ");
  f.peak_mib = number_after(log, "peak memory        : ");
  return f;
}

struct Summary {
  double median = 0.0, spread = 0.0, peak_mib = 0.0;
  bool ok = true;
};

template <class Measure>
Summary repeat(int times, Measure measure) {
  std::vector<double> t;
  Summary s;
  for (int r = 0; r < times; ++r) {
    const Figures f = measure();
    s.ok = s.ok && f.ok;
    t.push_back(f.seconds);
    s.peak_mib = std::max(s.peak_mib, f.peak_mib);
  }
  std::sort(t.begin(), t.end());
  const std::size_t n = t.size();
  s.median = n % 2 ? t[n / 2] : 0.5 * (t[n / 2 - 1] + t[n / 2]);
  s.spread = s.median > 0 ? (t.back() - t.front()) / s.median : 0.0;
  return s;
}

// Splits on commas, so "1,2,4" gives {1, 2, 4}. An item that is not a number gives 0.
std::vector<int> parse_list(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::atoi(item.c_str()));
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  std::vector<int> ranks{1, 2, 4}, sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      // At least one repeat is kept, so repeat() always has a median to index.
      repeats = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--ranks" && i + 1 < argc) {
      ranks = parse_list(argv[++i]);
    } else {
      // Any argument other than the two options is taken as a size.
      sizes.push_back(std::atoi(a.c_str()));
    }
  }
  if (sizes.empty()) sizes = {2000, 4000};
  // The folder is named after this process's id, so runs at the same time do not share a model or
  // logs. It is removed at the end.
  const fs::path folder = fs::temp_directory_path() / ("bench_mpi-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::printf(
      "bemfull, element path, one thread per process, %d repeats (spread = (max - min) / "
      "median)\n",
      repeats);
  std::printf("%7s %6s %-22s %10s %7s %9s %16s %9s\n", "points", "ngl", "program", "time (s)",
              "spread", "vs lib", "peak/process MiB", "vs lib");
  for (const int size : sizes) {
    // 10 f^2 + 2 points.
    const int f = std::max(1, static_cast<int>(std::lround(std::sqrt((size - 2) / 10.0))));
    const bench::Mesh mesh = bench::geodesic_sphere(f);
    const fs::path model = folder / "sphere.txt";
    write_model(model, mesh);
    const int npt = static_cast<int>(mesh.points.size());
    const Summary lib = repeat(repeats, [&] { return library_run(folder, model); });
    // The library row is the reference, so its ratio columns are fixed at 1.00. ngl is three
    // degrees of freedom per point.
    std::printf("%7d %6d %-22s %10.2f %6.0f%% %9s %16.1f %9s%s\n", npt, 3 * npt, "library (bemrun)",
                lib.median, 100 * lib.spread, "1.00", lib.peak_mib, "1.00",
                lib.ok ? "" : "  FAILED");
    std::fflush(stdout);
    for (const int p : ranks) {
      const Summary s = repeat(repeats, [&] { return mpi_run(folder, model, p); });
      char name[32];
      std::snprintf(name, sizeof name, "bemrun-mpi -np %d", p);
      // Time and peak ratios are this program's medians and peaks over the library's, for the same
      // mesh.
      std::printf("%7d %6d %-22s %10.2f %6.0f%% %9.2f %16.1f %9.2f%s\n", npt, 3 * npt, name,
                  s.median, 100 * s.spread, s.median / lib.median, s.peak_mib,
                  s.peak_mib / lib.peak_mib, s.ok ? "" : "  FAILED");
      std::fflush(stdout);
    }
  }
  // Deletes the model, the logs and both .npy outputs.
  fs::remove_all(folder);
  return 0;
}
