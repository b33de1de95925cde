#include "regular_batch.h"

#include "../cpu_dispatch.h"

#if defined(BEM_X86_BATCHED_RULE)
// The kernels are instantiated here on vector types and always inlined into routines compiled
// for those vectors, so the warning about passing vectors between routines compiled for
// different instruction sets never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "../kernels/boussinesq_cerruti.h"
#include "../kernels/kelvin.h"
#include "../kernels/mindlin.h"
#include "../subelementacao.h"

#if defined(BEM_X86_BATCHED_RULE)
#include <immintrin.h>
#endif

namespace bem {
namespace {

// Widest batch: every point table is padded to a multiple of it.
constexpr int kMaxLanes = 8;

// Points of one count of sub-triangles and the rule they were built from.
struct PointTable {
  HammerRule rule;
  std::vector<double> values;  // L1, L2, L3, w, each `padded` long
  RegularPoints points;
};

// Lanes chosen by a ScopedRegularLanes, 0 for the widest supported.
std::atomic<int> forced_lanes{0};

#if defined(BEM_X86_BATCHED_RULE)

// What the batched body may rely on about a kernel's results: which distances it reads, which
// entries of U are always bit-for-bit an earlier entry (u_source[j] = that entry, or j), and
// whether P is always zero.
template <class Kernel>
struct KernelShape;
template <>
struct KernelShape<kernels::Kelvin> {
  // U(l, m) = U(m, l): rd_l rd_m is rd_m rd_l.
  static constexpr int u_source[9] = {0, 1, 2, 1, 4, 5, 2, 5, 8};
  static constexpr bool uses_r = true, uses_rimg = false, p_zero = false;
};
template <>
struct KernelShape<kernels::Mindlin> {
  static constexpr int u_source[9] = {0, 1, 2, 1, 4, 5, 6, 7, 8};  // U(1,2) = U(2,1)
  static constexpr bool uses_r = true, uses_rimg = true, p_zero = false;
};
template <>
struct KernelShape<kernels::BoussinesqCerruti> {
  static constexpr int u_source[9] = {0, 1, 2, 1, 4, 5, 6, 7, 8};  // U(1,2) = U(2,1)
  static constexpr bool uses_r = false, uses_rimg = true, p_zero = true;
};

// Each instruction set gets its own copy of the body, compiled for it; the kernels are
// inlined into it.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
using V = __m256d;
constexpr int W = 4;
inline V vload(const double* p) {
  return _mm256_loadu_pd(p);
}
inline V vsqrt(V v) {
  return _mm256_sqrt_pd(v);
}
#include "regular_batch_body.inc"
}  // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
using V = __m512d;
constexpr int W = 8;
inline V vload(const double* p) {
  return _mm512_loadu_pd(p);
}
inline V vsqrt(V v) {
  return _mm512_maskz_sqrt_pd(0xFF, v);  // all lanes; the unmasked form trips a false warning
}
#include "regular_batch_body.inc"
}  // namespace avx512
#pragma GCC pop_options

using BatchFn = void (*)(
    const Material&, const RegularElement&, const RegularPoints&, ElementBlock&, ElementBlock&);

template <class Kernel>
__attribute__((target("avx2"))) void avx2_batch(const Material& mat,
                                                const RegularElement& el,
                                                const RegularPoints& pts,
                                                ElementBlock& ge,
                                                ElementBlock& he) {
  avx2::batch_body<Kernel>(mat, el, pts, ge, he);
}

template <class Kernel>
__attribute__((target("avx512f"))) void avx512_batch(const Material& mat,
                                                     const RegularElement& el,
                                                     const RegularPoints& pts,
                                                     ElementBlock& ge,
                                                     ElementBlock& he) {
  avx512::batch_body<Kernel>(mat, el, pts, ge, he);
}

using ElementsFn = void (*)(const Material&,
                            const RegularElement*,
                            int,
                            const RegularPoints&,
                            ElementBlock*,
                            ElementBlock*);

template <class Kernel>
__attribute__((target("avx2"))) void avx2_elements(const Material& mat,
                                                   const RegularElement* els,
                                                   int count,
                                                   const RegularPoints& pts,
                                                   ElementBlock* ge,
                                                   ElementBlock* he) {
  avx2::elements_body<Kernel>(mat, els, count, pts, ge, he);
}

template <class Kernel>
__attribute__((target("avx512f"))) void avx512_elements(const Material& mat,
                                                        const RegularElement* els,
                                                        int count,
                                                        const RegularPoints& pts,
                                                        ElementBlock* ge,
                                                        ElementBlock* he) {
  avx512::elements_body<Kernel>(mat, els, count, pts, ge, he);
}

struct BatchSet {
  int lanes;
  BatchFn kelvin, mindlin, boussinesq_cerruti;
  ElementsFn kelvin_elements, mindlin_elements;
};

BatchSet avx512_set() {
  return BatchSet{8,
                  avx512_batch<kernels::Kelvin>,
                  avx512_batch<kernels::Mindlin>,
                  avx512_batch<kernels::BoussinesqCerruti>,
                  avx512_elements<kernels::Kelvin>,
                  avx512_elements<kernels::Mindlin>};
}
BatchSet avx2_set() {
  return BatchSet{4,
                  avx2_batch<kernels::Kelvin>,
                  avx2_batch<kernels::Mindlin>,
                  avx2_batch<kernels::BoussinesqCerruti>,
                  avx2_elements<kernels::Kelvin>,
                  avx2_elements<kernels::Mindlin>};
}

