#include "hostlib/refine_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "bem/matrizgeqf.h"
#include "bem/parallel.h"
#include "bem/platform/platform.h"
#include "hostlib/checks.h"
#include "hostlib/convergence.h"
#include "hostlib/entry_call.h"
#include "hostlib/errors.h"
#include "hostlib/geo_mesh.h"
#include "hostlib/mesh_input.h"
#include "hostlib/output_file.h"
#include "hostlib/progress.h"
#include "hostlib/result_files.h"
#include "hostlib/rigid_body.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace hostlib {
namespace {

// Gmsh's meshes of a few thousand points take well under a second; a .geo that has Gmsh work
// for minutes is not one to refine.
constexpr std::chrono::milliseconds kGmshTimeout{300'000};

struct Term {
  const char* name;
  int row, column;
};

// The diagonal of K6 and the sway-rocking couplings of a footing.
constexpr std::array<Term, 8> kTerms{{{"Kxx (ux)", 0, 0},
                                      {"Kyy (uy)", 1, 1},
                                      {"Kzz (uz)", 2, 2},
                                      {"Krx (rx)", 3, 3},
                                      {"Kry (ry)", 4, 4},
                                      {"Krz (rz)", 5, 5},
                                      {"ux-ry", 0, 4},
                                      {"uy-rx", 1, 3}}};

// A coupling term smaller than this fraction of its diagonal terms' mean is left out (zero for
// the mesh's symmetry, its digits rounding).
constexpr double kNegligibleCoupling = 1e-3;

struct Level {
  double size = 0.0;
  LoadedMesh loaded;
  double h = 0.0;  // points^(-1/2)
  double seconds = 0.0;
  double fator = 0.0;
  Matrix6 k{};  // the symmetric part of K6
};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string size_text(const Options& options, double size) {
  char text[96];
  if (options.size_variable) {
    std::snprintf(text, sizeof text, "%s = %.6g", options.size_variable->c_str(), size);
  } else {
    std::snprintf(text, sizeof text, "size factor %.6g", size);
  }
  return text;
}

bool ends_with_geo(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".geo";
}

// Bytes the finest level needs: bemrun's rigidez and the library's working storage.
double storage_bytes(const Mesh& mesh, const Options& options, const LibraryInfo& library) {
  const bem::Problem p = core_problem(mesh, options.opcao, options.fator_value(library));
  bool h_in_rigidez = true;
  visit_traits(library, [&]<class T>(std::type_identity<T>) { h_in_rigidez = T::h_in_rigidez; });
  const double ngl = 3.0 * mesh.npt();
  return 8.0 * ngl * ngl + bem::working_storage_bytes(p, bem::thread_count(), h_in_rigidez);
}

std::vector<Level> mesh_levels(const Options& options,
                               const LibraryInfo& library,
                               const PrivateFolder& folder) {
  const std::vector<double> sizes = refine_sizes(options);
  std::vector<Level> levels(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Level& level = levels[i];
    level.size = sizes[i];
    const std::string name = "level-" + std::to_string(i + 1);
    const std::filesystem::path msh = folder.path() / (name + ".msh");
    const std::string where = "level " + std::to_string(i + 1) + " (" +
                              size_text(options, level.size) + ") of " + options.model + ": ";
    const GeoSize size{options.size_variable, level.size};
    try {
      mesh_geo("gmsh", options.model, size, msh, folder.path() / (name + ".log"), kGmshTimeout);
      level.loaded = load_mesh(msh.string(), options.physical);
    } catch (const InputError& error) {
      throw InputError(where + error.what());
    }
    const Mesh& mesh = level.loaded.mesh;
    level.h = 1.0 / std::sqrt(static_cast<double>(mesh.npt()));
    std::printf("level %-12zu : %s, %d points, %d elements\n", i + 1,
                size_text(options, level.size).c_str(), mesh.npt(), mesh.nelem());
    if (i > 0 && mesh.npt() <= levels[i - 1].loaded.mesh.npt()) {
      throw InputError(where + "the mesh has " + std::to_string(mesh.npt()) +
                       " points, no more than the level before (" +
                       std::to_string(levels[i - 1].loaded.mesh.npt()) +
                       "): the size does not refine this geometry" +
                       (options.size_variable
                            ? " (is " + *options.size_variable + " the .geo's size variable?)"
                            : ""));
    }
  }
  const Level& finest = levels.back();
  const double need = storage_bytes(finest.loaded.mesh, options, library);
  const double available = static_cast<double>(bem::platform::available_memory_bytes());
  if (available > 0.0 && need > available) {
    char gib[160];
    std::snprintf(gib, sizeof gib,
                  "%.1f GiB (rigidez and the library's working storage), but "
                  "only %.1f GiB are",
                  need / 1073741824.0, available / 1073741824.0);
    throw InputError("level " + std::to_string(levels.size()) + " of " + options.model + ": " +
                     std::to_string(finest.loaded.mesh.npt()) + " points need " + gib +
                     " available; make the finest size coarser (--size-variable, or the .geo's "
                     "sizes)");
  }
  return levels;
}

void write_refine_json(std::ostream& out,
                       const Options& options,
                       const Library& library,
                       const EntryPoint& entry,
                       const std::vector<Level>& levels,
                       const std::vector<TermExtrapolation>& results) {
  out << "{\n";
  out << "  \"library\": " << json_string(library.path().string()) << ",\n";
  out << "  \"entry_point\": " << json_string(entry.name) << ",\n";
  out << "  \"geometry\": " << json_string(options.model) << ",\n";
  out << "  \"opcao\": " << options.opcao << ",\n";
  out << "  \"fator\": " << number(levels.back().fator) << ",\n";
  out << "  \"emod\": " << number(options.emod) << ",\n";
  out << "  \"pois\": " << number(options.pois) << ",\n";
  const auto& a = *options.about;
  out << "  \"about\": [" << number(a[0]) << ", " << number(a[1]) << ", " << number(a[2]) << "],\n";
  out << "  \"ratio\": " << number(options.ratio) << ",\n";
  out << "  \"size_variable\": "
      << (options.size_variable ? json_string(*options.size_variable) : "null") << ",\n";
  out << "  \"expected_order\": " << number(kExpectedOrder) << ",\n";
  out << "  \"levels\": [";
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Level& l = levels[i];
    out << (i ? ",\n" : "\n") << "    {\"size\": " << number(l.size)
        << ", \"points\": " << l.loaded.mesh.npt() << ", \"elements\": " << l.loaded.mesh.nelem()
        << ", \"h\": " << number(l.h) << ", \"call_time_s\": " << number(l.seconds)
        << ", \"rigid_body_symmetric\": [";
    for (std::size_t r = 0; r < 6; ++r) {
      out << (r ? ", [" : "[");
      for (std::size_t c = 0; c < 6; ++c) out << (c ? ", " : "") << number(l.k[r][c]);
      out << "]";
    }
    out << "]}";
  }
  out << "\n  ],\n  \"terms\": [";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const TermExtrapolation& t = results[i];
    const Extrapolation& e = t.result;
    out << (i ? ",\n" : "\n")
        << "    {\"name\": " << json_string(t.name.substr(0, t.name.find(' ')))
        << ", \"row\": " << t.row << ", \"column\": " << t.column << ", \"values\": [";
    for (std::size_t j = 0; j < t.values.size(); ++j) out << (j ? ", " : "") << number(t.values[j]);
    out << "], \"extrapolated\": " << number(e.value) << ", \"error\": " << number(e.error)
        << ", \"error_percent\": " << number(100.0 * e.error / std::abs(e.value))
        << ", \"observed_order\": " << (e.observed_order ? number(*e.observed_order) : "null")
        << ", \"monotone\": " << (e.monotone ? "true" : "false")
        << ", \"warning\": " << json_string(e.warning) << "}";
  }
  out << "\n  ]\n}\n";
}

}  // namespace

