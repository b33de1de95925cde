// bemdeep: Mindlin's solution for a force inside an elastic half-space.
#pragma once

#include "bem/integration/intsingular.h"
#include "bem/kernels/mindlin.h"

namespace bem {

struct MindlinTraits {
  using Kernel = kernels::Mindlin;
  static constexpr const char* routine = "mindlin3d";
  using SingularIntegrator = NoSingularIntegrator;
  static constexpr bool on_node_band = true;
  static constexpr HalfSpaceMesh mesh_lies = HalfSpaceMesh::below_surface;
  static constexpr bool free_surface_tractions_vanish = true;
  static constexpr bool base_from_region = false;
  static constexpr double diagonal_base = 1.0;
  static constexpr bool h_in_rigidez = true;
};

}  // namespace bem
