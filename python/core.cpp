// veldra._core: the boundary element core, the mesh readers, the rigid-body condensation and
// the VTK writer for Python. The arguments arrive checked and in the libraries' layout from
// veldra/__init__.py; this module only calls the shared code and turns its failures into
// Python exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "bem/driver.h"
#include "bem/numerics/errors.h"
#include "bem/parallel.h"
#include "bem/progress.h"
#include "hostlib/convergence.h"
#include "hostlib/geo_mesh.h"
#include "hostlib/hmatrix_route.h"
#include "hostlib/library_registry.h"
#include "hostlib/mesh_arguments.h"
#include "hostlib/mesh_input.h"
#include "hostlib/model_file.h"
#include "hostlib/output_file.h"
#include "hostlib/refine_run.h"
#include "hostlib/result_files.h"
#include "hostlib/rigid_body.h"
#include "hostlib/route_choice.h"

namespace py = pybind11;

namespace {

using bem::numerics::Severity;

// A fatal condition of the core, raised where the libraries would print it and end the host.
class Condition : public std::runtime_error {
 public:
  Condition(Severity s, int c, const char* r, const std::string& t)
      : std::runtime_error(bem::numerics::condition_message(s, c, r, t)),
        severity(s),
        code(c),
        routine(r),
        text(t) {}
  Severity severity;
  int code;
  std::string routine;
  std::string text;
};

[[noreturn]] void throw_condition(Severity severity,
                                  int code,
                                  const char* routine,
                                  const std::string& text) {
  throw Condition(severity, code, routine, text);
}

// The Python classes, created at import.
PyObject* error_class = nullptr;     // veldra.Error
PyObject* input_class = nullptr;     // veldra.InputError (Error, ValueError)
PyObject* storage_class = nullptr;   // veldra.StorageError (Error, MemoryError)
PyObject* singular_class = nullptr;  // veldra.SingularMatrixError (Error)
PyObject* output_class = nullptr;    // veldra.OutputError (Error, OSError)

PyObject* class_of(const Condition& c) {
  if (c.code == bem::kCodeInput) return input_class;
  if (c.code == bem::kCodeStorage && c.severity == Severity::terminal) return storage_class;
  if (c.code == bem::kCodeSingular && c.severity == Severity::fatal) return singular_class;
  return error_class;
}

// The libraries number points and elements from 1, the package's own messages speak of 0-based
// rows: a library message that names a point, an element or a node says how it counts.
// True when message has one of the words (singular or plural), starting a word, followed by a
// space and a number, possibly in parentheses: "point 7", "elements (3".
bool names_a_number(const std::string& message) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto letter = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  for (const char* word : {"point", "element", "node"}) {
    const std::size_t length = std::strlen(word);
    for (std::size_t at = message.find(word); at != std::string::npos;
         at = message.find(word, at + 1)) {
      if (at > 0 && letter(message[at - 1])) continue;
      std::size_t next = at + length;
      if (next < message.size() && message[next] == 's') ++next;
      if (next >= message.size() || message[next] != ' ') continue;
      ++next;
      if (next < message.size() && message[next] == '(') ++next;
      if (next < message.size() && digit(message[next])) return true;
    }
  }
  return false;
}

std::string with_numbering(const std::string& message) {
  if (!names_a_number(message)) return message;
  return message +
         " [the libraries count from 1: point i is row i - 1 of points (internal points follow "
         "them), element j row j - 1 of triangles]";
}

// Sets the Python exception for a condition, with its parts as attributes.
void raise_condition(const Condition& c) {
  PyObject* cls = class_of(c);
  py::object error = py::reinterpret_borrow<py::object>(cls)(with_numbering(c.what()));
  error.attr("code") = c.code;
  error.attr("routine") = c.routine;
  error.attr("text") = c.text;
  error.attr("severity") = c.severity == Severity::warning ? "WARNING"
                           : c.severity == Severity::fatal ? "FATAL"
                                                           : "TERMINAL";
  PyErr_SetObject(cls, error.ptr());
}

