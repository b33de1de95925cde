// Condensing rigidez to the 6 x 6 stiffness of a rigid body: K6 = T' R T, with T (ngl x 6) the
// nodal displacements of the three unit translations and the three unit rotations about a point.
#ifndef VELDRA_HOSTLIB_RIGID_BODY_H
#define VELDRA_HOSTLIB_RIGID_BODY_H

#include <array>
#include <string>
#include <vector>

#include "hostlib/model_file.h"

namespace hostlib {

// The motions in the order of K6's rows and columns.
inline constexpr const char* kMotionNames[6] = {"ux", "uy", "uz", "rx", "ry", "rz"};

using Matrix6 = std::array<std::array<double, 6>, 6>;  // [row][column]

// Column j of T (ngl values): the displacement of every node for motion j; translations e_k,
// rotations about axis m: e_m x (x - about).
std::vector<double> rigid_motion(const Mesh& mesh, const std::array<double, 3>& about, int j);

struct RigidBodyStiffness {
  std::array<double, 3> about{};
  Matrix6 k{};           // T' R T: generalised force i for unit motion j
  Matrix6 symmetric{};   // (K6 + K6') / 2
  double asymmetry = 0;  // ||K6 - K6'||_F / ||K6||_F
  // R T, column j: the nodal forces of motion j (ngl values each).
  std::array<std::vector<double>, 6> forces;
};

// `rigidez` is ngl x ngl, column-major, ngl = 3 npt.
RigidBodyStiffness rigid_body_stiffness(const std::vector<double>& rigidez,
                                        const Mesh& mesh,
                                        const std::array<double, 3>& about);
// The same over rigidez held elsewhere (ngl x ngl, column-major), read in place.
RigidBodyStiffness rigid_body_stiffness(const double* rigidez,
                                        const Mesh& mesh,
                                        const std::array<double, 3>& about);

// The same from the nodal forces R T of the six motions (ngl values each, computed elsewhere,
// e.g. by the processes that hold parts of rigidez).
RigidBodyStiffness rigid_body_from_forces(const Mesh& mesh,
                                          const std::array<double, 3>& about,
                                          std::array<std::vector<double>, 6> forces);

// The printed report: the named diagonal terms (vertical, horizontal, rocking, torsion), the
// sway-rocking coupling terms, the asymmetry and both matrices.
std::string rigid_body_report(const RigidBodyStiffness& s);

}  // namespace hostlib

#endif
