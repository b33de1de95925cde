// The regular rule of one element with its integration points evaluated several at a time,
// one per vector lane. Each point's values are computed by the same operations as the scalar
// route and added into the blocks point by point in the scalar route's order, so the blocks
// come out bit-identical; only the instruction set differs (chosen as cpu_dispatch.h says).
#pragma once

#include <vector>

#include "../hammer.h"
#include "element_block.h"

namespace bem {

enum class BatchKernel { kelvin, mindlin, boussinesq_cerruti };

// One element seen from one source: d[k][c] = X_k,c - s_c for local node k + 1, the nodes'
// depths, the source depth, the unit normal and the two scale factors.
struct RegularElement {
  double d[3][3];
  double zk[3];
  double s3;
  double n[3];
  double cteu, ctep;
};

// The npts = 7 nsub points of the rule on nsub sub-triangles, in the scalar route's order
// (sub-triangle by sub-triangle, rule point by rule point): area coordinates L1..L3 and weight,
// each array padded with copies of the last point to a multiple of the widest batch.
struct RegularPoints {
  int npts;
  const double* L[3];
  const double* w;
  double dnsub;
  // How the weighed values are divided by nsub: not at all (nsub = 1), by multiplying with
  // scale = 1 / nsub (a power of two, exact) or by dividing.
  enum Division { none, scaled, divided } division;
  double scale;
};

// The points of nsub sub-triangles under `rule`, built once per thread and count.
const RegularPoints& regular_points(int nsub, const HammerRule& rule);

// Adds the element's integrals into ge and he and returns true, or returns false (touching
// nothing) when this processor or build has no batched route or a ScopedRegularLanes chose
// the scalar one.
bool integrate_regular_batched(BatchKernel kernel,
                               const Material& mat,
                               const RegularElement& el,
                               const RegularPoints& pts,
                               ElementBlock& ge,
                               ElementBlock& he);

// Most elements any whole-element route takes at a time.
inline constexpr int kMaxWholeElementLanes = 8;

// Elements the whole-element route takes at a time for `kernel` (its lanes), or 0 when it has
// none here (other kernels, other processors, the scalar route chosen).
int whole_element_lanes(BatchKernel kernel);

// ge[i] and he[i] = the blocks of els[i], i < count <= whole_element_lanes(kernel), each by
// the points `pts` of one sub-triangle (the whole element), one element per vector lane, bit
// for bit as the scalar route gives them on zero blocks.
void integrate_whole_elements_batched(BatchKernel kernel,
                                      const Material& mat,
                                      const RegularElement* els,
                                      int count,
                                      const RegularPoints& pts,
                                      ElementBlock* ge,
                                      ElementBlock* he);

// Lanes of the route in use: 8 (AVX-512), 4 (AVX2) or 1 (the scalar route).
int regular_batch_lanes();

// The lane counts this processor and build can run, 1 first, widest last.
std::vector<int> supported_regular_lanes();

// Makes the route of `lanes` lanes (one of supported_regular_lanes()) the one in use for the
// life of the object (tests and benchmarks; not to be created while an assembly runs).
class ScopedRegularLanes {
 public:
  explicit ScopedRegularLanes(int lanes);
  ~ScopedRegularLanes();
  ScopedRegularLanes(const ScopedRegularLanes&) = delete;
  ScopedRegularLanes& operator=(const ScopedRegularLanes&) = delete;

 private:
  int previous_;
};

}  // namespace bem
