// Physics checks of a result matrix `rigidez` (ngl x ngl, column-major, dof 3(i-1)+k) against
// the mesh it was computed for. Plain functions of the arrays: no library is needed.
#ifndef VELDRA_HOSTLIB_CHECKS_H
#define VELDRA_HOSTLIB_CHECKS_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "bem/problem.h"
#include "bem/topology.h"

#include "hostlib/library_registry.h"
#include "hostlib/model_file.h"

namespace hostlib {

// max over rows of sum over columns of |rigidez(r, c)| (the infinity norm).
double max_abs_row_sum(const std::vector<double>& rigidez, int ngl);

// Rigid translation: for u = 1 in direction k at every point and 0 otherwise, f = rigidez u;
// residual[k - 1] = max |f| / max_abs_row_sum. A closed surface gives rounding level values.
struct TranslationCheck {
  std::array<double, 3> residual{};
  double max_row_sum = 0.0;
};
TranslationCheck rigid_translation_check(const std::vector<double>& rigidez, int ngl);

// Tributary area A_i (sum over the point's elements of area / 3) and unit normal n_i (the
// area-weighted mean of the element normals, normalised; zero when they cancel) of every point.
struct NodalGeometry {
  std::vector<double> area;                   // npt
  std::vector<std::array<double, 3>> normal;  // npt
};
NodalGeometry nodal_geometry(const Mesh& mesh);

inline constexpr double kDilatationStrain = 1e-3;

// Uniform dilatation u = strain * x: f = rigidez u, nodal pressure p_i = (f_i . n_i) / A_i,
// compared with the exact 3 K strain, K = emod / (3 (1 - 2 pois)).
struct DilatationCheck {
  double strain = 0.0;
  double exact_pressure = 0.0;
  double mean_pressure = 0.0;
  double mean_relative_error = 0.0;  // (mean_pressure - exact) / exact
  double max_relative_error = 0.0;   // max |p_i - exact| / |exact|
  int worst_point = 0;  // the point (1..npt) of max_relative_error: of the points within a
                        // relative 1e-9 of it, the one of the lowest node number
};
DilatationCheck dilatation_check(const std::vector<double>& rigidez,
                                 const Mesh& mesh,
                                 double emod,
                                 double pois,
                                 double strain = kDilatationStrain);

// The mesh as the core sees it (element properties computed), for the core's own geometry.
bem::Problem core_problem(const Mesh& mesh, int opcao, double fator);

// Which side of the mesh the solid lies on, as the libraries decide it: an open surface, a
// closed surface with the solid inside, or one with the solid outside (unbounded region).
bem::RegionKind solid_side(const Mesh& mesh);
const char* solid_side_text(bem::RegionKind kind);

// The side of the solid as the half-space libraries read it: the half-space below x3 = 0,
// outside the mesh's surfaces, counted by kind ("1 closed (normals into it)", "1 closed by the
// free surface (normals into it)", "1 on the free surface", "1 open (side not read)").
std::string half_space_side_text(const Mesh& mesh);

// Largest aspect ratio of the mesh's elements: longest side over the altitude onto it.
struct AspectCheck {
  double largest = 0.0;
  int element = 0;  // 1..nelem
};
AspectCheck largest_aspect(const Mesh& mesh);

// Beyond this aspect ratio opcao = 1 may miss a footing's stiffness by more than 3 % (square
// footings meshed with cells of aspect 1, 4 and 12: +1.8 %, +3.3 %, +4.8 % against an
// accurately integrated reference); opcao = 3 stays within 0.3 %.
inline constexpr double kAspectOpcaoOne = 4.0;

// True when every point lies on the plane x3 = 0: a footing on the half-space's surface.
bool is_surface_mesh(const Mesh& mesh);

// A surface solution of the half-space (LibraryInfo::surface_only) places every force on
// x3 = 0: nodes elsewhere get a result of a different problem than the mesh suggests. Returns
// the warning for such a mesh (how many nodes, the largest |x3|), else "".
std::string surface_kernel_warning(const Mesh& mesh, const LibraryInfo& library);

// Rigid footing: the sum of the vertical forces for a unit vertical displacement of every
// point (all three components prescribed, so the footing is bonded to the soil), next to the
// bonded circular punch 4 G a ln(3 - 4 nu) / (1 - 2 nu) and the frictionless one
// 4 G a / (1 - nu), with a the radius of the circle of the mesh's area.
struct FootingCheck {
  double area = 0.0;
  double radius = 0.0;
  double vertical_stiffness = 0.0;
  double bonded = 0.0;
  double frictionless = 0.0;
};
FootingCheck footing_check(const std::vector<double>& rigidez,
                           const Mesh& mesh,
                           double emod,
                           double pois);

// The outline of a surface mesh (every point on x3 = 0), for the footing check's references.
// A rectangle: one outline of exactly four corners, each a right angle (within 1e-4 rad), every
// other outline point on a side (within 1e-5 rad), and the mesh's area equal to the sides'
// product within a relative 1e-5. A circle: one outline of at least 8 points, all at the same
// distance from their mean within a relative 1e-3.
struct SurfaceRectangle {
  std::array<double, 2> centre{};     // x1, x2
  std::array<double, 2> long_axis{};  // unit vector along the long sides (either, for a square)
  double half_length = 0.0;           // L, half the long side
  double half_width = 0.0;            // B, half the short side (B <= L)
};
enum class SurfaceShape { rectangle, circle, other };
struct SurfaceOutline {
  SurfaceShape shape = SurfaceShape::other;
  SurfaceRectangle rectangle;  // for SurfaceShape::rectangle
};
// Only for a surface mesh (is_surface_mesh); anything else is SurfaceShape::other.
SurfaceOutline surface_outline(const Mesh& mesh);

// Gazetas' static stiffness of a rigid rectangle 2L x 2B (L >= B) on the surface of a
// half-space of shear modulus G and Poisson's ratio nu (G. Gazetas, "Formulas and charts for
// impedances of surface and embedded foundations", J. Geotech. Eng. 117(9), 1991, table of
// surface foundations). They are curve fits to rigorous solutions, not exact values. With
// x along L, y along B, chi = Ab / (4 L^2), Ibx = (2L)(2B)^3/12, Iby = (2B)(2L)^3/12,
// Jt = Ibx + Iby:
//   vertical                Kz  = 2 G L / (1 - nu) (0.73 + 1.54 chi^0.75)
//   horizontal along y      Ky  = 2 G L / (2 - nu) (2 + 2.5 chi^0.85)
//   horizontal along x      Kx  = Ky - 0.2 G L / (0.75 - nu) (1 - B/L)
//   rocking about x         Krx = G / (1 - nu) Ibx^0.75 (L/B)^0.25 (2.4 + 0.5 B/L)
//   rocking about y         Kry = 3 G / (1 - nu) Iby^0.75 (L/B)^0.15
//   torsion                 Kt  = G Jt^0.75 (4 + 11 (1 - B/L)^10)
struct GazetasStiffness {
  double vertical = 0.0;     // Kz
  double along_long = 0.0;   // Kx
  double along_short = 0.0;  // Ky
  double about_long = 0.0;   // Krx
  double about_short = 0.0;  // Kry
  double torsion = 0.0;      // Kt
};
GazetasStiffness gazetas_surface_rectangle(double half_length,
                                           double half_width,
                                           double shear_modulus,
                                           double pois);

// The checks from products of rigidez, for a rigidez held elsewhere (in parts, on several
// processes): the vectors u of check_vectors, the products rigidez u in the same order, and the
// largest absolute row sum.
// For a surface mesh whose outline is a rectangle, five more follow: about its centre, along
// its axes, the translations along the long and the short side, the rotations about the long
// and the short axis and the rotation about x3 (the footing's own terms, for Gazetas').
enum CheckVector : std::size_t {
  kTranslationX,
  kTranslationY,
  kTranslationZ,
  kDilatation,
  kAlongLong,
  kAlongShort,
  kAboutLong,
  kAboutShort,
  kTorsion
};
std::vector<std::vector<double>> check_vectors(const Mesh& mesh, double strain = kDilatationStrain);
struct CheckProducts {
  std::vector<std::vector<double>> products;  // rigidez u for the vectors of check_vectors
  double max_row_sum = 0.0;
};
// The products from the whole matrix.
CheckProducts check_products(const std::vector<double>& rigidez, const Mesh& mesh);
TranslationCheck rigid_translation_check(const CheckProducts& products);
DilatationCheck dilatation_check(const CheckProducts& products,
                                 const Mesh& mesh,
                                 double emod,
                                 double pois,
                                 double strain = kDilatationStrain);
// The vertical stiffness as the sum of the vertical components of rigidez e_z.
FootingCheck footing_check(const CheckProducts& products,
                           const Mesh& mesh,
                           double emod,
                           double pois);

// A rectangular footing's own terms from the products (u' rigidez u for the five vectors that
// check_vectors adds for a rectangle, and the vertical stiffness), in the order of
// GazetasStiffness, next to Gazetas' values. Only for products of a rectangle's check vectors.
struct RectangleCheck {
  SurfaceRectangle rectangle;
  GazetasStiffness mesh;     // this mesh's terms
  GazetasStiffness gazetas;  // the curve fits
};
RectangleCheck rectangle_check(const CheckProducts& products,
                               const Mesh& mesh,
                               const SurfaceRectangle& rectangle,
                               double emod,
                               double pois);

}  // namespace hostlib

#endif
