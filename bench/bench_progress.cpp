// How well the progress of the whole call follows the time: each library's element path on a
// mesh of about `points` points (a closed sphere for bemfull, a surface disc for bemsurf, a
// spherical cavity at depth 3 for bemdeep) under opcao 1, 2 and 3, with the records taken
// in-process as a host takes them. For each run: the seconds, the plan's share and the rate of
// every phase, with the figures of bem/call_plan.h as this run shows them (the time of a pair
// and of an inversion's multiply-add in multiply-adds of the products); then at 25, 50 and
// 75 % of the whole call by the plan, the share of the time gone, and the time left bemrun's
// bar shows against the time that was left.
//   bench_progress [points, default 1800] [opcao list, default 123]
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bem/driver.h"
#include "bench/meshes.h"
#include "hostlib/progress.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processor seconds of the whole process (all its threads): the work done, which other
// programs on a shared machine slow down far less than the wall clock.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Sample {
  double seconds, cpu;
  std::string phase;
  std::int64_t done, total;
};

struct Recorder {
  Clock::time_point start;
  double cpu_start = 0.0;
  std::vector<Sample> samples;
};

void take(void* context, const char* phase, std::int64_t done, std::int64_t total) {
  auto* r = static_cast<Recorder*>(context);
  r->samples.push_back({std::chrono::duration<double>(Clock::now() - r->start).count(),
                        cpu_seconds() - r->cpu_start, phase, done, total});
}

bench::Mesh mesh_for(bool sphere, int points) {
  if (sphere) {
    return bench::geodesic_sphere(
        std::max(1, static_cast<int>(std::lround(std::sqrt((points - 2) / 10.0)))));
  }
  return bench::surface_disc(
      std::max(1, static_cast<int>(std::lround((-3 + std::sqrt(9 + 12.0 * (points - 1))) / 6))));
}

// The sphere as a cavity centred at depth `depth`: its faces turned to face out of the soil.
bench::Mesh cavity(bench::Mesh m, double depth) {
  for (auto& q : m.points) q[2] += depth;
  for (auto& e : m.elements) std::swap(e[1], e[2]);
  return m;
}

struct PhaseFigures {
  std::string name;
  double begin = 0.0, end = 0.0;          // wall clock
  double cpu_begin = 0.0, cpu_end = 0.0;  // processor time
  double cost = 0.0;                      // its share of the plan, in the plan's units
};

