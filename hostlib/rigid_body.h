// Condensing rigidez to the 6 x 6 stiffness of a rigid body: K6 = T' R T, with T (ngl x 6) the
// nodal displacements of the three unit translations and the three unit rotations about a point;
// and to the 6F x 6F stiffness of F rigid bodies (foundations) with their coupling.
#ifndef VELDRA_HOSTLIB_RIGID_BODY_H
#define VELDRA_HOSTLIB_RIGID_BODY_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/mesh_input.h"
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
  // The contact tractions of the motions, M^-1 R T (ngl values each; add_contact_tractions of
  // hmatrix_route.h fills them for the .vtu file, empty otherwise).
  std::vector<std::vector<double>> tractions;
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

// Several foundations with their coupling: one rigid body per Gmsh physical surface, each with
// its six motions about its own point; K = T' R T (6F x 6F for F bodies, T = ngl x 6F).

struct Foundation {
  std::string name;               // the Gmsh physical surface
  std::array<double, 3> about{};  // the point its rotations are about
  int first_point = 1;            // its points are first_point .. first_point + points - 1
  int points = 0;
};

// The mesh of several named physical surfaces: the union of their triangles, the points of
// each body together in the order of the names.
struct FoundationsMesh {
  LoadedMesh loaded;
  std::vector<Foundation> bodies;
};

// Reads the Gmsh file `path` for the physical surfaces `names`, each a rigid body about its
// area centroid (about `about` when given: one body only). Throws InputError naming the file
// for: a model data file, an unknown name (listing the file's names), a name given twice, and
// a node shared by two named surfaces (naming the node and both surfaces: it would weld the two
// bodies). `option` is the caller's name for the list in the messages.
FoundationsMesh load_foundations(const std::string& path,
                                 const std::vector<std::string>& names,
                                 const std::optional<std::array<double, 3>>& about,
                                 const char* option = "--foundations");

// The area centroid of the triangles whose corners all lie in points first .. first + count - 1.
std::array<double, 3> area_centroid(const Mesh& mesh, int first, int count);

// T: 3 npt x 6F, column-major; column 6a + j the motion j of body a about its point, zero off
// the body.
std::vector<double> foundation_motions(const Mesh& mesh, const std::vector<Foundation>& bodies);

// Row and column labels of K: "<body> <motion>".
std::vector<std::string> motion_labels(const std::vector<Foundation>& bodies);

struct CoupledStiffness {
  std::vector<Foundation> bodies;
  std::vector<double> k;          // T' R T, m x m row-major (m = 6F): [force i][unit motion j]
  std::vector<double> symmetric;  // (K + K') / 2
  double asymmetry = 0;           // ||K - K'||_F / ||K||_F
  // R T, column j: the nodal forces of motion j (ngl values each).
  std::vector<std::vector<double>> forces;
  // The contact tractions of the motions, M^-1 R T (ngl values each; add_contact_tractions of
  // hmatrix_route.h fills them for the .vtu file, empty otherwise).
  std::vector<std::vector<double>> tractions;

  int size() const { return 6 * static_cast<int>(bodies.size()); }
  double at(int i, int j) const { return k[static_cast<std::size_t>(i * size() + j)]; }
  double symmetric_at(int i, int j) const {
    return symmetric[static_cast<std::size_t>(i * size() + j)];
  }
  // The coupling of body a's force i with body b's motion j against the diagonal blocks:
  // K_ab[i][j] / sqrt(K_aa[i][i] K_bb[j][j]) of the symmetric part (dimensionless: both are
  // work per unit motion squared).
  double coupling(int a, int b, int i, int j) const;
  // The largest |coupling(a, b, i, j)| over the 36 terms, with its i and j.
  double largest_coupling(int a, int b, int* i = nullptr, int* j = nullptr) const;
};

// K over rigidez (ngl x ngl, column-major, read in place).
CoupledStiffness coupled_stiffness(const double* rigidez,
                                   const Mesh& mesh,
                                   const std::vector<Foundation>& bodies);

// K from the nodal forces R T of the 6F motions (computed elsewhere, e.g. by the H-matrix
// route): the same sums as coupled_stiffness.
CoupledStiffness coupled_from_forces(const Mesh& mesh,
                                     const std::vector<Foundation>& bodies,
                                     std::vector<std::vector<double>> forces);

// One body's K as today's K6 (the same sums as rigid_body_from_forces).
RigidBodyStiffness single_body(const Mesh& mesh, const CoupledStiffness& s);

// The printed report: the bodies, the asymmetry, each pair's coupling against the diagonal
// blocks, and K and its symmetric part with labelled rows and columns.
std::string coupled_report(const CoupledStiffness& s);

}  // namespace hostlib

#endif