// One call of the core at a time: the thread count, the progress hook and the worker team
// are the process's. Timed, so that a thread waiting for it can still take Ctrl-C.
std::timed_mutex call_mutex;

// Set on a thread while it runs a progress= callable: a call of rigidez from there would wait
// for the lock its own call holds.
thread_local bool in_progress_callback = false;

// rigidez called from the progress callback of a running call.
class Reentered : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the Python signal handlers when the current thread is the interpreter's main thread
// (the only one they run on); throws what a handler raised (KeyboardInterrupt for Ctrl-C).
// Needs the interpreter lock.
void check_signals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

bool on_main_thread() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

// Takes call_mutex, giving the main thread's signal handlers a chance every 50 ms meanwhile.
// Called with the interpreter lock released.
std::unique_lock<std::timed_mutex> lock_call(bool main_thread) {
  std::unique_lock<std::timed_mutex> lock(call_mutex, std::defer_lock);
  while (!lock.try_lock_for(std::chrono::milliseconds(50))) {
    if (main_thread) {
      const py::gil_scoped_acquire gil;
      check_signals();
    }
  }
  return lock;
}

// Receives the core's progress records during a call, all on the calling thread: each phase's
// (its work done, the inversions and products by block columns and row panels) and after each
// the whole call's ("call"). Passes them to the caller's progress= callable, if any, and when
// the caller is the main thread runs the signal handlers, so that Ctrl-C ends the call at the
// next record, within the phase under way.
struct ProgressHook {
  py::object callback;              // None: no callable
  std::thread::id caller;           // the thread that made the call
  bool check_signals = false;       // the caller is the interpreter's main thread
  std::atomic<bool> failed{false};  // the call is being abandoned
  std::exception_ptr error;         // why (set once, before `failed`), which the caller
                                    // must see whichever thread reports the abandonment first
};

struct Abandoned {};

void progress_record(void* context, const char* phase, std::int64_t done, std::int64_t total) {
  auto* hook = static_cast<ProgressHook*>(context);
  if (hook->failed) throw Abandoned{};
  const bool signals = hook->check_signals && std::this_thread::get_id() == hook->caller;
  if (!signals && hook->callback.is_none()) return;
  const py::gil_scoped_acquire gil;
  try {
    if (signals) check_signals();
    if (!hook->callback.is_none()) {
      in_progress_callback = true;
      struct Leave {
        ~Leave() { in_progress_callback = false; }
      } leave;
      hook->callback(phase, done, total);
    }
  } catch (...) {
    hook->error = std::current_exception();
    hook->failed = true;
    throw;  // a py::error_already_set reaches the caller through the core's unwinding
  }
}

// Runs `work` as one call of the core: one call at a time, the thread count, the progress
// records passed to `progress` (and Ctrl-C taken at each) on the calling thread, the
// interpreter lock released meanwhile.
template <class Work>
void call_core(const char* name, const py::object& progress, int threads, Work&& work) {
  if (in_progress_callback) {
    throw Reentered(
        std::string(name) +
        " was called from the progress callback of a call that is still running; "
        "calls of the core run one at a time, so this one would wait forever for the first. "
        "Make the second call after the first has returned");
  }
  ProgressHook hook;
  hook.callback = progress;
  hook.caller = std::this_thread::get_id();
  hook.check_signals = on_main_thread();
  {
    const py::gil_scoped_release nogil;
    const std::unique_lock<std::timed_mutex> lock = lock_call(hook.check_signals);
    std::optional<bem::ScopedThreadCount> count;
    if (threads > 0) count.emplace(threads);
    bem::progress::set_callback(progress_record, &hook);
    struct Unhook {
      ~Unhook() { bem::progress::set_callback(nullptr, nullptr); }
    } unhook;
    try {
      work();
    } catch (...) {
      if (!hook.error) throw;
    }
  }
  if (hook.error) std::rethrow_exception(hook.error);
}

