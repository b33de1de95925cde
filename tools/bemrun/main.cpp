// bemrun: loads a boundary element library at run time and calls its entry point with the mesh
// of a Gmsh file or a model data file; writes rigidez as a .npy file, and on request the rigid
// body stiffness, a JSON summary and a VTK file.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bem/hmatrix/hmatrix.h"
#include "hostlib/check_report.h"
#include "hostlib/checks.h"
#include "hostlib/entry_call.h"
#include "hostlib/hmatrix_route.h"
#include "hostlib/library_loader.h"
#include "hostlib/mesh_input.h"
#include "hostlib/model_file.h"
#include "hostlib/npy.h"
#include "hostlib/options.h"
#include "hostlib/output_file.h"
#include "hostlib/progress.h"
#include "hostlib/refine_run.h"
#include "hostlib/result_files.h"
#include "hostlib/rigid_body.h"
#include "hostlib/route_choice.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using hostlib::InputError;
using hostlib::Mesh;
using hostlib::Options;

std::optional<std::string> environment_folder() {
  const char* value = std::getenv("BEM_LIBRARY_PATH");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int run(const Options& given, const char* argv0) {
  const Options options = given.route == hostlib::Route::automatic
                              ? hostlib::take_automatic_route(given, stdout)
                              : given;
  if (options.route == hostlib::Route::hmatrix) {
    return hostlib::run_hmatrix_route(options, !options.quiet && isatty(fileno(stderr)) != 0);
  }
  if (options.refine != 0) {
    const hostlib::Library library(hostlib::resolve_library(options.library, environment_folder(),
                                                            hostlib::executable_folder(argv0)));
    return hostlib::run_refine(options, library, hostlib::find_entry_point(library));
  }
  // With --foundations the mesh is the union of the named surfaces, one rigid body each.
  hostlib::FoundationsMesh input;
  if (options.foundations.empty()) {
    input.loaded = hostlib::load_mesh(options.model, options.physical);
  } else {
    input = hostlib::load_foundations(options.model, options.foundations, options.about);
  }
  const hostlib::LoadedMesh& loaded = input.loaded;
  const Mesh& mesh = loaded.mesh;
  const hostlib::Library library(hostlib::resolve_library(options.library, environment_folder(),
                                                          hostlib::executable_folder(argv0)));
  const hostlib::EntryPoint entry = hostlib::find_entry_point(library);
  // Every output is checked before the call, so that a long run does not end in a refusal.
  hostlib::check_run_outputs(options);
  hostlib::print_mesh_notes("bemrun", loaded, *entry.library);

  hostlib::CallResult result;
  {
    const hostlib::ProgressDisplay progress(!options.quiet && isatty(fileno(stderr)) != 0);
    result = hostlib::call_entry_point(library, entry, mesh, options);
  }
  // Every output goes to a temporary file first; all are put in place together at the end, so
  // a run that fails on any of them leaves the earlier files as they were.
  hostlib::OutputSet outputs(options.force);
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  // Without the matrix (--no-matrix, -o /dev/null) rigidez stays in memory for K6 and the
  // checks: a fine mesh's file is hundreds of MB that a stiffness study does not need.
  if (!options.no_matrix) {
    outputs.write(options.output_path(), [&](std::ostream& out) {
      hostlib::write_npy_data(out, result.rigidez.data(), ngl, ngl);
    });
  }
  hostlib::RunSummary summary = hostlib::summary_of(
      options, mesh, *entry.library, library.path().string(), result.fator, result.seconds);
  hostlib::print_summary(stdout, summary);

  std::optional<hostlib::RigidBodyStiffness> rigid;
  std::optional<hostlib::CoupledStiffness> coupled;
  if (!input.bodies.empty()) {
    coupled = hostlib::coupled_stiffness(result.rigidez.data(), mesh, input.bodies);
    hostlib::print_foundations(stdout, mesh, *coupled, options.emod_given);
    // The .vtu's contact tractions, by the built-in core's mtrans for the library's problem.
    if (options.vtk) hostlib::add_contact_tractions(*coupled, mesh, options, *entry.library);
    // One body is today's rigid body: its K6 and fields in the outputs as well.
    if (coupled->bodies.size() == 1) rigid = hostlib::single_body(mesh, *coupled);
  } else if (options.about) {
    rigid = hostlib::rigid_body_stiffness(result.rigidez, mesh, *options.about);
    hostlib::print_rigid_body(stdout, *rigid, options.emod_given);
    if (options.vtk) hostlib::add_contact_tractions(*rigid, mesh, options, *entry.library);
  }
  if (options.check) {
    hostlib::print_checks(stdout, mesh, options.opcao, options.emod, options.pois, *entry.library,
                          hostlib::check_products(result.rigidez, mesh));
  }
  summary.rigid_body = rigid ? &*rigid : nullptr;
  summary.foundations = coupled ? &*coupled : nullptr;
  hostlib::write_side_outputs(outputs, options.json, options.vtk, mesh, summary);
  outputs.place_all();
  hostlib::print_outputs(options, static_cast<long long>(ngl));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each summary line appears as soon as it is known, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  try {
    options = hostlib::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const hostlib::UsageError& error) {
    std::fprintf(stderr, "bemrun: %s\n(bemrun --help shows the usage)\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(hostlib::usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("bemrun %s\n", VELDRA_VERSION);
    return 0;
  }
  try {
    return run(options, argc > 0 ? argv[0] : nullptr);
  } catch (const bem::hmatrix::StorageError& error) {
    std::fprintf(stderr, "bemrun: %s: %s\n", options.model.c_str(), error.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "bemrun: not enough memory for the matrices of %s\n",
                 options.model.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bemrun: %s\n", error.what());
  }
  return 1;
}
