// The cost model of a call of the element path, for the progress of the whole call: each
// phase's cost in multiply-adds of the dense algebra, or their equivalent in time. The dense
// phases count their own work (numerics::inverse_work, product_work, direction_blocks_work);
// the assembly costs its source points times its elements times the time of one pair, stated
// as multiply-adds of the products on the same machine (measured by bench/bench_progress).
// The host shows the fraction of the whole call and the time left from the records this plan
// gives; it never changes what is computed.
#pragma once

#include <type_traits>

#include "kernels/boussinesq_cerruti.h"
#include "kernels/kelvin.h"
#include "kernels/mindlin.h"
#include "matrizgeqf.h"
#include "numerics/inverse.h"
#include "problem.h"
#include "progress.h"

namespace bem {

// One element and one source point of the assembly, in multiply-adds of the dense products:
// for each fundamental solution, under opcao 1 and 3 (sources on the points) and under opcao 2
// (sources moved off the boundary, so more pairs take the near-singular rule).
struct PairCost {
  double on_points;
  double moved_off;
};

template <class Kernel>
constexpr PairCost pair_cost() {
  if constexpr (std::is_same_v<Kernel, kernels::Mindlin>) {
    return {4000.0, 4000.0};
  } else if constexpr (std::is_same_v<Kernel, kernels::BoussinesqCerruti>) {
    return {600.0, 600.0};
  } else {
    return {1000.0, 1000.0};
  }
}

// The phases of the element path in order with their costs.
struct CallPlan {
  progress::PlannedPhase phases[progress::kMaxPlannedPhases];
  int count = 0;
  void add(const char* name, double cost) { phases[count++] = {name, cost}; }
};

template <class Traits>
CallPlan call_plan(const Problem& p) {
  const PairCost pair = pair_cost<typename Traits::Kernel>();
  CallPlan plan;
  plan.add("assembly", static_cast<double>(p.npt) * static_cast<double>(p.nelem) *
                           (p.opcao == 2 ? pair.moved_off : pair.on_points));
  plan.add("inversion-1", static_cast<double>(numerics::inverse_work(p.npt)));
  plan.add("product-1", static_cast<double>(direction_blocks_work(p.npt)));
  plan.add("inversion-2", static_cast<double>(numerics::inverse_work(p.ngl)));
  if constexpr (Traits::h_in_rigidez) {
    plan.add("product-2", static_cast<double>(product_work(p.ngl)));
  }
  return plan;
}

}  // namespace bem
