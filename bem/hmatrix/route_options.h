// The H-matrix route's options, apart from the route so that a host's command line reads the
// default tolerance without the element integration's headers.
#pragma once

#include <cstddef>

#include "../matrix.h"

namespace bem::hmatrix {

// The compression tolerance by default: K6 within 1e-3 of the dense route's on the meshes of
// the route's tests (each term against the largest diagonal term of its kind).
inline constexpr double kDefaultRouteTolerance = 1e-3;

struct RouteOptions {
  double eps = kDefaultRouteTolerance;  // relative tolerance of the low-rank leaves
  double eta = 2.0;                     // admissibility: min(diam) <= eta dist
  index_t leaf_size = 32;               // points of a leaf cluster at most
  // GMRES stops at a relative residual of gmres_share * eps for each motion.
  double gmres_share = 0.1;
  int max_iterations = 1000;
  // Far element pairs integrated by the cheaper rules of far_rule_for(eps) (Kelvin's and
  // Mindlin's solutions); false: every pair by the dense route's rule, entries bit for bit.
  bool far_rule = true;
  // Called once on the caller's thread when the estimate is known, before the compression
  // (a host prints it): the estimated storage in bytes and seconds of the whole route.
  void (*on_estimate)(void* context, double bytes, double seconds) = nullptr;
  void* estimate_context = nullptr;
  // Largest storage of the H-matrices in bytes; 0: the memory the machine can still give.
  std::size_t storage_limit = 0;
};

}  // namespace bem::hmatrix
