#include "hostlib/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <tuple>

#include <CLI/CLI.hpp>

#include "bem/hmatrix/route_options.h"

namespace hostlib {
namespace {

double parse_number(const std::string& option, const std::string& text) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || end != last || !std::isfinite(value)) {
    throw UsageError(option + " needs a number; got '" + text + "'");
  }
  return value;
}

std::array<double, 3> parse_point(const std::string& option, const std::string& text) {
  std::array<double, 3> point{};
  std::size_t at = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t comma = k < 2 ? text.find(',', at) : text.size();
    if (comma == std::string::npos) {
      throw UsageError(option + " needs three numbers X,Y,Z; got '" + text + "'");
    }
    point[k] = parse_number(option, text.substr(at, comma - at));
    at = comma + 1;
  }
  return point;
}

Route parse_route(const std::string& text) {
  if (text == "dense") return Route::dense;
  if (text == "hmatrix") return Route::hmatrix;
  if (text == "auto") return Route::automatic;
  throw UsageError("--route is dense, hmatrix or auto; got '" + text + "'");
}

std::string tolerance_text() {
  char text[32];
  std::snprintf(text, sizeof text, "%g", bem::hmatrix::kDefaultRouteTolerance);
  return text;
}

int parse_levels(const std::string& text) {
  int levels = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), levels);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || levels < 2 ||
      levels > 8) {
    throw UsageError("--refine needs a whole number of levels from 2 to 8; got '" + text + "'");
  }
  return levels;
}

int parse_opcao(const std::string& text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  if (text == "3") return 3;
  throw UsageError(
      "--opcao is 1 (source points on the boundary), 2 (moved outside) or 3 (on the boundary, "
      "singular elements integrated around the node); got '" +
      text + "'");
}

// --refine runs several meshes and writes no rigidez: only the outputs of one K6 apply.
void check_refine(const Options& options) {
  if (options.output || options.vtk || options.check) {
    throw UsageError(
        "--refine writes no rigidez and runs several meshes: -o, --vtk and --check "
        "do not apply (--json writes the extrapolation)");
  }
  if (!options.about) {
    throw UsageError("--refine needs --rigid-body X,Y,Z, the point the rotations are about");
  }
}

// --route hmatrix computes K6 by the built-in core without rigidez: only K6's outputs apply.
void check_hmatrix_route(const Options& options) {
  if (!options.about && options.foundations.empty()) {
    throw UsageError(
        "--route hmatrix needs --rigid-body X,Y,Z or --foundations NAME,...: it computes the "
        "rigid bodies' stiffness without forming rigidez");
  }
  const bool output = options.output && *options.output != "/dev/null";
  if (output || options.check || options.refine != 0) {
    throw UsageError(std::string("--route hmatrix forms no rigidez: ") +
                     (output          ? "-o"
                      : options.check ? "--check"
                                      : "--refine") +
                     " does not apply (--json and --vtk do)");
  }
  if (options.opcao == 2) {
    throw UsageError("--route hmatrix takes --opcao 1 or 3, not 2 (use the dense route)");
  }
  if (library_named(options.library) == nullptr) {
    throw UsageError("--route hmatrix runs the core built into bemrun: LIBRARY is " +
                     library_names() + ", not a library's path; got '" + options.library + "'");
  }
}

// Splits --foundations' comma list; an empty or repeated name is refused.
std::vector<std::string> parse_foundations(const std::string& text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string name =
        text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (name.empty()) {
      throw UsageError("--foundations needs physical surface names separated by commas; got '" +
                       text + "'");
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      throw UsageError("--foundations names '" + name + "' twice: each body is one surface");
    }
    names.push_back(name);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return names;
}

void check_foundations(const Options& options) {
  if (options.physical) {
    throw UsageError(
        "--foundations and --physical both select the surfaces: the mesh is the union of the "
        "--foundations surfaces");
  }
  if (options.refine != 0)
    throw UsageError("--refine takes one body (--rigid-body), not --foundations");
  if (options.about && options.foundations.size() > 1) {
    throw UsageError("--rigid-body X,Y,Z sets the point of one body; with " +
                     std::to_string(options.foundations.size()) +
                     " --foundations each body turns about its own area centroid");
  }
}

