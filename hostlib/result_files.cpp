#include "hostlib/result_files.h"

#include <cmath>
#include <cstdio>

#include "bem/subelementacao.h"
#include "hostlib/checks.h"
#include "hostlib/output_file.h"

namespace hostlib {
namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

void json_rows(std::ostream& out, const Matrix6& m) {
  out << "[";
  for (std::size_t i = 0; i < 6; ++i) {
    out << (i ? ",\n    [" : "\n    [");
    for (std::size_t j = 0; j < 6; ++j) out << (j ? ", " : "") << number(m[i][j]);
    out << "]";
  }
  out << "\n  ]";
}

void json_square(std::ostream& out, const std::vector<double>& m, std::size_t n) {
  out << "[";
  for (std::size_t i = 0; i < n; ++i) {
    out << (i ? ",\n      [" : "\n      [");
    for (std::size_t j = 0; j < n; ++j) out << (j ? ", " : "") << number(m[i * n + j]);
    out << "]";
  }
  out << "\n    ]";
}

// The "foundations" object of write_json (defined below, after json_string).
void write_foundations_json(std::ostream& out, const CoupledStiffness& f);

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void write_json(std::ostream& out, const RunSummary& s) {
  out << "{\n";
  out << "  \"library\": " << json_string(s.library) << ",\n";
  out << "  \"entry_point\": " << json_string(s.entry_point) << ",\n";
  out << "  \"mesh\": " << json_string(s.mesh) << ",\n";
  out << "  \"points\": " << s.points << ",\n";
  out << "  \"elements\": " << s.elements << ",\n";
  out << "  \"degrees_of_freedom\": " << 3 * s.points << ",\n";
  out << "  \"opcao\": " << s.opcao << ",\n";
  out << "  \"fator\": " << number(s.fator) << ",\n";
  out << "  \"emod\": " << number(s.emod) << ",\n";
  out << "  \"emod_given\": " << (s.emod_given ? "true" : "false") << ",\n";
  out << "  \"pois\": " << number(s.pois) << ",\n";
  out << "  \"units\": {\"E\": " << json_string(s.emod_given ? "emod's unit" : "1 (per unit emod)")
      << ", \"L\": \"the mesh's length unit\", \"rigidez\": \"E L\", \"translation\": \"E L\", "
         "\"rotation\": \"E L^3 / rad\", \"coupling\": \"E L^2\"},\n";
  out << "  \"call_time_s\": " << number(s.call_seconds) << ",\n";
  out << "  \"output\": " << (s.output.empty() ? "null" : json_string(s.output));
  if (s.rigid_body != nullptr) {
    const RigidBodyStiffness& r = *s.rigid_body;
    out << ",\n  \"about\": [" << number(r.about[0]) << ", " << number(r.about[1]) << ", "
        << number(r.about[2]) << "],\n";
    out << "  \"rigid_body_order\": [\"ux\", \"uy\", \"uz\", \"rx\", \"ry\", \"rz\"],\n";
    out << "  \"rigid_body_stiffness\": ";
    json_rows(out, r.k);
    out << ",\n  \"rigid_body_symmetric\": ";
    json_rows(out, r.symmetric);
    out << ",\n  \"rigid_body_asymmetry\": " << number(r.asymmetry);
  }
  if (s.foundations != nullptr) write_foundations_json(out, *s.foundations);
  out << "\n}\n";
}

namespace {

void write_foundations_json(std::ostream& out, const CoupledStiffness& f) {
  const auto n = static_cast<std::size_t>(f.size());
  out << ",\n  \"foundations\": {\n    \"bodies\": [";
  for (std::size_t a = 0; a < f.bodies.size(); ++a) {
    const Foundation& b = f.bodies[a];
    out << (a ? ",\n      " : "\n      ") << "{\"name\": " << json_string(b.name)
        << ", \"about\": [" << number(b.about[0]) << ", " << number(b.about[1]) << ", "
        << number(b.about[2]) << "], \"points\": " << b.points << "}";
  }
  out << "\n    ],\n    \"order\": [";
  const std::vector<std::string> labels = motion_labels(f.bodies);
  for (std::size_t i = 0; i < labels.size(); ++i) out << (i ? ", " : "") << json_string(labels[i]);
  out << "],\n    \"stiffness\": ";
  json_square(out, f.k, n);
  out << ",\n    \"symmetric\": ";
  json_square(out, f.symmetric, n);
  out << ",\n    \"asymmetry\": " << number(f.asymmetry);
  out << ",\n    \"coupling\": [";
  bool first = true;
  const int count = static_cast<int>(f.bodies.size());
  for (int a = 0; a < count; ++a) {
    for (int b = a + 1; b < count; ++b) {
      std::vector<double> terms(36);
      for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j)
          terms[static_cast<std::size_t>(6 * i + j)] = f.coupling(a, b, i, j);
      }
      out << (first ? "\n      " : ",\n      ") << "{\"bodies\": ["
          << json_string(f.bodies[static_cast<std::size_t>(a)].name) << ", "
          << json_string(f.bodies[static_cast<std::size_t>(b)].name)
          << "], \"largest\": " << number(f.largest_coupling(a, b)) << ", \"terms\": ";
      json_square(out, terms, 6);
      out << "}";
      first = false;
    }
  }
  out << (first ? "]" : "\n    ]") << "\n  }";
}

}  // namespace

