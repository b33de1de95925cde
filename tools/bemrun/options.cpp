#include "tools/bemrun/options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace bemrun {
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

int parse_opcao(const std::string& text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  if (text == "3") return 3;
  throw UsageError(
      "--opcao is 1 (source points on the boundary), 2 (moved outside) or 3 (on the boundary, "
      "singular elements integrated around the node); got '" +
      text + "'");
}

void check_values(const Options& options) {
  if (options.opcao == 2 && !(options.fator_value() > 0.0)) {
    throw UsageError(
        "--fator must be above 0 under --opcao 2 (it scales the distance of the "
        "source points from the boundary)");
  }
  const std::filesystem::path npy = options.output_path();
  if ((options.json && npy == *options.json) || (options.vtk && npy == *options.vtk) ||
      (options.json && options.vtk && *options.json == *options.vtk)) {
    throw UsageError("the .npy, --json and --vtk outputs must be different files");
  }
  if (!(options.emod > 0.0)) throw UsageError("--emod (Young's modulus) must be above 0");
  if (!(options.pois > -1.0 && options.pois <= 0.5)) {
    throw UsageError("--pois (Poisson's ratio) must lie in (-1, 0.5]");
  }
}

}  // namespace

double Options::fator_value() const {
  if (fator) return *fator;
  return opcao == 2 ? 0.5 : 0.0;
}

std::filesystem::path Options::output_path() const {
  if (output) return *output;
  std::filesystem::path name = std::filesystem::path(model).stem();
  name += ".npy";
  return name;
}

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> inline_value;
    if (const std::size_t eq = argument.find('=');
        argument.starts_with("--") && eq != argument.npos) {
      name = argument.substr(0, eq);
      inline_value = argument.substr(eq + 1);
    }
    bool* flag = name == "--help" || name == "-h"    ? &options.help
                 : name == "--check"                 ? &options.check
                 : name == "--force"                 ? &options.force
                 : name == "--quiet" || name == "-q" ? &options.quiet
                 : name == "--version"               ? &options.version
                                                     : nullptr;
    if (flag != nullptr) {
      if (inline_value) throw UsageError(name + " takes no value");
      *flag = true;
      continue;
    }
    if (name != "-o" && name != "--opcao" && name != "--fator" && name != "--emod" &&
        name != "--pois" && name != "--json" && name != "--vtk" && name != "--physical" &&
        name != "--rigid-body") {
      throw UsageError("unknown option '" + argument + "'");
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    if (name == "-o") {
      if (value.empty()) throw UsageError("-o needs a file name");
      options.output = value;
    } else if (name == "--json" || name == "--vtk" || name == "--physical") {
      if (value.empty()) throw UsageError(name + " needs a name");
      (name == "--json" ? options.json : name == "--vtk" ? options.vtk : options.physical) = value;
    } else if (name == "--rigid-body") {
      options.about = parse_point(name, value);
    } else if (name == "--opcao") {
      options.opcao = parse_opcao(value);
    } else if (name == "--fator") {
      options.fator = parse_number(name, value);
    } else if (name == "--emod") {
      options.emod = parse_number(name, value);
    } else {
      options.pois = parse_number(name, value);
    }
  }
  if (options.help || options.version) return options;
  if (operands.size() != 2) {
    throw UsageError("expected LIBRARY and MODEL.txt; got " + std::to_string(operands.size()) +
                     " operand" + (operands.size() == 1 ? "" : "s"));
  }
  options.library = operands[0];
  options.model = operands[1];
  check_values(options);
  return options;
}

std::string usage_text() {
  return R"(usage: bemrun [options] LIBRARY MESH

Loads a boundary element library, calls its entry point with the triangle mesh of MESH and
writes the matrix rigidez (3 npt x 3 npt) as a NumPy .npy file.

LIBRARY  path of a shared library, or bemfull, bemdeep, bemsurf: found as lib<name>.so in
         $BEM_LIBRARY_PATH, then <bemrun folder>/../../libs/<name>/, then beside bemrun
MESH     a Gmsh mesh (.msh, ASCII 4.1 or 2.2: its 3-node triangles are the elements) or a
         model data file; every node is a boundary point

options:
  -o FILE.npy        output file (default: MESH's base name + .npy in the current folder)
  --force            replace output files that exist (never a device, FIFO or folder)
  --opcao 1|2|3      1: source points on the boundary points; 2: moved outside; 3: as 1 with
                     the singular elements integrated around the node (default 1)
  --fator F          outside-point multiplier (default 0.5 under --opcao 2; 0 under 1 and 3)
  --emod E           Young's modulus (default 1.0)
  --pois NU          Poisson's ratio (default 0.25)
  --physical NAME    take the triangles of the Gmsh physical surface NAME only
  --rigid-body X,Y,Z print the 6 x 6 stiffness of the rigid body moving about (X, Y, Z)
  --json FILE        write a summary of the run for scripts
  --vtk FILE.vtu     write the mesh and the results for ParaView
  --check            print the rigid translation and uniform dilatation checks (closed
                     surface) or the rigid footing check (surface x3 = 0)
  -q, --quiet        no progress display
  --version          print the version
  --help             print this text

exit status: 0 done, 1 input error, 2 usage error
)";
}

}  // namespace bemrun
