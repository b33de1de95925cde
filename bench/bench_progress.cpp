// How well the progress of the whole call follows the time: each library's element path on a
// mesh of about `points` points (a closed sphere for bemfull, a surface disc for bemsurf, a
// spherical cavity at depth 3 for bemdeep) under opcao 1, 2 and 3, with the records taken
// in-process as a host takes them. For each run: the seconds and the work of every phase (and the
// pair cost of the assembly in multiply-adds of the dense phases that this machine shows, the
// figure of bem/call_plan.h), then at 25, 50 and 75 % of the whole call by the plan, the share of
// the time gone and the time left the model gives against the time that was left.
//   bench_progress [points, default 1800] [opcao list, default 123]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bem/driver.h"
#include "bench/meshes.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double seconds;
  std::string phase;
  std::int64_t done, total;
};

struct Recorder {
  Clock::time_point start;
  std::vector<Sample> samples;
};

void take(void* context, const char* phase, std::int64_t done, std::int64_t total) {
  auto* r = static_cast<Recorder*>(context);
  r->samples.push_back(
      {std::chrono::duration<double>(Clock::now() - r->start).count(), phase, done, total});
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
  double begin = 0.0, end = 0.0;
  double cost = 0.0;  // its share of the plan, in the plan's units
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
  bem::run_entry<Traits>(args);
  const double total = std::chrono::duration<double>(Clock::now() - recorder.start).count();
  bem::progress::set_callback(nullptr, nullptr);

  // The phases: from their first record to the next phase's first record; each one's cost is
  // the plan's advance of the whole call over it.
  std::vector<PhaseFigures> phases;
  std::int64_t call_total = 0, last_call = 0;
  std::vector<std::pair<double, double>> call;  // (seconds, fraction of the whole call)
  for (const Sample& s : recorder.samples) {
    if (s.phase == "call") {
      call_total = s.total;
      call.push_back({s.seconds, static_cast<double>(s.done) / static_cast<double>(s.total)});
      if (!phases.empty()) phases.back().cost += static_cast<double>(s.done - last_call);
      last_call = s.done;
      continue;
    }
    if (phases.empty() || phases.back().name != s.phase) {
      if (!phases.empty()) phases.back().end = s.seconds;
      phases.push_back({s.phase, s.seconds, s.seconds, 0.0});
    }
  }
  if (!phases.empty()) phases.back().end = total;
  std::printf("\n%s, opcao %d: %d points, %d elements, %zu records, %.2f s\n", library, opcao,
              ncont, nelem, recorder.samples.size(), total);
  double dense_seconds = 0.0, dense_cost = 0.0, assembly_seconds = 0.0;
  std::printf("  %-12s %9s %7s %16s %7s\n", "phase", "seconds", "time %", "plan cost", "plan %");
  for (const PhaseFigures& f : phases) {
    if (f.name == "done") continue;
    const double seconds = f.end - f.begin;
    std::printf("  %-12s %9.3f %6.1f%% %16.4g %6.1f%%\n", f.name.c_str(), seconds,
                100.0 * seconds / total, f.cost,
                call_total > 0 ? 100.0 * f.cost / static_cast<double>(call_total) : 0.0);
    if (f.name == "assembly") {
      assembly_seconds = seconds;
    } else {
      dense_seconds += seconds;
      dense_cost += f.cost;
    }
  }
  const double pairs = static_cast<double>(ncont) * nelem;
  if (dense_seconds > 0.0 && dense_cost > 0.0) {
    std::printf("  pair cost this machine shows: %.0f multiply-adds of the dense phases\n",
                assembly_seconds / pairs / (dense_seconds / dense_cost));
  }
  std::printf("  %-8s %14s %14s %14s\n", "plan", "time gone", "left (model)", "left (real)");
  for (const double target : {0.25, 0.50, 0.75}) {
    for (const auto& [seconds, fraction] : call) {
      if (fraction < target) continue;
      std::printf("  %7.0f%% %13.1f%% %13.2fs %13.2fs\n", 100.0 * fraction, 100.0 * seconds / total,
                  seconds * (1.0 - fraction) / fraction, total - seconds);
      break;
    }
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