template <class Traits>
void run(const bem::EntryArguments& args) {
  bem::run_entry<Traits>(args);
}

// rigidez into `out` (ngl x ngl, Fortran order), returns the fator in effect.
double rigidez(const std::string& solution,
               const py::array_t<double, py::array::f_style>& coord,
               const py::array_t<int, py::array::f_style>& inc,
               int ncont,
               int npint,
               double emod,
               double pois,
               int opcao,
               double fator,
               int threads,
               const py::object& progress,
               py::array& out) {
  const py::ssize_t npt = static_cast<py::ssize_t>(ncont) + npint;
  if (coord.ndim() != 2 || coord.shape(0) != npt || coord.shape(1) != 3 || inc.ndim() != 2 ||
      inc.shape(1) != 3 || out.ndim() != 2 || out.shape(0) != 3 * npt || out.shape(1) != 3 * npt ||
      !out.writeable() || !out.dtype().is(py::dtype::of<double>()) ||
      (out.flags() & py::array::f_style) == 0) {
    throw std::invalid_argument("veldra._core.rigidez: arrays of the wrong shape");
  }
  const hostlib::LibraryInfo* library = hostlib::library_of_solution(solution);
  if (library == nullptr) throw std::invalid_argument("unknown solution '" + solution + "'");
  void (*entry)(const bem::EntryArguments&) = nullptr;
  hostlib::visit_traits(*library,
                        [&]<class Traits>(std::type_identity<Traits>) { entry = run<Traits>; });

  const hostlib::MeshArguments arguments(ncont, npint, static_cast<int>(inc.shape(0)), coord.data(),
                                         inc.data(), opcao, fator, emod, pois,
                                         static_cast<double*>(out.mutable_data()));
  call_core("veldra.rigidez", progress, threads, [&] { entry(arguments.get()); });
  return arguments.fator();
}

hostlib::Mesh mesh_of(const py::array_t<double, py::array::f_style>& coord,
                      const py::array_t<int, py::array::f_style>& inc) {
  hostlib::Mesh mesh;
  const auto npt = static_cast<std::size_t>(coord.shape(0));
  const auto nelem = static_cast<std::size_t>(inc.shape(0));
  mesh.node_number.resize(npt);
  for (std::size_t i = 0; i < npt; ++i) mesh.node_number[i] = static_cast<int>(i + 1);
  mesh.node_line.assign(npt, 0);
  mesh.coord.assign(coord.data(), coord.data() + 3 * npt);
  mesh.inc.assign(inc.data(), inc.data() + 3 * nelem);
  mesh.element_line.assign(nelem, 0);
  return mesh;
}

py::dict read_mesh(const std::string& path, const std::optional<std::string>& physical) {
  hostlib::LoadedMesh loaded = hostlib::load_mesh(path, physical, "physical=");
  const hostlib::Mesh& mesh = loaded.mesh;
  const std::vector<std::string>& names = loaded.physical_surfaces;
  const auto npt = static_cast<py::ssize_t>(mesh.npt());
  const auto nelem = static_cast<py::ssize_t>(mesh.nelem());
  py::array_t<double> points({npt, py::ssize_t{3}});
  py::array_t<std::int64_t> triangles({nelem, py::ssize_t{3}});
  auto p = points.mutable_unchecked<2>();
  auto t = triangles.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < npt; ++i) {
    for (int k = 0; k < 3; ++k) p(i, k) = mesh.coord[static_cast<std::size_t>(k * npt + i)];
  }
  for (py::ssize_t e = 0; e < nelem; ++e) {
    for (int k = 0; k < 3; ++k) t(e, k) = mesh.inc[static_cast<std::size_t>(k * nelem + e)] - 1;
  }
  py::dict result;
  result["points"] = points;
  result["triangles"] = triangles;
  result["physical_names"] = names;
  result["node_numbers"] = mesh.node_number;
  return result;
}

