// How well the progress of the whole call follows the time: each library's element path on a
// mesh of about `points` points (a closed sphere for bemfull, a surface disc for bemsurf, a
// spherical cavity at depth 3 for bemdeep) under opcao 1, 2 and 3, with the records taken
// in-process as a host takes them. For each run: the seconds, the plan's share and the rate of
// every phase, with the figures of bem/call_plan.h as this run shows them (the time of a pair
// and of an inversion's multiply-add in multiply-adds of the products); then at 25, 50 and
// 75 % of the whole call by the plan, the share of the time gone, and the time left bemrun's
// bar shows against the time that was left.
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
#include "hostlib/progress.h"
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
  // The work of each phase as it counts it (its last record's total), for the rates.
  double assembly_seconds = 0.0, product_seconds = 0.0, product_work = 0.0, inversion_seconds = 0.0,
         inversion_work = 0.0;
  std::printf("  %-12s %9s %7s %16s %7s %10s\n", "phase", "seconds", "time %", "plan cost",
              "plan %", "G/s");
  for (const PhaseFigures& f : phases) {
    if (f.name == "done") continue;
    const double seconds = f.end - f.begin;
    double work = 0.0;
    for (const Sample& s : recorder.samples) {
      if (s.phase == f.name) work = static_cast<double>(s.total);
    }
    std::printf("  %-12s %9.3f %6.1f%% %16.4g %6.1f%% %10.2f\n", f.name.c_str(), seconds,
                100.0 * seconds / total, f.cost,
                call_total > 0 ? 100.0 * f.cost / static_cast<double>(call_total) : 0.0,
                f.name == "assembly" ? 0.0 : work / seconds / 1e9);
    if (f.name == "assembly") {
      assembly_seconds = seconds;
    } else if (f.name.rfind("product", 0) == 0) {
      product_seconds += seconds;
      product_work += work;
    } else {
      inversion_seconds += seconds;
      inversion_work += work;
    }
  }
  // The figures of the model as this run shows them: the time of a pair and of an inversion's
  // multiply-add, in multiply-adds of the products.
  const double pairs = static_cast<double>(ncont) * nelem;
  if (product_seconds > 0.0 && inversion_work > 0.0) {
    const double product_rate = product_work / product_seconds;
    std::printf("  this run: a pair costs %.0f, an inversion's multiply-add %.2f\n",
                assembly_seconds / pairs * product_rate,
                inversion_seconds / inversion_work * product_rate);
  }
  // At a quarter, half and three quarters of the call by the plan: the time gone, and the
  // time left bemrun's bar shows (its tracker fed the same records at the same times)
  // against the time that was left.
  std::printf("  %-8s %10s %14s %14s\n", "plan", "time gone", "left (bar)", "left (real)");
  hostlib::ProgressTracker tracker;
  double next = 0.25;
  for (const Sample& s : recorder.samples) {
    tracker.take({s.phase, s.done, s.total}, s.seconds);
    if (s.phase != "call" || next > 0.75) continue;
    const double fraction = static_cast<double>(s.done) / static_cast<double>(s.total);
    if (fraction < next) continue;
    std::printf("  %7.1f%% %9.1f%% %13.2fs %13.2fs\n", 100.0 * fraction, 100.0 * s.seconds / total,
                tracker.seconds_left(), total - s.seconds);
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
