// Both paths of a call of an entry point, for a library described by its traits:
//
//   using Kernel                 the fundamental solution (kernels/kernel.h)
//   routine                      the entry point's name, shown in messages
//   SingularIntegrator           how a source on a node of the element (opcao 1 and 3) is
//                                integrated: KelvinClosedForm, or NoSingularIntegrator (then
//                                the regular rule under opcao = 1, the polar rule under 3)
//   on_node_band                 the sub-element count treats d < 1e-8 a as a source on a node
//   mesh_lies                    where the mesh may lie: anywhere, below or on the free surface
//   free_surface_tractions_vanish  the traction kernel is zero on x3 = 0 (Mindlin)
//   diagonal_base                1 or 0: base of the rigid-body rule for the diagonal blocks
//   base_from_region             the mesh must be a closed boundary (the full space), and the
//                                base is 1 when the solid is outside it (a region reaching to
//                                infinity); otherwise (the half-spaces) every closed surface,
//                                or one closed by the free surface, must face out of the soil
//   h_in_rigidez                 rigidez = mtrans g^-1 h, else mtrans g^-1
#pragma once

#include <cstdio>

#include "calculo.h"
#include "call_plan.h"
#include "constants.h"
#include "hammer.h"
#include "impressao.h"
#include "matrizgeqf.h"
#include "numerics/errors.h"
#include "parallel.h"
#include "platform/platform.h"
#include "problem.h"
#include "subelementacao.h"
#include "topology.h"

namespace bem {

// Ends the process with the storage message when the element path's working storage cannot
// fit in the memory the machine can still give: better said at once than killed by the
// system half-way through.
inline void check_storage(const Problem& p, bool h_in_rigidez, const char* routine) {
  const double need = working_storage_bytes(p, thread_count(), h_in_rigidez);
  const double available = static_cast<double>(platform::available_memory_bytes());
  if (available > 0.0 && need > available) {
    const double gib = 1024.0 * 1024.0 * 1024.0;
    char text[320];
    std::snprintf(text, sizeof text,
                  "The required storage cannot be allocated: %d points (ngl = %lld) need "
                  "%.1f GiB of working storage, but only %.1f GiB are available.",
                  static_cast<int>(p.npt), static_cast<long long>(p.ngl), need / gib,
                  available / gib);
    numerics::stop(numerics::Severity::terminal, kCodeStorage, routine, text);
  }
}

// The element properties and the checks of the mesh; returns the base of the rigid-body
// rule for the diagonal blocks.
template <class Traits>
double prepare_elements(Problem& p) {
  element_properties(p);
  check_element_areas(p, Traits::routine);
  check_modulus_scale(p, Traits::routine);
  check_points(p, Traits::routine);
  check_half_space(p, Traits::mesh_lies, Traits::free_surface_tractions_vanish, Traits::routine);
  check_edges(p, Traits::routine);
  if constexpr (Traits::mesh_lies != HalfSpaceMesh::anywhere) {
    check_soil_side(p, free_surface_tolerance(p), Traits::routine);
  }
  if constexpr (!Traits::base_from_region) {
    return Traits::diagonal_base;
  } else {
    // For a bounded region a rigid translation gives free term plus integral = 0; for one that
    // reaches to infinity, I.
    const Region region = boundary_region(p);
    require_closed_boundary(region, p, Traits::routine);
    return region.kind == RegionKind::closed_unbounded ? 1.0 : Traits::diagonal_base;
  }
}

// The problem set-up of a call, the same for the entry and for every host that runs the later
// steps itself: the checks of the counts and (with elements) of the element input, the copy of
// the caller's arrays into p, fator (0 under opcao 1 and 3, also in the caller's variable), and
// with elements the element properties with the checks of the mesh, `before_sources(p)` (the
// entry's storage check) and the source points under opcao 2. Returns the base of the
// rigid-body rule for the diagonal blocks (0 without elements).
template <class Traits, class BeforeSources>
double set_up_problem(const EntryArguments& args, Problem& p, BeforeSources&& before_sources) {
  check_counts(args, Traits::routine);
  const bool has_elements = *args.nelem >= 1;
  if (has_elements) check_element_input(args, Traits::routine);
  load_problem(args, p);
  if (p.opcao == 1 || p.opcao == 3) *args.fator = 0.0;  // sources on the points: no fator
  p.fator = *args.fator;
  if (!has_elements) return 0.0;
  const double base = prepare_elements<Traits>(p);
  before_sources(static_cast<const Problem&>(p));
  if (p.opcao == 2) pontofora(p, Traits::routine);
  return base;
}

template <class Traits>
double set_up_problem(const EntryArguments& args, Problem& p) {
  return set_up_problem<Traits>(args, p, [](const Problem&) {});
}

// The element path after the set-up: g and h, then rigidez, its progress recorded against
// the plan of the whole call. Writes nothing to the console or the report.
template <class Traits>
void element_path(Problem& p, double base, const HammerRule& rule, double* rigidez) {
  const progress::CallScope records;  // nothing is recorded after the call, however it ends
  const CallPlan plan = call_plan<Traits>(p);
  progress::plan(plan.phases, plan.count);
  if constexpr (!Traits::h_in_rigidez) {
    // No h: g is assembled straight into the caller's rigidez and everything happens there.
    assemble<Traits>(p, rule, rigidez, nullptr);
    matrizgeqf_in_place(p, rigidez);
  } else {
    // g goes straight into the caller's rigidez; h is the one matrix of order ngl beyond it.
    Matrix h(p.ngl, p.ngl, "h");
    assemble<Traits>(p, rule, rigidez, h.data());
    if (p.opcao != 2) diagonal_blocks(p, base, h);  // opcao 1 and 3
    matrizgeqf_in_place(p, rigidez, &h);
  }
}

// The no-element path: the report's sections, the processing time, the tone and the pause.
inline void no_element_path(const Problem& p, double t0) {
  if (p.npint >= 1) impressao::internal_point_sections();
  impressao::condition_number_line(0.0);
  const double t1 = platform::wall_clock();
  impressao::write_processing_time(impressao::processing_time(t0, t1));
  platform::tone(300, 10);
  impressao::closing_prompt_and_pause();
}

template <class Traits>
void run_entry(const EntryArguments& args) {
  const HammerRule rule = hammer7();
  Problem p;
  if (*args.nelem >= 1) {
    const ThreadTeam team;  // the worker threads of the whole path, started once
    const double base = set_up_problem<Traits>(
        args, p, [](const Problem& q) { check_storage(q, Traits::h_in_rigidez, Traits::routine); });
    element_path<Traits>(p, base, rule, args.rigidez);
  } else {
    set_up_problem<Traits>(args, p);  // a negative count ends the call here
    no_element_path(p, platform::wall_clock());
  }
}

// The entry points' body: no exception may leave the library.
template <class Traits>
void entry(const EntryArguments& args) {
  try {
    run_entry<Traits>(args);
  } catch (...) {
    numerics::stop(numerics::Severity::terminal, kCodeStorage, Traits::routine,
                   "The required storage cannot be allocated or a system resource failed.");
  }
}

}  // namespace bem