std::vector<VtuField> foundation_fields(const CoupledStiffness& f) {
  std::vector<VtuField> fields;
  std::size_t ngl = f.forces.empty() ? 0 : f.forces[0].size();
  VtuField body{"body", false, 1, std::vector<double>(ngl / 3, 0.0)};
  for (std::size_t a = 0; a < f.bodies.size(); ++a) {
    const Foundation& b = f.bodies[a];
    for (int i = b.first_point; i < b.first_point + b.points; ++i) {
      body.values[static_cast<std::size_t>(i - 1)] = static_cast<double>(a + 1);
    }
  }
  // One body's forces are the rigid body's fields; its tractions are written as below.
  const bool several = f.bodies.size() > 1;
  if (several) fields.push_back(std::move(body));
  for (std::size_t a = 0; a < f.bodies.size(); ++a) {
    std::string name = f.bodies[a].name;
    for (char& c : name) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!plain) c = '_';
    }
    for (std::size_t j = 0; j < 6; ++j) {
      const std::string motion = name + "_" + kMotionNames[j];
      if (several) fields.push_back({"force_" + motion, false, 3, f.forces[6 * a + j]});
      if (!f.tractions.empty()) {
        fields.push_back({"traction_" + motion, false, 3, f.tractions[6 * a + j]});
      }
    }
  }
  return fields;
}

std::array<double, 3> element_normal(const Mesh& mesh, int element) {
  double a[3], b[3];
  for (int k = 1; k <= 3; ++k) {
    const double p1 = mesh.x(mesh.node(element, 1), k);
    a[k - 1] = mesh.x(mesh.node(element, 2), k) - p1;
    b[k - 1] = mesh.x(mesh.node(element, 3), k) - p1;
  }
  std::array<double, 3> n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= length;
  return n;
}

std::vector<std::array<double, 3>> source_points(const Mesh& mesh, double fator) {
  // The libraries' own placement, so the picture shows exactly the points they used.
  bem::Problem p = core_problem(mesh, 2, fator);
  const int ncont = mesh.npt();
  bem::pontofora(p, "bemrun");
  std::vector<std::array<double, 3>> fonte(static_cast<std::size_t>(ncont));
  for (int i = 1; i <= ncont; ++i) {
    for (int c = 1; c <= 3; ++c)
      fonte[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)] = p.fonte(i, c);
  }
  return fonte;
}

namespace {

// The further arrays of one kind (point or cell data).
void write_fields(std::ostream& out, const std::vector<VtuField>& fields, bool cell) {
  for (const VtuField& f : fields) {
    if (f.cell != cell) continue;
    out << "        <DataArray type=\"Float64\" Name=\"" << f.name << "\" NumberOfComponents=\""
        << f.components << "\" format=\"ascii\">\n";
    const auto m = static_cast<std::size_t>(f.components);
    for (std::size_t i = 0; i + m <= f.values.size(); i += m) {
      out << "         ";
      for (std::size_t k = 0; k < m; ++k) out << " " << number(f.values[i + k]);
      out << "\n";
    }
    out << "        </DataArray>\n";
  }
}

}  // namespace