void check_values(const Options& options, const Host& host) {
  if (!host.library_paths && library_named(options.library) == nullptr) {
    throw UsageError("LIBRARY is " + library_names() + " (their code is built into " +
                     host.program + "); got '" + options.library + "'");
  }
  if (options.opcao == 2 && options.fator && !(*options.fator > 0.0)) {
    throw UsageError(
        "--fator must be above 0 under --opcao 2 (it scales the distance of the "
        "source points from the boundary)");
  }
  const std::filesystem::path npy = options.no_matrix ? "" : options.output_path();
  if ((options.json && npy == *options.json) || (options.vtk && npy == *options.vtk) ||
      (options.json && options.vtk && *options.json == *options.vtk)) {
    throw UsageError("the .npy, --json and --vtk outputs must be different files");
  }
  if (!options.foundations.empty()) check_foundations(options);
  if (options.route == Route::hmatrix) check_hmatrix_route(options);
  if (options.refine != 0) check_refine(options);
  if (options.no_matrix && !options.about && options.foundations.empty() && !options.check &&
      !options.json && !options.vtk) {
    throw UsageError(
        "--no-matrix (or -o /dev/null) writes no rigidez: ask for what the run gives instead, "
        "--rigid-body X,Y,Z, --check, --json FILE or --vtk FILE.vtu");
  }
  if (!(options.emod > 0.0)) throw UsageError("--emod (Young's modulus) must be above 0");
  if (!(options.pois > -1.0 && options.pois <= 0.5)) {
    throw UsageError("--pois (Poisson's ratio) must lie in (-1, 0.5]");
  }
}

// The raw texts of the valued options, converted after parsing so that every fault gets a
// message naming the option and the value.
struct RawOptions {
  std::string output, opcao, fator, emod, pois, json, vtk, physical, rigid_body;
  std::string refine, ratio, size_variable;
  std::string route, tolerance, foundations;
  std::vector<std::string> operands;
};

// The help text: CLI11's option list under the host's own usage text and operand description.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(const Host& host) : host_(host) {}
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string(host_.usage) + "\n";
  }
  std::string make_positionals(const CLI::App*) const override {
    return std::string("LIBRARY  ") + host_.library_operand +
           "MESH     a Gmsh mesh (.msh, ASCII 4.1 or 2.2: its 3-node triangles are the\n"
           "         elements) or a model data file; every node is a boundary point\n";
  }
  std::string make_description(const CLI::App*) const override { return ""; }

 private:
  const Host& host_;
};