py::tuple rigid_body(const py::array_t<double, py::array::f_style>& rigidez,
                     const py::array_t<double, py::array::f_style>& coord,
                     const std::array<double, 3>& about) {
  const py::array_t<int, py::array::f_style> no_elements(std::vector<py::ssize_t>{0, 3});
  const hostlib::Mesh mesh = mesh_of(coord, no_elements);
  hostlib::RigidBodyStiffness s;
  {
    const py::gil_scoped_release nogil;
    s = hostlib::rigid_body_stiffness(rigidez.data(), mesh, about);
  }
  py::array_t<double> k({6, 6});
  auto kk = k.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < 6; ++i) {
    for (py::ssize_t j = 0; j < 6; ++j) {
      kk(i, j) = s.k[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  return py::make_tuple(k, s.asymmetry);
}

// The H-matrix route did not reach its tolerance; raised as veldra.Error.
class RouteFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The H-matrix route's figures as veldra returns them.
py::dict route_figures(const hostlib::HMatrixRouteRun& run);

// Runs `work`, a call of the H-matrix route, as call_core does; its faults as veldra's
// exceptions: storage as StorageError, invalid arguments and input faults as InputError, no
// convergence as Error.
template <class Work>
void call_route(const char* name, const py::object& progress, int threads, Work&& work) {
  call_core(name, progress, threads, [&] {
    try {
      work();
    } catch (const Condition&) {
      throw;
    } catch (const hostlib::InputError&) {
      throw;
    } catch (const bem::hmatrix::StorageError& e) {
      throw Condition(Severity::terminal, bem::kCodeStorage, "veldra", e.what());
    } catch (const std::invalid_argument& e) {
      throw hostlib::InputError(e.what());
    } catch (const Abandoned&) {
      throw;
    } catch (const std::runtime_error& e) {
      throw RouteFailure(e.what());
    }
  });
}

// K6 about `about` by the H-matrix route, without rigidez: (K6, asymmetry, figures).
py::tuple rigid_body_hmatrix(const std::string& solution,
                             const py::array_t<double, py::array::f_style>& coord,
                             const py::array_t<int, py::array::f_style>& inc,
                             double emod,
                             double pois,
                             int opcao,
                             const std::array<double, 3>& about,
                             double tolerance,
                             int threads,
                             const py::object& progress) {
  if (coord.ndim() != 2 || coord.shape(1) != 3 || inc.ndim() != 2 || inc.shape(1) != 3) {
    throw std::invalid_argument("veldra._core.rigid_body_hmatrix: arrays of the wrong shape");
  }
  const hostlib::LibraryInfo* library = hostlib::library_of_solution(solution);
  if (library == nullptr) throw std::invalid_argument("unknown solution '" + solution + "'");
  const hostlib::Mesh mesh = mesh_of(coord, inc);
  hostlib::Options options;
  options.quiet = true;  // nothing on stderr: the estimate is among the figures returned
  options.opcao = opcao;
  options.emod = emod;
  options.pois = pois;
  options.about = about;
  options.tolerance = tolerance;
  hostlib::HMatrixRouteRun run;
  call_route("veldra.rigid_body_stiffness_hmatrix", progress, threads,
             [&] { run = hostlib::hmatrix_rigid_body(mesh, options, *library); });
  py::array_t<double> k({6, 6});
  auto kk = k.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < 6; ++i) {
    for (py::ssize_t j = 0; j < 6; ++j) {
      kk(i, j) = run.rigid_body.k[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  return py::make_tuple(k, run.rigid_body.asymmetry, route_figures(run));
}

// Columns of ngl values (point i, direction k at 3 i + k) as an (n, 3, columns) array.
py::array_t<double> point_columns(const std::vector<std::vector<double>>& columns, int npt) {
  const auto n = static_cast<py::ssize_t>(npt);
  const auto m = static_cast<py::ssize_t>(columns.size());
  py::array_t<double> a({n, py::ssize_t{3}, m});
  auto v = a.mutable_unchecked<3>();
  for (py::ssize_t j = 0; j < m; ++j) {
    const std::vector<double>& c = columns[static_cast<std::size_t>(j)];
    for (py::ssize_t i = 0; i < n; ++i) {
      for (py::ssize_t k = 0; k < 3; ++k) v(i, k, j) = c[static_cast<std::size_t>(3 * i + k)];
    }
  }
  return a;
}

// K of several rigid bodies, one per physical surface of the Gmsh file `path` (through
// hostlib's load_foundations), by the dense route (rigidez formed in memory), the H-matrix
// route, or the one bemrun's rule of --route auto takes (route_choice.h, for a run that writes
// no rigidez), with the nodal forces and contact tractions of every motion (bemrun's .vtu
// fields, by the same functions): a dict of K, asymmetry, bodies, labels, figures, points,
// triangles, forces and tractions.
py::dict coupled_stiffness(const std::string& solution,
                           const std::string& path,
                           const std::vector<std::string>& names,
                           const std::optional<std::array<double, 3>>& about,
                           const std::string& route,
                           double emod,
                           double pois,
                           int opcao,
                           const std::optional<double>& fator,
                           double tolerance,
                           int threads,
                           const py::object& progress) {
  const hostlib::LibraryInfo* library = hostlib::library_of_solution(solution);
  if (library == nullptr) throw std::invalid_argument("unknown solution '" + solution + "'");
  if (route != "auto" && route != "dense" && route != "hmatrix") {
    throw std::invalid_argument("unknown route '" + route + "'");
  }
  const hostlib::FoundationsMesh input =
      hostlib::load_foundations(path, names, about, "foundations=");
  const hostlib::Mesh& mesh = input.loaded.mesh;
  hostlib::Options options;
  options.quiet = true;  // nothing on stderr: the estimate is among the figures returned
  options.library = library->name;
  options.foundations = names;
  options.no_matrix = true;  // rigidez, when formed, stays in memory
  options.opcao = opcao;
  options.emod = emod;
  options.pois = pois;
  options.fator = fator;
  options.about = about;
  bool hmatrix = route == "hmatrix";
  py::dict figures;
  if (route == "auto") {
    // bemrun's rule, before any work: a run neither route can make is refused here.
    const hostlib::RouteChoice choice = hostlib::choose_route(hostlib::route_facts(options, mesh));
    if (!choice.possible) {
      throw Condition(Severity::terminal, bem::kCodeStorage, "veldra", path + ": " + choice.reason);
    }
    hmatrix = choice.route == hostlib::Route::hmatrix;
    figures["auto_route"] = choice.reason;
  }
  hostlib::CoupledStiffness s;
  if (hmatrix) {
    options.tolerance = tolerance;
    hostlib::HMatrixRouteRun run;
    call_route("veldra.coupled_stiffness", progress, threads, [&] {
      run = hostlib::hmatrix_foundations(mesh, input.bodies, options, *library);
      hostlib::add_contact_tractions(run.foundations, mesh, options, *library);
    });
    s = std::move(run.foundations);
    for (const auto& item : route_figures(run)) figures[item.first] = item.second;
  } else {
    void (*entry)(const bem::EntryArguments&) = nullptr;
    hostlib::visit_traits(*library,
                          [&]<class Traits>(std::type_identity<Traits>) { entry = run<Traits>; });
    const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
    std::vector<double> rigidez(ngl * ngl);
    const hostlib::MeshArguments arguments(mesh, options, *library, rigidez.data());
    call_route("veldra.coupled_stiffness", progress, threads, [&] {
      entry(arguments.get());
      s = hostlib::coupled_stiffness(rigidez.data(), mesh, input.bodies);
      hostlib::add_contact_tractions(s, mesh, options, *library);
    });
  }
  figures["route"] = hmatrix ? "hmatrix" : "dense";
  const auto m = static_cast<py::ssize_t>(s.size());
  py::array_t<double> k({m, m});
  auto kk = k.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < m; ++i) {
    for (py::ssize_t j = 0; j < m; ++j) kk(i, j) = s.at(static_cast<int>(i), static_cast<int>(j));
  }
  py::list bodies;
  for (const hostlib::Foundation& body : s.bodies) {
    py::dict b;
    b["name"] = body.name;
    b["about"] = py::make_tuple(body.about[0], body.about[1], body.about[2]);
    b["points"] = body.points;
    bodies.append(b);
  }
  const auto npt = static_cast<py::ssize_t>(mesh.npt());
  const auto nelem = static_cast<py::ssize_t>(mesh.nelem());
  py::array_t<double> points({npt, py::ssize_t{3}});
  py::array_t<std::int64_t> triangles({nelem, py::ssize_t{3}});
  auto pp = points.mutable_unchecked<2>();
  auto tt = triangles.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < npt; ++i) {
    for (int c = 1; c <= 3; ++c) pp(i, c - 1) = mesh.x(static_cast<int>(i + 1), c);
  }
  for (py::ssize_t e = 0; e < nelem; ++e) {
    for (int c = 1; c <= 3; ++c) tt(e, c - 1) = mesh.node(static_cast<int>(e + 1), c) - 1;
  }
  py::dict result;
  result["K"] = k;
  result["asymmetry"] = s.asymmetry;
  result["bodies"] = bodies;
  result["labels"] = hostlib::motion_labels(s.bodies);
  result["figures"] = figures;
  result["points"] = points;
  result["triangles"] = triangles;
  result["forces"] = point_columns(s.forces, mesh.npt());
  result["tractions"] = point_columns(s.tractions, mesh.npt());
  return result;
}

// The H-matrix route's figures as veldra returns them.
py::dict route_figures(const hostlib::HMatrixRouteRun& run) {
  const bem::hmatrix::RouteResult& r = run.route;
  py::dict figures;
  figures["tolerance"] = run.eps;
  figures["iterations"] = r.iterations;
  figures["mean_rank"] = r.mean_rank;
  figures["largest_rank"] = r.largest_rank;
  figures["compression"] = r.compression;
  figures["storage_bytes"] = r.storage_bytes;
  figures["estimated_bytes"] = r.estimated_bytes;
  py::dict seconds;
  seconds["clustering"] = r.times.clustering;
  seconds["compression"] = r.times.compression;
  seconds["preconditioner"] = r.times.preconditioner;
  seconds["iterations"] = r.times.iterations;
  figures["seconds"] = seconds;
  return figures;
}

// A file veldra.write_vtu could not write; raised as veldra.OutputError.
class OutputFailure : public std::runtime_error {
 public:
  OutputFailure(const std::string& p, const std::string& r)
      : std::runtime_error(p + ": " + r), path(p), reason(r) {}
  std::string path;
  std::string reason;
};

// The output functions' refusals are worded for bemrun's command line; here the option is
// force=True and the writer is veldra.
OutputFailure output_failure(const std::string& path, const hostlib::InputError& e) {
  std::string reason = e.what();
  if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
  const auto replace = [&reason](std::string_view from, std::string_view to) {
    for (std::size_t at = reason.find(from); at != std::string::npos;
         at = reason.find(from, at + to.size())) {
      reason.replace(at, from.size(), to);
    }
  };
  replace("--force", "force=True");
  replace("bemrun writes", "veldra writes");
  return OutputFailure(path, reason);
}

// The VTK file of the mesh and fields at `path`, by the rules of bemrun's outputs: an existing
// file only with `force`, never a device, FIFO or folder; the bytes go to a temporary file
// beside the target that is renamed into place when complete, so a failure leaves whatever
// was there.
void write_vtu(const std::string& path,
               const py::array_t<double, py::array::f_style>& coord,
               const py::array_t<int, py::array::f_style>& inc,
               const std::vector<std::tuple<std::string, bool, int, std::vector<double>>>& fields,
               bool force) {
  try {
    const hostlib::Mesh mesh = mesh_of(coord, inc);
    std::vector<hostlib::VtuField> extra;
    for (const auto& [name, cell, components, values] : fields) {
      extra.push_back({name, cell, components, values});
    }
    hostlib::write_output(path, force, [&](std::ostream& out) {
      hostlib::write_vtu(out, mesh, nullptr, nullptr, extra);
    });
  } catch (const hostlib::InputError& e) {
    throw output_failure(path, e);
  }
}

// OutputError's text: "<file>: <reason>", as the other errors of the package read.
py::object output_error_str(py::handle self) {
  const py::object filename = self.attr("filename");
  const py::object reason = self.attr("strerror");
  if (filename.is_none() || reason.is_none()) {
    return py::handle(PyExc_OSError).attr("__str__")(self);
  }
  return py::str("{}: {}").format(filename, reason);
}

void raise_output_error(const OutputFailure& f) {
  const py::object error =
      py::reinterpret_borrow<py::object>(output_class)(py::none(), f.reason, f.path);
  PyErr_SetObject(output_class, error.ptr());
}

// The registry's libraries: (solution, library, entry point, default fator under opcao 2).
std::vector<std::tuple<std::string, std::string, std::string, double>> libraries() {
  std::vector<std::tuple<std::string, std::string, std::string, double>> rows;
  for (const hostlib::LibraryInfo& library : hostlib::kLibraries) {
    rows.emplace_back(library.solution, library.name, library.entry, library.default_fator);
  }
  return rows;
}

// Goes through the core's fatal path exactly as a failing check does (used by the tests to
// reach the conditions no small input provokes).
void raise_fatal(int severity, int code, const std::string& routine, const std::string& text) {
  bem::numerics::stop(static_cast<Severity>(severity), code, routine.c_str(), text);
}

// bemrun --refine's sizes of `levels` levels: the finest `finest` (the .geo's size variable),
// or size factors from 1 when None, each coarser level `ratio` times the next.
std::vector<double> refine_sizes(int levels, double ratio, std::optional<double> finest) {
  hostlib::Options options;
  options.refine = levels;
  options.ratio = ratio;
  if (finest) {
    options.size_variable = "size";
    options.size_value = *finest;
  }
  return hostlib::refine_sizes(options);
}

// Meshes the .geo with Gmsh as bemrun --refine does; InputError names the geometry and Gmsh's
// error lines.
void mesh_geo(const std::string& gmsh,
              const std::string& geo,
              const std::optional<std::string>& variable,
              double value,
              const std::string& msh,
              const std::string& log,
              double timeout_seconds) {
  const py::gil_scoped_release nogil;
  hostlib::mesh_geo(gmsh, geo, hostlib::GeoSize{variable, value}, msh, log,
                    std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000.0)));
}

