// Speed of the element integration: kernel evaluations per second on one core for the three
// fundamental solutions by every route this processor runs (scalar, AVX2, AVX-512), and the
// time of the whole assembly of g and h by each route.
//   bench_assembly [repeats, default 5]
// A kernel evaluation is one integration point of the regular rule: the field point, U and
// P, and their weighed addition into the element's blocks. The rates count elements far
// enough from the source for one sub-triangle (7 points), which are nearly all of them.
// Times are the thread's processor time, so that other load on the machine counts less. Each
// route is timed as the assembly uses it: Kelvin's pairs of one source go through the
// whole-element route (one element per lane) where the processor has one.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bem/calculo.h"
#include "bem/driver.h"
#include "bem/integration/regular_batch.h"
#include "bench/meshes.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"

namespace {

// Keeps the timed results alive.
volatile double sink = 0.0;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Stats {
  double median, spread;  // spread = (max - min) / median
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const double med = v[v.size() / 2];
  return {med, (v.back() - v.front()) / med};
}

bem::Problem make_problem(const bench::Mesh& m, double depth) {
  int opcao = 1, ncont = static_cast<int>(m.points.size()), npint = 0,
      nelem = static_cast<int>(m.elements.size());
  double fator = 0.0, emod = 210000.0, pois = 0.3;
  std::vector<double> coord = m.coord();
  for (std::size_t i = 2 * m.points.size(); i < coord.size(); ++i) coord[i] += depth;
  std::vector<int> inc = m.inc(), tipo(m.points.size(), 0);
  std::vector<double> rigidez(1);
  const bem::EntryArguments args{&opcao,      &ncont,     &npint,        &nelem,
                                 &fator,      &emod,      &pois,         coord.data(),
                                 tipo.data(), inc.data(), rigidez.data()};
  bem::Problem p;
  bem::load_problem(args, p);
  p.fator = fator;
  bem::element_properties(p);
  return p;
}

// Source-element pairs of the one-sub-triangle regular rule.
struct Pair {
  bem::index_t i, e;
  double a, dmin;
};
std::vector<Pair> far_pairs(const bem::Problem& p) {
  std::vector<Pair> pairs;
  for (bem::index_t i = 1; i <= p.npt; ++i) {
    double s[3];
    bem::source_point(p, i, s);
    for (bem::index_t e = 1; e <= p.nelem; ++e) {
      const double a = bem::mean_side(p, e);
      const bem::NearestNode near = bem::nearest_node(p, e, s);
      if (bem::nsubel(a, near.dmin, p.fator, false) == 1 && near.dmin > 2.0 * a) {
        pairs.push_back({i, e, a, near.dmin});
      }
    }
  }
  return pairs;
}

// The pairs by the route the assembly gives them: runs of pairs of one source through the
// whole-element route where the kernel has one (one element per lane), else one at a time.
template <class Traits>
double time_pairs(const bem::Problem& p, const std::vector<Pair>& pairs, double& checksum) {
  using Kernel = typename Traits::Kernel;
  const bem::HammerRule rule = bem::hammer7();
  const int lanes = bem::whole_element_lanes(bem::batch_kernel<Kernel>());
  bem::ElementBlock ge, he;
  bem::RegularElement run[bem::kMaxWholeElementLanes];
  bem::ElementBlock run_g[bem::kMaxWholeElementLanes], run_h[bem::kMaxWholeElementLanes];
  const bem::Material mat = bem::material(p.pois);
  const double t0 = cpu_seconds();
  for (std::size_t k = 0; k < pairs.size();) {
    const Pair& q = pairs[k];
    double s[3];
    bem::source_point(p, q.i, s);
    if (lanes > 0) {
      int count = 0;
      while (count < lanes && k < pairs.size() && pairs[k].i == q.i &&
             bem::whole_element_pair<Traits>(p, s, pairs[k].e, run[count])) {
        ++count, ++k;
      }
      if (count > 0) {
        bem::integrate_whole_elements_batched(bem::batch_kernel<Kernel>(), mat, run, count,
                                              bem::regular_points(1, rule), run_g, run_h);
        checksum += run_g[0].v[0] + run_h[count - 1].v[4];
        continue;
      }
    }
    const double cteu = bem::element_cteu(p, q.e);
    for (double& v : ge.v) v = 0.0;
    for (double& v : he.v) v = 0.0;
    bem::intregular<Kernel>(p, rule, s, q.a, cteu, q.e, q.dmin, Traits::on_node_band, ge, he);
    checksum += ge.v[0] + he.v[4];
    ++k;
  }
  return cpu_seconds() - t0;
}

template <class Traits>
double time_assembly(const bem::Problem& p) {
  bem::Matrix g(p.ngl, p.ngl, "g"), h(p.ngl, p.ngl, "h");
  const double t0 = cpu_seconds();
  bem::assemble<Traits>(p, bem::hammer7(), g.data(), h.data());
  return cpu_seconds() - t0;
}

template <class Traits>
void run(const char* name, const bem::Problem& p, int repeats) {
  const std::vector<Pair> pairs = far_pairs(p);
  const double evaluations = 7.0 * static_cast<double>(pairs.size());
  const std::vector<int> lanes = bem::supported_regular_lanes();
  // Per route: rates, speed-up over the scalar route, assembly times; routes interleaved in
  // each repeat so that changes of the machine's load touch them alike.
  std::vector<std::vector<double>> rate(lanes.size()), gain(lanes.size()), whole(lanes.size());
  double checksum = 0.0;
  for (int r = 0; r < repeats; ++r) {
    std::vector<double> t(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      const bem::ScopedRegularLanes route(lanes[i]);
      t[i] = time_pairs<Traits>(p, pairs, checksum);
      whole[i].push_back(time_assembly<Traits>(p));
    }
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      rate[i].push_back(evaluations / t[i] / 1e6);
      gain[i].push_back(t[0] / t[i]);
    }
  }
  sink = checksum;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const Stats x = stats(rate[i]), g = stats(gain[i]), w = stats(whole[i]);
    std::printf("%-9s %6lld %6d %9.1f (%4.2f) %8.2f (%4.2f) %11.3f (%4.2f)\n", name,
                static_cast<long long>(p.npt), lanes[i], x.median, x.spread, g.median, g.spread,
                w.median, w.spread);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bem::ScopedThreadCount one(1);
  std::printf(
      "one thread; route in use: %d lanes; %d repeats, median (spread = (max - min) / median)\n"
      "rate: million kernel evaluations per second of processor time; speed-up over the scalar\n"
      "route (1 lane) in the same repeat; assembly: processor seconds for all of g and h\n",
      bem::regular_batch_lanes(), repeats);
  std::printf("%-9s %6s %6s %16s %15s %18s\n", "kernel", "points", "lanes", "rate M/s", "speed-up",
              "assembly s");
  run<bem::KelvinTraits>("Kelvin", make_problem(bench::geodesic_sphere(7), 0.0), repeats);
  run<bem::MindlinTraits>("Mindlin", make_problem(bench::geodesic_sphere(7), 3.0), repeats);
  run<bem::BoussinesqCerrutiTraits>("Cerruti", make_problem(bench::surface_disc(13), 0.0), repeats);
  return 0;
}