// The option table: the parser and the help text both come from it.
std::unique_ptr<CLI::App> make_app(Options& o, RawOptions& raw, const Host& host) {
  auto app = std::make_unique<CLI::App>("", host.program);
  app->set_help_flag();
  app->formatter(std::make_shared<HelpFormatter>(host));
  app->get_formatter()->column_width(22);
  app->positionals_at_end(false);
  app->add_option("operands", raw.operands, "LIBRARY MESH");
  app->add_option("-o", raw.output, "output (default: MESH's base name + .npy, current folder)")
      ->type_name("FILE.npy");
  app->add_flag("--force", o.force, "replace outputs that exist (never a device, FIFO, folder)")
      ->disable_flag_override();
  app->add_flag("--no-matrix", o.no_matrix,
                "write no rigidez (-o /dev/null means the same): only K6,\n"
                "--check, --json and --vtk")
      ->disable_flag_override();
  app->add_option("--opcao", raw.opcao,
                  "source points 1: on the boundary points; 2: moved outside;\n"
                  "3: as 1, elements at the point integrated around it (3)")
      ->type_name("1|2|3");
  app->add_option(
         "--fator", raw.fator,
         "outside-point multiplier (0 under --opcao 1, 3; under 2:\n" + default_fator_text() + ")")
      ->type_name("F");
  app->add_option("--emod", raw.emod,
                  "Young's modulus (1.0: results per unit E); results are in\n"
                  "E L (forces), E L^3 per radian (moments), L the mesh's unit")
      ->type_name("E");
  app->add_option("--pois", raw.pois, "Poisson's ratio (0.25)")->type_name("NU");
  app->add_option("--physical", raw.physical,
                  "only the triangles of the Gmsh physical surface NAME")
      ->type_name("NAME");
  app->add_option("--rigid-body", raw.rigid_body,
                  "print the 6 x 6 stiffness of the rigid body about X,Y,Z")
      ->type_name("X,Y,Z");
  if (host.foundations) {
    app->add_option("--foundations", raw.foundations,
                    "several rigid bodies, one per Gmsh physical surface named\n"
                    "(the mesh is their union): the 6F x 6F stiffness with their\n"
                    "coupling, each body about its area centroid (--rigid-body's\n"
                    "point when one body is named)")
        ->type_name("A,B,...");
  }
  if (host.refine) {
    app->add_option("--refine", raw.refine,
                    "MESH is a Gmsh .geo: mesh it at N >= 2 sizes (the finest as\n"
                    "the .geo says, each coarser by --ratio), run each and print\n"
                    "K6 extrapolated to h -> 0 with its error (needs --rigid-body)")
        ->type_name("N");
    app->add_option("--ratio", raw.ratio, "element size ratio between --refine levels (2)")
        ->type_name("R");
    app->add_option("--size-variable", raw.size_variable,
                    "the .geo's size variable and its finest value (else\n"
                    "Gmsh's size factor -clscale 1, R, R^2, ...)")
        ->type_name("NAME=VALUE");
  }
  if (host.route) {
    app->add_option("--route", raw.route,
                    "dense: the library's rigidez; hmatrix: K6 without rigidez by\n"
                    "the built-in core's H-matrices (needs --rigid-body or\n"
                    "--foundations, a library's name, opcao 1 or 3); auto: hmatrix\n"
                    "where it applies from the library's measured crossover or\n"
                    "when dense does not fit, else dense (auto)")
        ->type_name("dense|hmatrix|auto");
    app->add_option("--tolerance", raw.tolerance,
                    "the H-matrix route's compression tolerance (" + tolerance_text() + ")")
        ->type_name("EPS");
  }
  app->add_option("--json", raw.json, "write a summary of the run for scripts")->type_name("FILE");
  app->add_option("--vtk", raw.vtk, "write the mesh and the results for ParaView")
      ->type_name("FILE.vtu");
  app->add_flag("--check", o.check,
                "print the checks: rigid translation and dilatation (closed\n"
                "surface) or rigid footing (surface x3 = 0)")
      ->disable_flag_override();
  app->add_flag("-q,--quiet", o.quiet, host.quiet)->disable_flag_override();
  app->add_flag("--version", o.version, "print the version")->disable_flag_override();
  app->add_flag("-h,--help", o.help, "print this text")->disable_flag_override();
  app->footer(host.footer);
  return app;
}

[[noreturn]] void usage_fault(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::size_t colon = what.find(": ");
    std::string extra = colon == std::string::npos ? what : what.substr(colon + 2);
    extra = extra.substr(0, extra.find(' '));
    throw UsageError("unknown option '" + extra + "'");
  }
  if (what.find("disallowed flag override") != std::string::npos) {
    throw UsageError("--" + what.substr(0, what.find(' ')) + " takes no value");
  }
  if (const std::size_t colon = what.find(": ");
      colon != std::string::npos && what.find(" missing") != std::string::npos) {
    throw UsageError(what.substr(0, colon) + " needs a value");
  }
  throw UsageError(what);
}

}  // namespace

const Host& bemrun_host() {
  static const std::string library =
      "path of a shared library, or " + library_names(", ") +
      ": found as\n"
      "         lib<name>.so in $BEM_LIBRARY_PATH, then beside the build tree, then in\n"
      "         the installed library folder\n";
  static const Host host{
      "bemrun",
      "usage: bemrun [options] LIBRARY MESH\n\n"
      "Loads a boundary element library, calls its entry point with the triangle mesh of\n"
      "MESH and writes the matrix rigidez (3 npt x 3 npt) as a NumPy .npy file.\n",
      library.c_str(),
      true,
      "no progress display",
      "--refine: h = points^(-1/2) on each level; the value is Richardson's through the\n"
      "last two levels with the expected order p = 1, K = K_n + (K_n - K_n-1) / (r^p - 1),\n"
      "r = h_n-1 / h_n; its error 1.25 max(|K - K with the observed order|, |K - the same\n"
      "one level coarser|), at least |K - K_n| / 4, with 3 or more levels; |K - K_n| with 2.\n\n"
      "exit status: 0 done, 1 input error, 2 usage error",
      true,
      true,
      true};
  return host;
}