void write_vtu(std::ostream& out,
               const Mesh& mesh,
               const std::vector<std::array<double, 3>>* sources,
               const RigidBodyStiffness* rigid_body,
               const std::vector<VtuField>& fields) {
  const int npt = mesh.npt();
  const int nelem = mesh.nelem();
  out << "<?xml version=\"1.0\"?>\n"
         "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
         "  <UnstructuredGrid>\n"
      << "    <Piece NumberOfPoints=\"" << npt << "\" NumberOfCells=\"" << nelem << "\">\n";
  out << "      <PointData>\n";
  out << "        <DataArray type=\"Int32\" Name=\"node\" format=\"ascii\">\n";
  for (int n : mesh.node_number) out << "          " << n << "\n";
  out << "        </DataArray>\n";
  auto vectors = [&](const std::string& name, auto value) {
    out << "        <DataArray type=\"Float64\" Name=\"" << name
        << "\" NumberOfComponents=\"3\" format=\"ascii\">\n";
    for (int i = 1; i <= npt; ++i) {
      out << "         ";
      for (int k = 1; k <= 3; ++k) out << " " << number(value(i, k));
      out << "\n";
    }
    out << "        </DataArray>\n";
  };
  if (sources != nullptr) {
    vectors("source_point_offset", [&](int i, int k) {
      return (*sources)[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)] -
             mesh.x(i, k);
    });
  }
  if (rigid_body != nullptr) {
    for (int j = 0; j < 6; ++j) {
      const std::vector<double> u = rigid_motion(mesh, rigid_body->about, j);
      const std::vector<double>& f = rigid_body->forces[static_cast<std::size_t>(j)];
      vectors(std::string("displacement_") + kMotionNames[j],
              [&](int i, int k) { return u[static_cast<std::size_t>(3 * (i - 1) + k - 1)]; });
      vectors(std::string("force_") + kMotionNames[j],
              [&](int i, int k) { return f[static_cast<std::size_t>(3 * (i - 1) + k - 1)]; });
    }
    // The contact tractions after the six motions' displacements and forces, when computed.
    for (std::size_t j = 0; j < rigid_body->tractions.size() && j < 6; ++j) {
      const std::vector<double>& x = rigid_body->tractions[j];
      vectors(std::string("traction_") + kMotionNames[j],
              [&](int i, int k) { return x[static_cast<std::size_t>(3 * (i - 1) + k - 1)]; });
    }
  }
  write_fields(out, fields, false);
  out << "      </PointData>\n";
  out << "      <CellData>\n";
  out << "        <DataArray type=\"Int32\" Name=\"element\" format=\"ascii\">\n";
  for (int e = 1; e <= nelem; ++e) out << "          " << e << "\n";
  out << "        </DataArray>\n";
  out << "        <DataArray type=\"Float64\" Name=\"normal\" NumberOfComponents=\"3\" "
         "format=\"ascii\">\n";
  for (int e = 1; e <= nelem; ++e) {
    const auto n = element_normal(mesh, e);
    out << "          " << number(n[0]) << " " << number(n[1]) << " " << number(n[2]) << "\n";
  }
  out << "        </DataArray>\n";
  write_fields(out, fields, true);
  out << "      </CellData>\n";
  out << "      <Points>\n";
  out << "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  for (int i = 1; i <= npt; ++i) {
    out << "          " << number(mesh.x(i, 1)) << " " << number(mesh.x(i, 2)) << " "
        << number(mesh.x(i, 3)) << "\n";
  }
  out << "        </DataArray>\n";
  out << "      </Points>\n";
  out << "      <Cells>\n";
  out << "        <DataArray type=\"Int32\" Name=\"connectivity\" format=\"ascii\">\n";
  for (int e = 1; e <= nelem; ++e) {
    out << "          " << mesh.node(e, 1) - 1 << " " << mesh.node(e, 2) - 1 << " "
        << mesh.node(e, 3) - 1 << "\n";
  }
  out << "        </DataArray>\n";
  out << "        <DataArray type=\"Int32\" Name=\"offsets\" format=\"ascii\">\n";
  for (int e = 1; e <= nelem; ++e) out << "          " << 3 * e << "\n";
  out << "        </DataArray>\n";
  out << "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n";
  for (int e = 1; e <= nelem; ++e) out << "          5\n";
  out << "        </DataArray>\n";
  out << "      </Cells>\n";
  out << "    </Piece>\n";
  out << "  </UnstructuredGrid>\n";
  out << "</VTKFile>\n";
}

RunSummary summary_of(const Options& options,
                      const Mesh& mesh,
                      const LibraryInfo& library,
                      const std::string& library_shown,
                      double fator_after_call,
                      double call_seconds) {
  RunSummary summary;
  summary.library = library_shown;
  summary.entry_point = library.entry;
  summary.mesh = options.model;
  summary.points = mesh.npt();
  summary.elements = mesh.nelem();
  summary.opcao = options.opcao;
  summary.fator = fator_after_call;
  summary.emod = options.emod;
  summary.emod_given = options.emod_given;
  summary.pois = options.pois;
  summary.call_seconds = call_seconds;
  if (!options.no_matrix) summary.output = options.output_path().string();
  return summary;
}

void print_summary_line(std::FILE* out, const std::string& label, const std::string& value) {
  std::fprintf(out, "%-18s : %s\n", label.c_str(), value.c_str());
}