// bemrun --refine's extrapolation of K6 (the symmetric part of each level, coarse to fine): one
// dict per term with name, row, column, values, value, error, observed_order (None when not
// observed), monotone and warning.
py::list extrapolate_stiffness(const std::vector<double>& h,
                               const std::vector<py::array_t<double>>& k6) {
  std::vector<hostlib::Matrix6> k;
  for (const py::array_t<double>& a : k6) {
    if (a.ndim() != 2 || a.shape(0) != 6 || a.shape(1) != 6) {
      throw std::invalid_argument("every K6 must be a 6 x 6 array");
    }
    const auto v = a.unchecked<2>();
    hostlib::Matrix6 m{};
    for (py::ssize_t i = 0; i < 6; ++i) {
      for (py::ssize_t j = 0; j < 6; ++j) {
        m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v(i, j);
      }
    }
    k.push_back(m);
  }
  py::list terms;
  for (const hostlib::TermExtrapolation& t : hostlib::extrapolate_stiffness(h, k)) {
    py::dict d;
    d["name"] = t.name.substr(0, t.name.find(' '));
    d["row"] = t.row;
    d["column"] = t.column;
    d["values"] = t.values;
    d["value"] = t.result.value;
    d["error"] = t.result.error;
    d["observed_order"] = t.result.observed_order ? py::object(py::float_(*t.result.observed_order))
                                                  : py::object(py::none());
    d["monotone"] = t.result.monotone;
    d["warning"] = t.result.warning;
    terms.append(d);
  }
  return terms;
}