double Options::fator_value(const LibraryInfo& row) const {
  if (fator) return *fator;
  return opcao == 2 ? row.default_fator : 0.0;
}

std::filesystem::path Options::output_path() const {
  if (output) return *output;
  std::filesystem::path name = std::filesystem::path(model).stem();
  name += ".npy";
  return name;
}

Options parse_options(const std::vector<std::string>& arguments, const Host& host) {
  Options options;
  RawOptions raw;
  const std::unique_ptr<CLI::App> app = make_app(options, raw, host);
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::ParseError& error) {
    usage_fault(error);
  }
  if (options.help || options.version) return options;
  // An option the host does not take (bemrun-mpi has no --refine) is never given.
  const auto given = [&](const char* name) {
    return app->get_option_no_throw(name) != nullptr && app->count(name) > 0;
  };
  if (given("-o")) {
    if (raw.output.empty()) throw UsageError("-o needs a file name");
    options.output = raw.output;
    // The null device by its name asks for no matrix: nothing is opened there. Every other
    // device, and a link to this one, stays refused as an output.
    if (raw.output == "/dev/null") options.no_matrix = true;
  }
  if (given("--opcao")) options.opcao = parse_opcao(raw.opcao);
  if (given("--fator")) options.fator = parse_number("--fator", raw.fator);
  if (given("--emod")) {
    options.emod = parse_number("--emod", raw.emod);
    options.emod_given = true;
  }
  if (given("--pois")) options.pois = parse_number("--pois", raw.pois);
  if (given("--rigid-body")) options.about = parse_point("--rigid-body", raw.rigid_body);
  if (given("--refine")) options.refine = parse_levels(raw.refine);
  if (given("--foundations")) options.foundations = parse_foundations(raw.foundations);
  if (given("--route")) options.route = parse_route(raw.route);
  if (given("--tolerance")) {
    if (options.route != Route::hmatrix) {
      throw UsageError("--tolerance applies to --route hmatrix only");
    }
    options.tolerance = parse_number("--tolerance", raw.tolerance);
    if (!(*options.tolerance > 0.0 && *options.tolerance <= 0.1)) {
      throw UsageError("--tolerance must lie in (0, 0.1]; got '" + raw.tolerance + "'");
    }
  }
  // The H-matrix route forms no rigidez.
  if (options.route == Route::hmatrix) options.no_matrix = true;
  if ((given("--ratio") || given("--size-variable")) && !given("--refine")) {
    throw UsageError(std::string(given("--ratio") ? "--ratio" : "--size-variable") +
                     " applies to --refine only");
  }
  if (given("--ratio")) {
    options.ratio = parse_number("--ratio", raw.ratio);
    if (!(options.ratio > 1.0 && options.ratio <= 4.0)) {
      throw UsageError("--ratio must lie in (1, 4]; got '" + raw.ratio + "'");
    }
  }
  if (given("--size-variable")) {
    const std::size_t equals = raw.size_variable.find('=');
    if (equals == 0 || equals == std::string::npos) {
      throw UsageError("--size-variable needs NAME=VALUE; got '" + raw.size_variable + "'");
    }
    options.size_variable = raw.size_variable.substr(0, equals);
    options.size_value = parse_number("--size-variable", raw.size_variable.substr(equals + 1));
    if (!(options.size_value > 0.0)) throw UsageError("--size-variable's VALUE must be above 0");
  }
  for (auto [name, text, slot] :
       {std::tuple{"--json", &raw.json, &options.json}, std::tuple{"--vtk", &raw.vtk, &options.vtk},
        std::tuple{"--physical", &raw.physical, &options.physical}}) {
    if (!given(name)) continue;
    if (text->empty()) throw UsageError(std::string(name) + " needs a name");
    *slot = *text;
  }
  if (raw.operands.size() != 2) {
    throw UsageError("expected LIBRARY and MESH; got " + std::to_string(raw.operands.size()) +
                     " operand" + (raw.operands.size() == 1 ? "" : "s"));
  }
  options.library = raw.operands[0];
  options.model = raw.operands[1];
  check_values(options, host);
  return options;
}

std::string usage_text(const Host& host) {
  Options options;
  RawOptions raw;
  const std::unique_ptr<CLI::App> app = make_app(options, raw, host);
  return app->help();
}

}  // namespace hostlib
