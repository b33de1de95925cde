// The command line of bemrun and bemrun-mpi: one option table, with what differs between the
// two programs given as a Host.
#ifndef VELDRA_HOSTLIB_OPTIONS_H
#define VELDRA_HOSTLIB_OPTIONS_H

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/errors.h"
#include "hostlib/library_registry.h"

namespace hostlib {

// What differs between the programs that take this command line.
struct Host {
  const char* program;          // the name in the messages (bemrun)
  const char* usage;            // the help text above the operands, usage line first
  const char* library_operand;  // the operand LIBRARY described in the help, after "LIBRARY  "
  bool library_paths;           // LIBRARY may be a library's path, else only a registry name
  const char* quiet;            // what -q turns off
  const char* footer;           // the help text below the options
  bool refine;                  // takes --refine: meshes a .geo at several sizes
  bool route = false;           // takes --route and --tolerance (the built-in core's H-matrices)
  bool foundations = false;     // takes --foundations: several rigid bodies with their coupling
};

// bemrun's: LIBRARY a path or a name, loaded at run time.
const Host& bemrun_host();

// How rigidez's work is done: the library's dense matrices, or K6 by the built-in core's
// H-matrices without rigidez. automatic: the rule of route_choice.h (the default).
enum class Route { dense, hmatrix, automatic };

struct Options {
  std::string library;  // a path, or a library name of the registry
  std::string model;    // the model data file
  std::optional<std::string> output;
  int opcao = 3;  // the accurate route: sources on the points, their elements integrated about them
  std::optional<double> fator;
  double emod = 1.0;
  bool emod_given = false;  // false: the results are per unit Young's modulus
  double pois = 0.25;
  bool check = false;
  bool help = false;
  bool version = false;
  bool force = false;                          // replace existing output files
  bool quiet = false;                          // no progress display
  bool no_matrix = false;                      // --no-matrix or -o /dev/null: rigidez not written
  std::optional<std::string> json;             // summary for scripts
  std::optional<std::string> vtk;              // VTK XML unstructured grid (.vtu)
  std::optional<std::string> physical;         // the Gmsh physical surface to take triangles from
  std::optional<std::array<double, 3>> about;  // --rigid-body X,Y,Z
  int refine = 0;                              // --refine N: levels of a .geo's mesh (0: off)
  double ratio = 2.0;                          // --ratio: element size ratio between levels
  std::optional<std::string> size_variable;    // --size-variable NAME=VALUE: the .geo's size
  double size_value = 0.0;                     // variable and its value on the finest level
  Route route = Route::automatic;              // --route dense|hmatrix|auto
  std::optional<double> tolerance;             // --tolerance EPS: the H-matrix route's
  // --foundations A,B,...: Gmsh physical surfaces, each a rigid body about its area centroid
  // (about --rigid-body's point when one is named); the mesh is their union.
  std::vector<std::string> foundations;

  // --fator when given, else the library's default under opcao 2 and 0 under opcao 1 and 3.
  double fator_value(const LibraryInfo& row) const;
  // -o when given, else the model's base name with ".npy" in the current folder.
  std::filesystem::path output_path() const;
};

// Parses the arguments after the program name: options (as "--name VALUE" or "--name=VALUE")
// and the two operands LIBRARY MODEL. Throws UsageError naming the fault: an unknown option, a
// missing or non-numeric value, opcao other than 1, 2 or 3, fator not above 0 under opcao 2, emod
// not above 0, pois outside (-1, 0.5], not exactly two operands, (for a host without library
// paths) a LIBRARY that is not a library's name, or a run without rigidez (--no-matrix, or
// -o /dev/null, which means the same) that asks for none of --rigid-body, --check, --json and
// --vtk; --route hmatrix without --rigid-body, with -o, --check, --refine, --opcao 2 or a
// library's path (it writes no rigidez: no_matrix is set), and --tolerance outside (0, 0.1] or
// without --route hmatrix; --foundations with an empty or repeated name, with --physical or
// --refine, or with --rigid-body when it names more than one body (--foundations stands for
// --rigid-body where that is needed). With --help or --version the operands may be left out.
Options parse_options(const std::vector<std::string>& arguments, const Host& host = bemrun_host());

std::string usage_text(const Host& host = bemrun_host());

}  // namespace hostlib

#endif
