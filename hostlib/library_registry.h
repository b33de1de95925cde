// The boundary element libraries every host knows: one row a library, with its name, its
// solution's name, its default fator under opcao 2 and its traits type (which gives the entry
// point and where the mesh may lie). bemrun, bemrun-mpi and the Python package read them from
// here only; a new library is one more row.
#ifndef VELDRA_HOSTLIB_LIBRARY_REGISTRY_H
#define VELDRA_HOSTLIB_LIBRARY_REGISTRY_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"

namespace hostlib {

// One row of the registry: the traits type and what the hosts add to it.
template <class LibraryTraits>
struct Registered {
  using Traits = LibraryTraits;
  std::string_view name;      // the library's file base name (libbemfull.so, bemfull.dll)
  std::string_view solution;  // the fundamental solution, as the Python package names it
  double default_fator;       // fator under opcao 2 when none is given
};

// The defaults of fator were measured (README, "Choosing opcao and fator"): 0.5 is accurate
// and fast for the full space and the buried half-space; the surface solution converges at
// 0.05 and is erratic from 0.5 up.
inline constexpr std::tuple kRegistry{
    Registered<bem::KelvinTraits>{"bemfull", "kelvin", 0.5},
    Registered<bem::MindlinTraits>{"bemdeep", "mindlin", 0.5},
    Registered<bem::BoussinesqCerrutiTraits>{"bemsurf", "boussinesq_cerruti", 0.05},
};

inline constexpr std::size_t kLibraryCount = std::tuple_size_v<decltype(kRegistry)>;

// A row of the registry without its type, for the hosts that only look things up.
struct LibraryInfo {
  std::size_t index;          // the row
  std::string_view name;      // bemfull
  std::string_view entry;     // the exported C function: kelvin3d
  std::string_view solution;  // kelvin
  double default_fator;
  bem::HalfSpaceMesh mesh_lies;  // anywhere: the full space; else a half-space below x3 = 0

  bool full_space() const { return mesh_lies == bem::HalfSpaceMesh::anywhere; }
  // The solution places every force on the free surface x3 = 0.
  bool surface_only() const { return mesh_lies == bem::HalfSpaceMesh::on_surface; }
};

inline constexpr std::array<LibraryInfo, kLibraryCount> kLibraries =
    []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<LibraryInfo, kLibraryCount>{LibraryInfo{
      I, std::get<I>(kRegistry).name, std::tuple_element_t<I, decltype(kRegistry)>::Traits::routine,
      std::get<I>(kRegistry).solution, std::get<I>(kRegistry).default_fator,
      std::tuple_element_t<I, decltype(kRegistry)>::Traits::mesh_lies}...};
}
(std::make_index_sequence<kLibraryCount>{});

// The row of a library name (bemfull), of an entry point (kelvin3d), or of any of the names
// the Python package accepts (the solution, the library or the entry point); nullptr when none.
const LibraryInfo* library_named(std::string_view name);
const LibraryInfo* library_with_entry(std::string_view entry);
const LibraryInfo* library_of_solution(std::string_view any_name);

// The row of a traits type.
template <class Traits>
const LibraryInfo& library_of() {
  constexpr std::size_t index = []<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t found = kLibraryCount;
    ((std::is_same_v<Traits, typename std::tuple_element_t<I, decltype(kRegistry)>::Traits>
          ? (found = I)
          : 0),
     ...);
    return found;
  }
  (std::make_index_sequence<kLibraryCount>{});
  static_assert(index < kLibraryCount, "the traits type is not in the registry");
  return kLibraries[index];
}

// Calls visitor(std::type_identity<Traits>{}) with the traits type of `library`, so that a
// host instantiates its templates for every library from the registry alone.
template <class Visitor>
void visit_traits(const LibraryInfo& library, Visitor&& visitor) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((library.index == I
          ? (visitor(std::type_identity<
                     typename std::tuple_element_t<I, decltype(kRegistry)>::Traits>{}),
             true)
          : false) ||
     ...);
  }
  (std::make_index_sequence<kLibraryCount>{});
}

// The library names for a message: "bemfull, bemdeep or bemsurf" (`last` joins the last two).
std::string library_names(std::string_view last = " or ");

// The default fator of every library under opcao 2, grouped by value, for help texts:
// "0.5 for bemfull, bemdeep; 0.05 for bemsurf".
std::string default_fator_text();

}  // namespace hostlib

#endif
