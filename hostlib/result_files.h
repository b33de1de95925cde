// The summary for scripts (JSON) and the mesh with its results for ParaView (VTK XML).
#ifndef VELDRA_HOSTLIB_RESULT_FILES_H
#define VELDRA_HOSTLIB_RESULT_FILES_H

#include <array>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostlib/library_registry.h"
#include "hostlib/mesh_input.h"
#include "hostlib/model_file.h"
#include "hostlib/options.h"
#include "hostlib/output_file.h"
#include "hostlib/rigid_body.h"

namespace hostlib {

// A line of the run summary that one host adds: "processes          : 4 (...)".
struct SummaryLine {
  std::string label;
  std::string value;
};

struct RunSummary {
  std::string library;       // as given to the host: bemrun the library's path, bemrun-mpi its name
  std::string library_note;  // after the library in the printed summary (" (built in)")
  std::string entry_point;
  std::string mesh;
  int points = 0;
  int elements = 0;
  int opcao = 1;
  double fator = 0;  // after the call
  double emod = 0;
  bool emod_given = true;  // false: --emod left out, every figure is per unit Young's modulus
  double pois = 0;
  double call_seconds = 0;
  std::string output;  // the .npy file; empty when rigidez is not written (--no-matrix)
  std::vector<SummaryLine> setup_lines;            // printed after emod and pois
  std::vector<SummaryLine> measured_lines;         // printed after the call time
  const RigidBodyStiffness* rigid_body = nullptr;  // when asked for
  const CoupledStiffness* foundations = nullptr;   // --foundations
};

// The summary of a run of `library` (shown as `library_shown`) on the mesh with the options:
// all but the host's own lines and the rigid body.
RunSummary summary_of(const Options& options,
                      const Mesh& mesh,
                      const LibraryInfo& library,
                      const std::string& library_shown,
                      double fator_after_call,
                      double call_seconds);

// "label              : value" with the labels of every summary line aligned.
void print_summary_line(std::FILE* out, const std::string& label, const std::string& value);

// The run summary as bemrun and bemrun-mpi print it: mesh, library, function, points,
// elements, degrees of freedom, opcao, fator, emod and pois, the set-up lines, call time, the
// measured lines.
void print_summary(std::FILE* out, const RunSummary& summary);

// The units of the results, for the printed K6: forces per unit displacement in E L, moments
// per radian in E L^3, the couplings in E L^2 (E the Young's modulus, L the mesh's length unit);
// without --emod, that the figures are per unit Young's modulus.
std::string units_text(bool emod_given);

// The rigid body's report (rigid_body_report) followed by units_text.
void print_rigid_body(std::FILE* out, const RigidBodyStiffness& rigid_body, bool emod_given);

// The coupled foundations' report (coupled_report) followed by units_text; for one body,
// the rigid body's report of print_rigid_body (today's K6) as well.
void print_foundations(std::FILE* out,
                       const Mesh& mesh,
                       const CoupledStiffness& foundations,
                       bool emod_given);

// Before the work: the warning for a surface solution's nodes off x3 = 0 (on stderr, after
// "<program>: warning: ") and how many nodes were dropped as unused (on stdout).
void print_mesh_notes(const char* program, const LoadedMesh& loaded, const LibraryInfo& library);

// A JSON object: library, entry_point, mesh, points, elements, degrees_of_freedom, opcao,
// fator, emod, emod_given, pois, units (of rigidez and of K6's translation, rotation and
// coupling terms, in E and L), call_time_s, output (null when rigidez is not written), and with a
// rigid body rigid_body_stiffness (rows in the order ux, uy, uz, rx, ry, rz),
// rigid_body_symmetric, rigid_body_asymmetry and about; with foundations an object
// "foundations": bodies (name, about, points), order (the labels of K's rows and columns),
// stiffness, symmetric, asymmetry, and coupling (for each pair of bodies: bodies, largest and
// the 6 x 6 terms of CoupledStiffness::coupling).
void write_json(std::ostream& out, const RunSummary& summary);

// A string as a JSON string literal, quotes included.
std::string json_string(const std::string& text);

// The source point of every boundary point under opcao 2, placed as the libraries place it:
// along the longest-side-weighted sum of the normals of the point's elements, at fator times
// their mean longest side, the multiplier cut by 0.75 while it comes within 0.001 of an earlier
// source point.
std::vector<std::array<double, 3>> source_points(const Mesh& mesh, double fator);

// Unit normal (p2 - p1) x (p3 - p1) / |...| of element 1..nelem.
std::array<double, 3> element_normal(const Mesh& mesh, int element);

// A VTK XML unstructured grid (ASCII): the points and triangles; point data "node" (the mesh's
// node numbers), "source_point_offset" (when `sources` is given: source point minus point),
// and for each rigid motion of `rigid_body` "displacement_<m>" and "force_<m>", then, when its
// tractions were computed (add_contact_tractions), "traction_<m>" for each; cell data
// "element" (1..nelem) and "normal".
// A further data array of the VTK file: `components` values per point (or per cell), point
// (cell) after point, written after the arrays above.
struct VtuField {
  std::string name;
  bool cell = false;
  int components = 1;
  std::vector<double> values;
};

// The .vtu fields of several foundations: "body" (1..F, the body of each point) and for each
// body and motion "force_<body>_<motion>", the nodal forces R T of that motion (characters of
// the body's name other than letters, digits, '-' and '_' written as '_'), and with the
// tractions (add_contact_tractions) "traction_<body>_<motion>". For one body only the
// tractions: its forces are the rigid body's fields.
std::vector<VtuField> foundation_fields(const CoupledStiffness& foundations);

void write_vtu(std::ostream& out,
               const Mesh& mesh,
               const std::vector<std::array<double, 3>>* sources,
               const RigidBodyStiffness* rigid_body,
               const std::vector<VtuField>& fields = {});

// The outputs of a run with the options that name them: the .npy file (-o, or the mesh's base
// name when -o is not given; none with --no-matrix), --json and --vtk (when given).
std::vector<NamedOutput> named_outputs(const Options& options);

// Checks the outputs of a run before the work, as bemrun and bemrun-mpi do: none is the mesh
// file (refused even with --force), no two are one file, and each may be written
// (check_outputs). Throws InputError naming the output and the reason.
void check_run_outputs(const Options& options);

// The outputs beside the .npy file, as bemrun and bemrun-mpi write them: the JSON summary at
// `json` and the .vtu file at `vtk` (each when given; under opcao 2 with the source points
// placed with the summary's fator; with several foundations the fields of foundation_fields),
// written into `outputs` to be placed with the .npy file.
void write_side_outputs(OutputSet& outputs,
                        const std::optional<std::string>& json,
                        const std::optional<std::string>& vtk,
                        const Mesh& mesh,
                        const RunSummary& summary);

// The lines that name the output files of a run (the .npy file of order `ngl`, or that rigidez
// was not written; the summary, the ParaView file), printed when all of them are in place.
void print_outputs(const Options& options, long long ngl);

}  // namespace hostlib

#endif
