// The meshes and set-ups the hierarchical-matrix pieces are checked on: the example sphere and
// disk read as bemrun reads them, set up by the core's own problem set-up for each library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bem/driver.h"
#include "bem/hmatrix/element_entries.h"
#include "hostlib/geo_mesh.h"
#include "hostlib/mesh_input.h"
#include "hostlib/model_file.h"
#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"
#include "tests/bem/support/matrices.h"

namespace bem::hmatrix::test {

enum class Lib { full, deep, surf };

struct Case {
  const char* name;
  Lib lib;
  const char* mesh;  // in examples/: a model data file, or a .geo meshed by Gmsh
  int opcao;
  double fator = 0.0;  // opcao 2 only
  double depth = 0.0;  // added to x3
  bool flip = false;   // reverse the elements' orientation (a cavity in the half-space)
  double size = 0.0;   // a .geo's element size lc
};

inline void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

inline std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Kelvin on a spherical cavity (the solid outside the sphere, so that rigid motions strain
// it), Boussinesq-Cerruti on the surface disk, Mindlin on the disk (where its traction kernel
// vanishes), on a spherical cavity below the free surface and on the embedded box (its walls
// reach the free surface) meshed by Gmsh.
inline std::vector<Case> all_cases() {
  return {{"kelvin_cavity_1", Lib::full, "sphere-162.txt", 1, 0.0, 0.0, true},
          {"kelvin_cavity_2", Lib::full, "sphere-162.txt", 2, 0.3, 0.0, true},
          {"kelvin_cavity_3", Lib::full, "sphere-162.txt", 3, 0.0, 0.0, true},
          {"boussinesq_disk_1", Lib::surf, "disk-217.txt", 1},
          {"boussinesq_disk_2", Lib::surf, "disk-217.txt", 2, 0.3},
          {"boussinesq_disk_3", Lib::surf, "disk-217.txt", 3},
          {"mindlin_disk_3", Lib::deep, "disk-217.txt", 3},
          {"mindlin_cavity_1", Lib::deep, "sphere-162.txt", 1, 0.0, 1.5, true},
          {"mindlin_cavity_2", Lib::deep, "sphere-162.txt", 2, 0.3, 1.5, true},
          {"mindlin_cavity_3", Lib::deep, "sphere-162.txt", 3, 0.0, 1.5, true},
          {"mindlin_box_1", Lib::deep, "embedded-box.geo", 1, 0.0, 0.0, false, 1.0},
          {"mindlin_box_2", Lib::deep, "embedded-box.geo", 2, 0.3, 0.0, false, 1.0},
          {"mindlin_box_3", Lib::deep, "embedded-box.geo", 3, 0.0, 0.0, false, 1.0}};
}

// Calls f.template operator()<Traits>() for the case's library.
template <class F>
decltype(auto) with_traits(Lib lib, F&& f) {
  switch (lib) {
    case Lib::full:
      return f.template operator()<KelvinTraits>();
    case Lib::deep:
      return f.template operator()<MindlinTraits>();
    case Lib::surf:
      break;
  }
  return f.template operator()<BoussinesqCerrutiTraits>();
}

// The .geo's physical surface "foundation" meshed by Gmsh at element size `size`, once per
// geometry and size in a process.
inline const hostlib::Mesh& geo_mesh(const std::string& geo, double size) {
  static std::map<std::pair<std::string, double>, hostlib::Mesh> meshed;
  const auto key = std::make_pair(geo, size);
  const auto found = meshed.find(key);
  if (found != meshed.end()) return found->second;
  const hostlib::PrivateFolder folder("veldra-hmatrix-test");
  const auto msh = folder.path() / "mesh.msh";
  hostlib::mesh_geo("gmsh", geo, hostlib::GeoSize{std::string("lc"), size}, msh,
                    folder.path() / "gmsh.log", std::chrono::milliseconds(60000));
  return meshed.emplace(key, hostlib::load_mesh(msh.string(), "foundation").mesh).first->second;
}

inline hostlib::Mesh case_mesh(const Case& c) {
  const std::string path = std::string(VELDRA_EXAMPLES_DIR) + "/" + c.mesh;
  hostlib::Mesh m =
      path.ends_with(".geo") ? geo_mesh(path, c.size) : hostlib::read_model_file(path);
  const auto npt = static_cast<std::size_t>(m.npt()), nelem = static_cast<std::size_t>(m.nelem());
  for (std::size_t i = 0; i < npt; ++i) m.coord[2 * npt + i] += c.depth;
  if (c.flip) {
    for (std::size_t e = 0; e < nelem; ++e) std::swap(m.inc[nelem + e], m.inc[2 * nelem + e]);
  }
  return m;
}

constexpr double kEmod = 1000.0, kPois = 0.3;

// The problem as the library's entry sets it up before the assembly; returns the base of
// the rigid-body rule.
template <class Traits>
double set_up(const Case& c, const hostlib::Mesh& m, Problem& p) {
  int opcao = c.opcao, ncont = m.npt(), npint = 0, nelem = m.nelem();
  double fator = c.fator, emod = kEmod, pois = kPois;
  std::vector<double> coord = m.coord;
  std::vector<int> inc = m.inc, tipo(static_cast<std::size_t>(ncont), 0);
  const EntryArguments args{&opcao, &ncont,       &npint,      &nelem,     &fator, &emod,
                            &pois,  coord.data(), tipo.data(), inc.data(), nullptr};
  return set_up_problem<Traits>(args, p);
}

// 0, 1, ..., n - 1.
inline std::vector<index_t> all_points(index_t n) {
  std::vector<index_t> v(static_cast<std::size_t>(n));
  for (index_t q = 0; q < n; ++q) v[static_cast<std::size_t>(q)] = q;
  return v;
}

}  // namespace bem::hmatrix::test
