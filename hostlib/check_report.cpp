#include "hostlib/check_report.h"

namespace hostlib {
namespace {

void print_footing_check(
    std::FILE* out, const Mesh& mesh, double emod, double pois, const CheckProducts& products) {
  const FootingCheck f = footing_check(products, mesh, emod, pois);
  std::fprintf(
      out, "check rigid footing       : surface mesh of area %.6g, equivalent radius a = %.6g\n",
      f.area, f.radius);
  std::fprintf(out,
               "  vertical stiffness      : %.6e (sum of vertical forces for a unit settlement)\n",
               f.vertical_stiffness);
  std::fprintf(out,
               "  bonded circular punch   : %.6e = 4 G a ln(3 - 4 nu) / (1 - 2 nu) (error %+.3e)\n",
               f.bonded, f.vertical_stiffness / f.bonded - 1.0);
  std::fprintf(out, "  frictionless punch      : %.6e = 4 G a / (1 - nu)\n", f.frictionless);
}

}  // namespace

void print_checks(std::FILE* out,
                  const Mesh& mesh,
                  int opcao,
                  double emod,
                  double pois,
                  const LibraryInfo& library,
                  const CheckProducts& products) {
  // On the surface of a half-space a translation is resisted by the soil: the footing's
  // stiffness is the check there.
  // The full space's checks are those of a closed surface.
  const bem::RegionKind side = solid_side(mesh);
  const std::string side_text =
      library.full_space() ? solid_side_text(side) : half_space_side_text(mesh);
  std::fprintf(out, "solid side                : %s\n", side_text.c_str());
  const AspectCheck aspect = largest_aspect(mesh);
  std::fprintf(out, "largest aspect ratio      : %.3g (element %d)\n", aspect.largest,
               aspect.element);
  if (opcao == 1 && aspect.largest > kAspectOpcaoOne) {
    std::fprintf(
        out,
        "  warning                 : elements beyond aspect %g: opcao 1 may be more than 3 %% "
        "off; opcao 3 integrates them accurately\n",
        kAspectOpcaoOne);
  }
  if (!library.full_space() && is_surface_mesh(mesh)) {
    print_footing_check(out, mesh, emod, pois, products);
    return;
  }
  if (side == bem::RegionKind::open) {
    std::fprintf(
        out,
        "checks                    : not done, the rigid translation and dilatation checks need "
        "a closed surface (an edge of this mesh belongs to one element only, or to more than "
        "two)\n");
    return;
  }
  if (side == bem::RegionKind::closed_unbounded) {
    std::fprintf(
        out,
        "checks                    : not done, the rigid translation and dilatation checks hold "
        "for a bounded solid; here the solid surrounds the surface\n");
    return;
  }
  const TranslationCheck translation = rigid_translation_check(products);
  static constexpr char kAxis[] = {'x', 'y', 'z'};
  for (std::size_t k = 0; k < 3; ++k) {
    std::fprintf(out, "check rigid translation %c : max |f| / max row sum |rigidez| = %.3e\n",
                 kAxis[k], translation.residual[k]);
  }
  if (pois == 0.5) {
    std::fprintf(out,
                 "check uniform dilatation  : not done, an incompressible solid has no finite "
                 "bulk modulus\n");
    return;
  }
  const DilatationCheck dilatation = dilatation_check(products, mesh, emod, pois);
  std::fprintf(out, "check uniform dilatation  : u = e x, e = %g, exact pressure 3 K e = %.6e\n",
               dilatation.strain, dilatation.exact_pressure);
  std::fprintf(out, "  mean nodal pressure     : %.6e (relative error %+.3e)\n",
               dilatation.mean_pressure, dilatation.mean_relative_error);
  std::fprintf(out, "  largest relative error  : %.3e at node %d\n", dilatation.max_relative_error,
               mesh.node_number[static_cast<std::size_t>(dilatation.worst_point - 1)]);
}

}  // namespace hostlib