PyObject* new_class(
    py::module_& m, const char* name, PyObject* bases, const char* doc, PyObject* dict = nullptr) {
  const std::string full = std::string("veldra.") + name;
  PyObject* cls = PyErr_NewExceptionWithDoc(full.c_str(), doc, bases, dict);
  if (cls == nullptr) throw py::error_already_set();
  m.add_object(name, py::handle(cls));
  return cls;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of the veldra package; use the functions of veldra itself.";
  bem::numerics::set_fatal_handler(throw_condition);

  error_class =
      new_class(m, "Error", nullptr, "A condition that ends a call of the boundary element core.");
  const py::tuple input_bases =
      py::make_tuple(py::handle(error_class), py::handle(PyExc_ValueError));
  input_class = new_class(m, "InputError", input_bases.ptr(),
                          "Bad input: the message names the element, point or value.");
  const py::tuple storage_bases =
      py::make_tuple(py::handle(error_class), py::handle(PyExc_MemoryError));
  storage_class = new_class(m, "StorageError", storage_bases.ptr(),
                            "The working storage of the call cannot be allocated.");
  singular_class =
      new_class(m, "SingularMatrixError", error_class, "A matrix of the method is singular.");
  const py::tuple output_bases = py::make_tuple(py::handle(error_class), py::handle(PyExc_OSError));
  py::dict output_dict;
  const py::cpp_function str_function(output_error_str);
  output_dict["__str__"] =
      py::reinterpret_steal<py::object>(PyInstanceMethod_New(str_function.ptr()));
  output_class = new_class(m, "OutputError", output_bases.ptr(),
                           "A file cannot be written: filename names it, strerror says why.",
                           output_dict.ptr());

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Condition& c) {
      raise_condition(c);
    } catch (const hostlib::InputError& e) {
      PyErr_SetString(input_class, e.what());
    } catch (const std::bad_alloc&) {
      raise_condition(Condition(Severity::terminal, bem::kCodeStorage, "veldra",
                                "The required storage cannot be allocated or a system resource "
                                "failed."));
    } catch (const OutputFailure& f) {
      raise_output_error(f);
    } catch (const Reentered& e) {
      PyErr_SetString(error_class, e.what());
    } catch (const RouteFailure& e) {
      PyErr_SetString(error_class, e.what());
    } catch (const Abandoned&) {
      PyErr_SetString(error_class, "the call was abandoned");
    }
  });

  m.attr("__version__") = VELDRA_VERSION;
  m.def("libraries", &libraries);
  m.def("rigidez", &rigidez);
  m.def("read_mesh", &read_mesh);
  m.def("rigid_body_stiffness", &rigid_body);
  m.def("rigid_body_hmatrix", &rigid_body_hmatrix);
  m.def("coupled_stiffness", &coupled_stiffness);
  m.def("write_vtu", &write_vtu);
  m.def("_raise_fatal", &raise_fatal);
  m.def("refine_sizes", &refine_sizes);
  m.def("mesh_geo", &mesh_geo);
  m.def("extrapolate_stiffness", &extrapolate_stiffness);
  m.attr("EXPECTED_ORDER") = hostlib::kExpectedOrder;
  m.attr("DEFAULT_TOLERANCE") = bem::hmatrix::kDefaultRouteTolerance;
}