template <class Traits>
void run(const char* library, const bench::Mesh& m, int opcao) {
  int ncont = static_cast<int>(m.points.size()), npint = 0,
      nelem = static_cast<int>(m.elements.size());
  double fator = opcao == 2 ? (Traits::h_in_rigidez ? 0.5 : 0.05) : 0.0;
  double emod = 1000.0, pois = 0.25;
  std::vector<double> coord = m.coord();
  std::vector<int> inc = m.inc(), tipo(m.points.size(), 0);
  std::vector<double> rigidez(9 * m.points.size() * m.points.size());
  const bem::EntryArguments args{&opcao,      &ncont,     &npint,        &nelem,
                                 &fator,      &emod,      &pois,         coord.data(),
                                 tipo.data(), inc.data(), rigidez.data()};
  Recorder recorder;
  bem::progress::set_callback(take, &recorder);
  recorder.start = Clock::now();
  recorder.cpu_start = cpu_seconds();
  bem::run_entry<Traits>(args);
  const double total = std::chrono::duration<double>(Clock::now() - recorder.start).count();
  const double cpu_total = cpu_seconds() - recorder.cpu_start;
  bem::progress::set_callback(nullptr, nullptr);

  // The phases: from their first record to the next phase's first record; each one's cost is
  // the plan's advance of the whole call over it.
  std::vector<PhaseFigures> phases;
  std::int64_t call_total = 0, last_call = 0;
  for (const Sample& s : recorder.samples) {
    if (s.phase == "call") {
      call_total = s.total;
      if (!phases.empty()) phases.back().cost += static_cast<double>(s.done - last_call);
      last_call = s.done;
      continue;
    }
    if (phases.empty() || phases.back().name != s.phase) {
      if (!phases.empty()) {
        phases.back().end = s.seconds;
        phases.back().cpu_end = s.cpu;
      }
      phases.push_back({s.phase, s.seconds, s.seconds, s.cpu, s.cpu, 0.0});
    }
  }
  if (!phases.empty()) {
    phases.back().end = total;
    phases.back().cpu_end = cpu_total;
  }
  std::printf("\n%s, opcao %d: %d points, %d elements, %zu records, %.2f s (processor %.2f s)\n",
              library, opcao, ncont, nelem, recorder.samples.size(), total, cpu_total);
  // Each phase's share of the processor time against its share of the plan (1 where the
  // model is right), and its rate in its own work (multiply-adds) per processor second.
  std::printf("  %-12s %9s %9s %7s %7s %8s %8s\n", "phase", "seconds", "cpu s", "cpu %", "plan %",
              "cpu/plan", "G/cpu s");
  std::map<std::string, double> rate;
  for (const PhaseFigures& f : phases) {
    if (f.name == "done") continue;
    const double cpu = f.cpu_end - f.cpu_begin;
    double work = 0.0;
    for (const Sample& s : recorder.samples) {
      if (s.phase == f.name) work = static_cast<double>(s.total);
    }
    rate[f.name] = work / cpu;
    const double cpu_share = cpu / cpu_total,
                 plan_share = call_total > 0 ? f.cost / static_cast<double>(call_total) : 0.0;
    std::printf("  %-12s %9.3f %9.3f %6.1f%% %6.1f%% %8.2f %8.2f\n", f.name.c_str(),
                f.end - f.begin, cpu, 100.0 * cpu_share, 100.0 * plan_share,
                plan_share > 0.0 ? cpu_share / plan_share : 0.0,
                f.name == "assembly" ? 0.0 : rate[f.name] / 1e9);
  }
  // The figures of bem/call_plan.h as this run shows them, in multiply-adds of product-2 (for
  // bemsurf, of product-1 over its figure).
  const double reference =
      rate.count("product-2") != 0 ? rate["product-2"] : rate["product-1"] * bem::kProduct1Cost;
  const double pairs = static_cast<double>(ncont) * nelem;
  std::printf("  this run: a pair costs %.0f; inversion-1 %.2f, product-1 %.2f, inversion-2 %.2f\n",
              static_cast<double>(ncont) / rate["assembly"] / pairs * reference,
              reference / rate["inversion-1"], reference / rate["product-1"],
              reference / rate["inversion-2"]);
  // At a quarter, half and three quarters of the call by the plan: the share of the wall
  // time and of the processor time gone, and the time left bemrun's bar shows (its tracker
  // fed the same records at the same times) against the time that was left.
  std::printf("  %-8s %10s %10s %12s %12s\n", "plan", "time gone", "cpu gone", "left (bar)",
              "left (real)");
  hostlib::ProgressTracker tracker;
  double next = 0.25;
  for (const Sample& s : recorder.samples) {
    tracker.take({s.phase, s.done, s.total}, s.seconds);
    if (s.phase != "call" || next > 0.75) continue;
    const double fraction = static_cast<double>(s.done) / static_cast<double>(s.total);
    if (fraction < next) continue;
    std::printf("  %7.1f%% %9.1f%% %9.1f%% %11.2fs %11.2fs\n", 100.0 * fraction,
                100.0 * s.seconds / total, 100.0 * s.cpu / cpu_total, tracker.seconds_left(),
                total - s.seconds);
    while (next <= fraction) next += 0.25;
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::max(4, std::atoi(argv[1])) : 1800;
  const char* opcoes = argc > 2 ? argv[2] : "123";
  std::printf("threads: %d; whole-call fraction by the plan against the time\n",
              bem::thread_count());
  const bench::Mesh sphere = mesh_for(true, points), disc = mesh_for(false, points),
                    buried = cavity(sphere, 3.0);
  for (const char* o = opcoes; *o != '\0'; ++o) {
    const int opcao = *o - '0';
    if (opcao < 1 || opcao > 3) continue;
    run<bem::KelvinTraits>("bemfull", sphere, opcao);
    run<bem::BoussinesqCerrutiTraits>("bemsurf", disc, opcao);
    run<bem::MindlinTraits>("bemdeep", buried, opcao);
  }
  return 0;
}
