// The cost model of a call of the element path, for the progress of the whole call: each
// phase's cost in the time of a multiply-add of the product of order ngl. The dense phases
// count their own work (numerics::inverse_work, product_work, direction_blocks_work), each
// weighed by its own rate; the assembly costs its source points times its elements times the
// time of one pair (measured by bench/bench_progress).
// The host shows the fraction of the whole call and the time left from the records this plan
// gives; it never changes what is computed.
#pragma once

#include <algorithm>
#include <type_traits>

#include "kernels/boussinesq_cerruti.h"
#include "kernels/kelvin.h"
#include "kernels/mindlin.h"
#include "matrizgeqf.h"
#include "numerics/inverse.h"
#include "problem.h"
#include "progress.h"

namespace bem {

// One element and one source point of the assembly, in multiply-adds of the product of order
// ngl, for each fundamental solution under opcao 1, 2 and 3 (opcao 2 moves the sources off the
// boundary and opcao 3 integrates the elements at a source around it, so more pairs take the
// slower rules).
struct PairCost {
  double opcao[3];
};

template <class Kernel>
constexpr PairCost pair_cost() {
  if constexpr (std::is_same_v<Kernel, kernels::Mindlin>) {
    return {{21500.0, 16500.0, 18500.0}};
  } else if constexpr (std::is_same_v<Kernel, kernels::BoussinesqCerruti>) {
    return {{7000.0, 13500.0, 9500.0}};
  } else {
    return {{8500.0, 6500.0, 7800.0}};
  }
}

// A multiply-add of each dense phase in multiply-adds of the product of order ngl: the
// inversions search pivots and take triangular steps, the smaller matrices of order npt and the
// direction blocks' strided rows run below the kernels' best rate.
inline constexpr double kInversion1Cost = 1.9;
inline constexpr double kProduct1Cost = 1.05;
inline constexpr double kInversion2Cost = 1.3;

// The figures above are medians of bench_progress at about 1,800 points with two threads, by
// processor time (a shared machine's other work slows the wall clock unevenly); a host's time
// left corrects for a machine that differs once the dense phases have begun.

// The phases of the element path in order with their costs.
struct CallPlan {
  progress::PlannedPhase phases[progress::kMaxPlannedPhases];
  int count = 0;
  void add(const char* name, double cost) { phases[count++] = {name, cost}; }
};

template <class Traits>
CallPlan call_plan(const Problem& p) {
  const PairCost pair = pair_cost<typename Traits::Kernel>();
  const double per_pair = pair.opcao[std::clamp(p.opcao, 1, 3) - 1];
  CallPlan plan;
  plan.add("assembly", static_cast<double>(p.npt) * static_cast<double>(p.nelem) * per_pair);
  plan.add("inversion-1", kInversion1Cost * static_cast<double>(numerics::inverse_work(p.npt)));
  plan.add("product-1", kProduct1Cost * static_cast<double>(direction_blocks_work(p.npt)));
  plan.add("inversion-2", kInversion2Cost * static_cast<double>(numerics::inverse_work(p.ngl)));
  if constexpr (Traits::h_in_rigidez) {
    plan.add("product-2", static_cast<double>(product_work(p.ngl)));
  }
  return plan;
}

}  // namespace bem