std::vector<TermExtrapolation> extrapolate_stiffness(const std::vector<double>& h,
                                                     const std::vector<Matrix6>& k) {
  std::vector<TermExtrapolation> results;
  if (k.empty()) return results;
  const Matrix6& finest = k.back();
  for (const Term& t : kTerms) {
    const double scale = std::sqrt(std::abs(finest[t.row][t.row] * finest[t.column][t.column]));
    if (t.row != t.column && !(std::abs(finest[t.row][t.column]) > kNegligibleCoupling * scale)) {
      continue;
    }
    TermExtrapolation term{t.name, t.row, t.column, {}, {}};
    for (const Matrix6& level : k) term.values.push_back(level[t.row][t.column]);
    term.result = extrapolate(h, term.values, kExpectedOrder, scale);
    results.push_back(std::move(term));
  }
  return results;
}

std::vector<double> refine_sizes(const Options& options) {
  std::vector<double> sizes(static_cast<std::size_t>(options.refine));
  const double finest = options.size_variable ? options.size_value : 1.0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    sizes[i] = finest * std::pow(options.ratio, static_cast<double>(sizes.size() - 1 - i));
  }
  return sizes;
}

int run_refine(const Options& options, const Library& library, const EntryPoint& entry) {
  if (!ends_with_geo(options.model)) {
    throw InputError(options.model +
                     ": --refine meshes a Gmsh geometry with Gmsh; give a .geo file as MESH");
  }
  if (std::FILE* geo = std::fopen(options.model.c_str(), "r")) {
    std::fclose(geo);
  } else {
    throw InputError(options.model + ": cannot read the geometry");
  }
  if (options.json) {
    check_not_input({{"--json", *options.json}}, options.model, "geometry file");
    check_output(*options.json, options.force);
  }
  const LibraryInfo& info = *entry.library;
  std::printf(
      "refine             : %d levels of %s, element size ratio %.6g, h = points^(-1/2), "
      "expected order %g\n",
      options.refine, options.model.c_str(), options.ratio, kExpectedOrder);
  std::vector<Level> levels;
  {
    const PrivateFolder folder("bemrun-refine");
    levels = mesh_levels(options, info, folder);
  }
  print_mesh_notes("bemrun", levels.back().loaded, info);

  for (std::size_t i = 0; i < levels.size(); ++i) {
    Level& level = levels[i];
    CallResult result;
    {
      const ProgressDisplay progress(!options.quiet && isatty(fileno(stderr)) != 0);
      result = call_entry_point(library, entry, level.loaded.mesh, options);
    }
    level.seconds = result.seconds;
    level.fator = result.fator;
    level.k = rigid_body_stiffness(result.rigidez, level.loaded.mesh, *options.about).symmetric;
    std::printf("level %-12zu : %d points, call time %.3f s\n", i + 1, level.loaded.mesh.npt(),
                level.seconds);
  }

  std::vector<double> h;
  std::vector<Matrix6> k;
  for (const Level& l : levels) {
    h.push_back(l.h);
    k.push_back(l.k);
  }
  const std::vector<TermExtrapolation> results = extrapolate_stiffness(h, k);

  const auto& a = *options.about;
  std::printf("converged stiffness: about (%.6g, %.6g, %.6g), symmetric part (K6 + K6')/2\n", a[0],
              a[1], a[2]);
  std::string header = "  term     ";
  for (const Level& l : levels) {
    char column[32];
    std::snprintf(column, sizeof column, " %7d points", l.loaded.mesh.npt());
    header += column;
  }
  std::printf("%s    extrapolated   est. error  error %%  order\n", header.c_str());
  for (const TermExtrapolation& t : results) {
    const Extrapolation& e = t.result;
    std::printf("  %-9s", t.name.c_str());
    for (double v : t.values) std::printf(" %14.6e", v);
    char order[16] = "    -";
    if (e.observed_order) std::snprintf(order, sizeof order, "%5.2f", *e.observed_order);
    std::printf(" %15.7e %12.3e %8.3f  %s\n", e.value, e.error, 100.0 * e.error / std::abs(e.value),
                order);
  }
  if (levels.size() == 2) {
    std::printf("  (two levels: the order is not observed; the error is the whole correction)\n");
  }
  for (const TermExtrapolation& t : results) {
    if (t.result.warning.empty()) continue;
    std::fprintf(stderr,
                 "bemrun: warning: %s: %s; the levels are not yet in the asymptotic range "
                 "(refine further)\n",
                 t.name.c_str(), t.result.warning.c_str());
  }
  if (options.json) {
    write_output(*options.json, options.force, [&](std::ostream& out) {
      write_refine_json(out, options, library, entry, levels, results);
    });
    print_summary_line(stdout, "summary", *options.json);
  }
  return 0;
}

}  // namespace hostlib