bool supports(int lanes) {
  if (lanes == 8) return cpu::features().avx512f;
  if (lanes == 4) return cpu::features().avx2;
  return lanes == 1;
}

const BatchSet& widest_set() {
  static const BatchSet set = supports(8) ? avx512_set()
                              : supports(4)
                                  ? avx2_set()
                                  : BatchSet{1, nullptr, nullptr, nullptr, nullptr, nullptr};
  return set;
}

BatchSet batch_set() {
  switch (forced_lanes.load(std::memory_order_relaxed)) {
    case 1:
      return BatchSet{1, nullptr, nullptr, nullptr, nullptr, nullptr};
    case 4:
      return avx2_set();
    case 8:
      return avx512_set();
    default:
      return widest_set();
  }
}

// The whole-element route of a kernel in the set in use, or nullptr.
ElementsFn elements_fn(BatchKernel kernel) {
  const BatchSet set = batch_set();
  if (kernel == BatchKernel::kelvin) return set.kelvin_elements;
  if (kernel == BatchKernel::mindlin) return set.mindlin_elements;
  return nullptr;
}

#else

struct BatchSet {
  int lanes;
};
BatchSet batch_set() {
  return BatchSet{1};
}
bool supports(int lanes) {
  return lanes == 1;
}

#endif

}  // namespace

const RegularPoints& regular_points(int nsub, const HammerRule& rule) {
  // Nearly every call asks for the count of the call before.
  thread_local int last_nsub = 0;
  thread_local const PointTable* last = nullptr;
  if (nsub == last_nsub && std::memcmp(&last->rule, &rule, sizeof rule) == 0) return last->points;
  thread_local std::map<int, std::unique_ptr<PointTable>> tables;
  auto& slot = tables[nsub];
  if (slot && std::memcmp(&slot->rule, &rule, sizeof rule) == 0) {
    last_nsub = nsub;
    last = slot.get();
    return slot->points;
  }
  auto table = std::make_unique<PointTable>();
  table->rule = rule;
  const int npts = HammerRule::n * nsub;
  const int padded = (npts + kMaxLanes - 1) / kMaxLanes * kMaxLanes;
  table->values.assign(static_cast<std::size_t>(4 * padded), 0.0);
  double* v = table->values.data();
  const double* subcoord = subtri_table(nsub);
  int i = 0;
  for (int t = 1; t <= nsub; ++t) {
    for (int q = 1; q <= HammerRule::n; ++q, ++i) {
      double L[3];
      mapsub(nsub, t, subcoord, rule, q, L);
      for (int c = 0; c < 3; ++c) v[c * padded + i] = L[c];
      v[3 * padded + i] = rule.peso[q - 1];
    }
  }
  for (; i < padded; ++i) {
    for (int c = 0; c < 4; ++c) v[c * padded + i] = v[c * padded + npts - 1];
  }
  const double dnsub = nsub;
  int exponent = 0;
  const bool power_of_two = std::frexp(dnsub, &exponent) == 0.5;
  table->points = RegularPoints{npts,
                                {v, v + padded, v + 2 * padded},
                                v + 3 * padded,
                                dnsub,
                                nsub == 1      ? RegularPoints::none
                                : power_of_two ? RegularPoints::scaled
                                               : RegularPoints::divided,
                                1.0 / dnsub};
  slot = std::move(table);
  last_nsub = nsub;
  last = slot.get();
  return slot->points;
}

bool integrate_regular_batched(BatchKernel kernel,
                               const Material& mat,
                               const RegularElement& el,
                               const RegularPoints& pts,
                               ElementBlock& ge,
                               ElementBlock& he) {
#if defined(BEM_X86_BATCHED_RULE)
  const BatchSet set = batch_set();
  if (set.lanes == 1) return false;
  const BatchFn fn = kernel == BatchKernel::kelvin    ? set.kelvin
                     : kernel == BatchKernel::mindlin ? set.mindlin
                                                      : set.boussinesq_cerruti;
  fn(mat, el, pts, ge, he);
  return true;
#else
  (void)kernel, (void)mat, (void)el, (void)pts, (void)ge, (void)he;
  return false;
#endif
}

int whole_element_lanes(BatchKernel kernel) {
#if defined(BEM_X86_BATCHED_RULE)
  return elements_fn(kernel) != nullptr ? batch_set().lanes : 0;
#else
  (void)kernel;
  return 0;
#endif
}

void integrate_whole_elements_batched(BatchKernel kernel,
                                      const Material& mat,
                                      const RegularElement* els,
                                      int count,
                                      const RegularPoints& pts,
                                      ElementBlock* ge,
                                      ElementBlock* he) {
#if defined(BEM_X86_BATCHED_RULE)
  const ElementsFn fn = elements_fn(kernel);
  if (fn != nullptr && count > 0) fn(mat, els, count, pts, ge, he);
#else
  (void)kernel, (void)mat, (void)els, (void)count, (void)pts, (void)ge, (void)he;
#endif
}

int regular_batch_lanes() {
  return batch_set().lanes;
}

std::vector<int> supported_regular_lanes() {
  std::vector<int> all;
  for (const int lanes : {1, 4, 8}) {
    if (supports(lanes)) all.push_back(lanes);
  }
  return all;
}

ScopedRegularLanes::ScopedRegularLanes(int lanes)
    : previous_(forced_lanes.exchange(supports(lanes) ? lanes : 1)) {}
ScopedRegularLanes::~ScopedRegularLanes() {
  forced_lanes.store(previous_);
}

}  // namespace bem
