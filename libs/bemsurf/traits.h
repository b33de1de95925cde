// bemsurf: the Boussinesq-Cerruti solution for a force on the surface of a half-space. Its
// traction kernel is zero, so rigidez leaves h out.
#pragma once

#include "bem/integration/intsingular.h"
#include "bem/kernels/boussinesq_cerruti.h"

namespace bem {

struct BoussinesqCerrutiTraits {
  using Kernel = kernels::BoussinesqCerruti;
  static constexpr const char* routine = "boussinesq_cerruti3d";
  using SingularIntegrator = NoSingularIntegrator;
  static constexpr bool on_node_band = true;
  static constexpr HalfSpaceMesh mesh_lies = HalfSpaceMesh::on_surface;
  static constexpr bool free_surface_tractions_vanish = false;
  static constexpr bool base_from_region = false;
  static constexpr double diagonal_base = 1.0;
  static constexpr bool h_in_rigidez = false;
};

}  // namespace bem
