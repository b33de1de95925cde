// bemfull: Kelvin's solution for the infinite solid.
#pragma once

#include "bem/integration/intsingular.h"
#include "bem/kernels/kelvin.h"

namespace bem {

struct KelvinTraits {
  using Kernel = kernels::Kelvin;
  static constexpr const char* routine = "kelvin3d";
  using SingularIntegrator = KelvinClosedForm;
  static constexpr bool on_node_band = false;
  static constexpr HalfSpaceMesh mesh_lies = HalfSpaceMesh::anywhere;
  static constexpr bool free_surface_tractions_vanish = false;
  static constexpr bool base_from_region = true;
  static constexpr double diagonal_base = 0.0;
  static constexpr bool h_in_rigidez = true;
};

}  // namespace bem
