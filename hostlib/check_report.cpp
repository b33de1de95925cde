#include "hostlib/check_report.h"

#include <string>

namespace hostlib {
namespace {

// "+1.23 %": how far `value` lies from `reference`, in per cent.
std::string per_cent(double value, double reference) {
  char text[40];
  std::snprintf(text, sizeof text, "%+.2f %%", 100.0 * (value / reference - 1.0));
  return text;
}

void print_rectangle_check(std::FILE* out, const RectangleCheck& c) {
  const SurfaceRectangle& r = c.rectangle;
  std::fprintf(out,
               "check rectangle (Gazetas) : 2L x 2B = %.6g x %.6g, long side along (%.4g, %.4g), "
               "about the centre (%.6g, %.6g)\n",
               2.0 * r.half_length, 2.0 * r.half_width, r.long_axis[0], r.long_axis[1], r.centre[0],
               r.centre[1]);
  std::fprintf(out,
               "  reference               : Gazetas' surface formulas (1991), curve fits to "
               "rigorous solutions, not exact values\n");
  const struct {
    const char* label;
    double mesh, fit;
  } terms[] = {
      {"  vertical          Kz    ", c.mesh.vertical, c.gazetas.vertical},
      {"  along long side   Kx    ", c.mesh.along_long, c.gazetas.along_long},
      {"  along short side  Ky    ", c.mesh.along_short, c.gazetas.along_short},
      {"  about long axis   Krx   ", c.mesh.about_long, c.gazetas.about_long},
      {"  about short axis  Kry   ", c.mesh.about_short, c.gazetas.about_short},
      {"  torsion           Kt    ", c.mesh.torsion, c.gazetas.torsion},
  };
  for (const auto& t : terms) {
    std::fprintf(out, "%s: %.6e, Gazetas %.6e (this mesh %s)\n", t.label, t.mesh, t.fit,
                 per_cent(t.mesh, t.fit).c_str());
  }
}

void print_footing_check(
    std::FILE* out, const Mesh& mesh, double emod, double pois, const CheckProducts& products) {
  const FootingCheck f = footing_check(products, mesh, emod, pois);
  const SurfaceOutline outline = surface_outline(mesh);
  std::fprintf(
      out, "check rigid footing       : surface mesh of area %.6g, equivalent radius a = %.6g\n",
      f.area, f.radius);
  std::fprintf(out,
               "  vertical stiffness      : %.6e (sum of vertical forces for a unit settlement)\n",
               f.vertical_stiffness);
  if (outline.shape == SurfaceShape::circle) {
    std::fprintf(out, "  reference               : the rigid circle of radius a (this outline)\n");
  } else {
    std::fprintf(out,
                 "  reference               : the rigid circle of the same area (radius a); this "
                 "outline is not a circle, so the difference is partly the shape's\n");
  }
  std::fprintf(out,
               "  bonded circular punch   : %.6e = 4 G a ln(3 - 4 nu) / (1 - 2 nu) (this mesh "
               "%s)\n",
               f.bonded, per_cent(f.vertical_stiffness, f.bonded).c_str());
  std::fprintf(out, "  frictionless punch      : %.6e = 4 G a / (1 - nu) (this mesh %s)\n",
               f.frictionless, per_cent(f.vertical_stiffness, f.frictionless).c_str());
  if (outline.shape == SurfaceShape::rectangle) {
    print_rectangle_check(out, rectangle_check(products, mesh, outline.rectangle, emod, pois));
  }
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