void print_summary(std::FILE* out, const RunSummary& s) {
  char text[160];
  const auto line = [&](const char* label, const char* format, auto... values) {
    std::snprintf(text, sizeof text, format, values...);
    print_summary_line(out, label, text);
  };
  print_summary_line(out, "mesh", s.mesh);
  print_summary_line(out, "library", s.library + s.library_note);
  print_summary_line(out, "function", s.entry_point);
  line("points", "%d (boundary %d, internal 0)", s.points, s.points);
  line("elements", "%d", s.elements);
  line("degrees of freedom", "%lld", 3LL * s.points);
  line("opcao", "%d", s.opcao);
  line("fator (after call)", "%.15g", s.fator);
  line("emod, pois", "%.15g, %.15g%s", s.emod, s.pois,
       s.emod_given ? "" : " (--emod not given: figures per unit Young's modulus)");
  for (const SummaryLine& extra : s.setup_lines) print_summary_line(out, extra.label, extra.value);
  line("call time", "%.3f s", s.call_seconds);
  for (const SummaryLine& extra : s.measured_lines) {
    print_summary_line(out, extra.label, extra.value);
  }
}

std::string units_text(bool emod_given) {
  std::string text =
      "  units                       : forces per unit displacement in E L, moments per radian\n"
      "                                in E L^3, couplings in E L^2 (E Young's modulus, L the\n"
      "                                mesh's length unit: Pa and m give N/m and N m/rad)\n";
  if (!emod_given) {
    text +=
        "                                --emod not given: every figure is per unit Young's\n"
        "                                modulus (E = 1); multiply by E\n";
  }
  return text;
}

void print_rigid_body(std::FILE* out, const RigidBodyStiffness& rigid_body, bool emod_given) {
  std::fputs(rigid_body_report(rigid_body).c_str(), out);
  std::fputs(units_text(emod_given).c_str(), out);
}

void print_foundations(std::FILE* out,
                       const Mesh& mesh,
                       const CoupledStiffness& foundations,
                       bool emod_given) {
  if (foundations.bodies.size() == 1) {
    std::fprintf(out, "foundation                : %s\n", foundations.bodies[0].name.c_str());
    print_rigid_body(out, single_body(mesh, foundations), emod_given);
    return;
  }
  std::fputs(coupled_report(foundations).c_str(), out);
  std::fputs(units_text(emod_given).c_str(), out);
}

void print_mesh_notes(const char* program, const LoadedMesh& loaded, const LibraryInfo& library) {
  if (const std::string warning = surface_kernel_warning(loaded.mesh, library); !warning.empty()) {
    std::fprintf(stderr, "%s: warning: %s\n", program, warning.c_str());
  }
  if (loaded.unused_nodes > 0) {
    print_summary_line(stdout, "unused nodes",
                       std::to_string(loaded.unused_nodes) + " dropped (no triangle uses them)");
  }
}

std::vector<NamedOutput> named_outputs(const Options& options) {
  std::vector<NamedOutput> outputs;
  if (!options.no_matrix) {
    outputs.push_back({options.output
                           ? "-o"
                           : "the default output, the mesh's base name + .npy; choose one with -o",
                       options.output_path()});
  }
  if (options.json) outputs.push_back({"--json", *options.json});
  if (options.vtk) outputs.push_back({"--vtk", *options.vtk});
  return outputs;
}

void check_run_outputs(const Options& options) {
  const std::vector<NamedOutput> outputs = named_outputs(options);
  check_not_input(outputs, options.model, "mesh file");
  std::vector<std::filesystem::path> paths;
  for (const NamedOutput& output : outputs) paths.push_back(output.path);
  check_outputs(paths, options.force);
}

void write_side_outputs(OutputSet& outputs,
                        const std::optional<std::string>& json,
                        const std::optional<std::string>& vtk,
                        const Mesh& mesh,
                        const RunSummary& summary) {
  if (json) outputs.write(*json, [&](std::ostream& out) { write_json(out, summary); });
  if (vtk) {
    std::vector<std::array<double, 3>> sources;
    if (summary.opcao == 2) sources = source_points(mesh, summary.fator);
    outputs.write(*vtk, [&](std::ostream& out) {
      write_vtu(out, mesh, summary.opcao == 2 ? &sources : nullptr, summary.rigid_body,
                summary.foundations != nullptr ? foundation_fields(*summary.foundations)
                                               : std::vector<VtuField>{});
    });
  }
}

void print_outputs(const Options& options, long long ngl) {
  const std::string order = std::to_string(ngl);
  if (options.route == Route::hmatrix) {
    print_summary_line(stdout, "output", "rigidez not formed (--route hmatrix)");
  } else if (options.no_matrix) {
    print_summary_line(stdout, "output", "rigidez not written (--no-matrix)");
  } else {
    print_summary_line(stdout, "output",
                       options.output_path().string() + " (" + order + " x " + order +
                           ", float64, Fortran order)");
  }
  if (options.json) print_summary_line(stdout, "summary", *options.json);
  if (options.vtk) print_summary_line(stdout, "ParaView file", *options.vtk);
}

}  // namespace hostlib
