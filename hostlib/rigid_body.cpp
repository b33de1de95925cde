/*
 * Condenses the ngl x ngl column-major rigidez onto rigid-body motions. For one body, rigid_motion
 * builds six columns T of unit translations and rotations about a point, rigidez times T gives the
 * nodal forces R T, and T' R T gives K6 with its symmetric part and a relative asymmetry. For
 * several foundations, load_foundations merges the named Gmsh surfaces into one mesh with each
 * body's points contiguous, foundation_motions builds a 6F-column T that is zero off each body,
 * and the 6F x 6F K is formed by the same sums. Each path splits into a step that reads rigidez
 * and a *_from_forces step that takes R T computed elsewhere, so both share the projection.
 */
#include "hostlib/rigid_body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <utility>

#include "bem/hmatrix/rigid_motion.h"

namespace hostlib {

// Lays out the result node by node: point i (1-based, as Mesh numbers them) holds its x, y, z
// displacement at 3(i - 1). j runs 0..5 in kMotionNames order.
std::vector<double> rigid_motion(const Mesh& mesh, const std::array<double, 3>& about, int j) {
  const int npt = mesh.npt();
  std::vector<double> u(3 * static_cast<std::size_t>(npt), 0.0);
  // The core's definition, which its rigid-body route without the matrix uses too.
  const double centre[3] = {about[0], about[1], about[2]};
  for (int i = 1; i <= npt; ++i) {
    const double x[3] = {mesh.x(i, 1), mesh.x(i, 2), mesh.x(i, 3)};
    bem::hmatrix::rigid_motion_at(x, centre, j, u.data() + 3 * static_cast<std::size_t>(i - 1));
  }
  return u;
}

RigidBodyStiffness rigid_body_stiffness(const std::vector<double>& rigidez,
                                        const Mesh& mesh,
                                        const std::array<double, 3>& about) {
  return rigid_body_stiffness(rigidez.data(), mesh, about);
}

// Forms f_j = R t_j column by column: column c of the column-major rigidez starts at rigidez + c
// ngl and is scaled by t_j[c]. rigidez must hold ngl x ngl doubles, ngl = 3 npt.
RigidBodyStiffness rigid_body_stiffness(const double* rigidez,
                                        const Mesh& mesh,
                                        const std::array<double, 3>& about) {
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  std::array<std::vector<double>, 6> forces;
  for (std::size_t j = 0; j < 6; ++j) {
    const std::vector<double> t = rigid_motion(mesh, about, static_cast<int>(j));
    std::vector<double>& f = forces[j];
    f.assign(ngl, 0.0);
    for (std::size_t c = 0; c < ngl; ++c) {
      const double u = t[c];
      // A zero entry of the motion adds nothing, so its whole column of rigidez is never read.
      if (u == 0.0) continue;
      const double* column = rigidez + c * ngl;
      for (std::size_t r = 0; r < ngl; ++r) f[r] += column[r] * u;
    }
  }
  return rigid_body_from_forces(mesh, about, std::move(forces));
}

// K6[i][j] = t_i . f_j is the work that motion j's nodal forces do through unit motion i. T is
// rebuilt here, so `forces` must come from the same mesh and `about`, each column holding at least
// ngl values.
RigidBodyStiffness rigid_body_from_forces(const Mesh& mesh,
                                          const std::array<double, 3>& about,
                                          std::array<std::vector<double>, 6> forces) {
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  RigidBodyStiffness s;
  s.about = about;
  s.forces = std::move(forces);
  std::array<std::vector<double>, 6> t;
  for (int j = 0; j < 6; ++j) t[static_cast<std::size_t>(j)] = rigid_motion(mesh, about, j);
  double diff = 0, norm = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      double sum = 0;
      for (std::size_t r = 0; r < ngl; ++r) sum += t[i][r] * s.forces[j][r];
      s.k[i][j] = sum;
    }
  }
  // diff and norm are squared Frobenius norms over all 36 entries. In a 2 x 2 analogue, k = [[1,
  // 0.1], [0, 1]] gives diff 0.02, norm 2.01 and asymmetry about 0.0998.
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      s.symmetric[i][j] = 0.5 * (s.k[i][j] + s.k[j][i]);
      diff += (s.k[i][j] - s.k[j][i]) * (s.k[i][j] - s.k[j][i]);
      norm += s.k[i][j] * s.k[i][j];
    }
  }
  // An all-zero K6 reports asymmetry 0 rather than 0/0.
  s.asymmetry = norm > 0 ? std::sqrt(diff / norm) : 0.0;
  return s;
}

namespace {

// `format` must consume exactly one double. Output longer than the 160-byte buffer is cut short by
// snprintf.
void append(std::string& out, const char* format, double a) {
  char line[160];
  std::snprintf(line, sizeof line, format, a);
  out += line;
}

// Each value is printed %13.5e after a space, so each takes 14 characters under the header's
// 14-character column titles. The rows are labelled in kMotionNames order.
void append_matrix(std::string& out, const Matrix6& m) {
  out += "           ux            uy            uz            rx            ry            rz\n";
  for (std::size_t i = 0; i < 6; ++i) {
    out += "    ";
    out += kMotionNames[i];
    for (std::size_t j = 0; j < 6; ++j) append(out, " %13.5e", m[i][j]);
    out += "\n";
  }
}

}  // namespace

// The named terms come from the symmetric part, indexed ux, uy, uz, rx, ry, rz = 0..5. Kzz is
// therefore [2][2], rocking about x is [3][3], and the sway-rocking couplings are ux-ry [0][4] and
// uy-rx [1][3].
std::string rigid_body_report(const RigidBodyStiffness& s) {
  const Matrix6& k = s.symmetric;
  std::string out;
  char line[200];
  std::snprintf(line, sizeof line,
                "rigid body stiffness      : about (%.6g, %.6g, %.6g), symmetric part "
                "(K6 + K6')/2\n",
                s.about[0], s.about[1], s.about[2]);
  out += line;
  append(out, "  vertical        Kzz (uz)    : %.6e\n", k[2][2]);
  append(out, "  horizontal x    Kxx (ux)    : %.6e\n", k[0][0]);
  append(out, "  horizontal y    Kyy (uy)    : %.6e\n", k[1][1]);
  append(out, "  rocking about x Krx (rx)    : %.6e\n", k[3][3]);
  append(out, "  rocking about y Kry (ry)    : %.6e\n", k[4][4]);
  append(out, "  torsion         Krz (rz)    : %.6e\n", k[5][5]);
  append(out, "  coupling        ux-ry       : %.6e\n", k[0][4]);
  append(out, "  coupling        uy-rx       : %.6e\n", k[1][3]);
  append(out, "  asymmetry ||K6 - K6'||/||K6|| : %.3e\n", s.asymmetry);
  out += "  K6 = T' rigidez T (row: force or moment, column: unit motion)\n";
  append_matrix(out, s.k);
  out += "  symmetric part\n";
  append_matrix(out, s.symmetric);
  return out;
}

// Several foundations.

FoundationsMesh load_foundations(const std::string& path,
                                 const std::vector<std::string>& names,
                                 const std::optional<std::array<double, 3>>& about,
                                 const char* option) {
  // Every check on the names runs before the file is read: empty list, repeated name, then a
  // single point given for several bodies.
  if (names.empty()) throw InputError(std::string(option) + " names no physical surface");
  std::set<std::string> seen;
  for (const std::string& name : names) {
    // insert reports false in .second when the name is already in the set.
    if (!seen.insert(name).second) {
      throw InputError(std::string(option) + " names the physical surface '" + name +
                       "' twice: each body is one surface");
    }
  }
  if (about && names.size() > 1) {
    throw InputError("the point of the rotations is given for one body only: with " +
                     std::to_string(names.size()) +
                     " bodies each turns about its own area centroid");
  }
  FoundationsMesh out;
  Mesh& mesh = out.loaded.mesh;
  // Coordinates and corners are gathered in per-axis and per-corner columns, so the union's coord
  // becomes every x, then every y, then every z (inc likewise by corner).
  std::vector<double> x[3];
  std::vector<int> inc[3];
  // Which body holds each Gmsh node tag: a tag in two bodies would weld them.
  std::unordered_map<int, std::size_t> body_of_node;
  for (std::size_t a = 0; a < names.size(); ++a) {
    // The file's own reader and messages, once per surface (an unknown name lists the file's).
    LoadedMesh part = load_mesh(path, names[a], option);
    const Mesh& m = part.mesh;
    // The first load's unused count is kept and each later body's points are taken off it. With 70
    // reported after the first surface and a second body of 20 points, 50 remain.
    if (a == 0) {
      out.loaded.unused_nodes = part.unused_nodes;
      out.loaded.physical_surfaces = part.physical_surfaces;
    } else {
      out.loaded.unused_nodes -= m.npt();
    }
    Foundation body;
    body.name = names[a];
    // Bodies are appended in the order of `names`, so body a's points are the contiguous block
    // first_point .. first_point + points - 1 of the union.
    body.first_point = mesh.npt() + 1;
    body.points = m.npt();
    for (int i = 1; i <= m.npt(); ++i) {
      const int tag = m.node_number[static_cast<std::size_t>(i - 1)];
      // emplace fails for a tag already placed, and at->second then names the earlier body in the
      // message.
      const auto [at, fresh] = body_of_node.emplace(tag, a);
      if (!fresh) {
        throw InputError(path + ": node " + std::to_string(tag) + " (line " +
                         std::to_string(m.node_line[static_cast<std::size_t>(i - 1)]) +
                         ") belongs to the physical surfaces '" + names[at->second] + "' and '" +
                         names[a] +
                         "': one node would weld the two bodies together (give each body its own "
                         "nodes, or name them as one surface)");
      }
      mesh.node_number.push_back(tag);
      mesh.node_line.push_back(m.node_line[static_cast<std::size_t>(i - 1)]);
      for (int k = 1; k <= 3; ++k) x[k - 1].push_back(m.x(i, k));
    }
    for (int e = 1; e <= m.nelem(); ++e) {
      // Corners are shifted from the part's local numbering by first_point - 1. If the second body
      // starts at point 31, its local corner 5 becomes 35.
      for (int k = 1; k <= 3; ++k) inc[k - 1].push_back(m.node(e, k) + body.first_point - 1);
      mesh.element_line.push_back(m.element_line[static_cast<std::size_t>(e - 1)]);
    }
    out.bodies.push_back(body);
  }
  for (const auto& column : x) mesh.coord.insert(mesh.coord.end(), column.begin(), column.end());
  for (const auto& column : inc) mesh.inc.insert(mesh.inc.end(), column.begin(), column.end());
  // Centroids wait until coord is complete, because area_centroid reads the union mesh.
  for (Foundation& body : out.bodies) {
    body.about = about ? *about : area_centroid(mesh, body.first_point, body.points);
  }
  return out;
}

// Weights each triangle's corner mean by its area, half the norm of the edge cross product. The
// triangle (0,0,0), (2,0,0), (0,2,0) has n = (0,0,4), area 2 and centroid (2/3, 2/3, 0).
std::array<double, 3> area_centroid(const Mesh& mesh, int first, int count) {
  double sum[3] = {0, 0, 0}, area = 0;
  for (int e = 1; e <= mesh.nelem(); ++e) {
    const int p[3] = {mesh.node(e, 1), mesh.node(e, 2), mesh.node(e, 3)};
    // Triangles with any corner outside first .. first + count - 1 are skipped, so a body's
    // centroid ignores every other body's triangles.
    if (!std::all_of(p, p + 3, [&](int q) { return q >= first && q < first + count; })) continue;
    double u[3], v[3];
    for (int k = 1; k <= 3; ++k) {
      u[k - 1] = mesh.x(p[1], k) - mesh.x(p[0], k);
      v[k - 1] = mesh.x(p[2], k) - mesh.x(p[0], k);
    }
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double a = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 1; k <= 3; ++k) {
      sum[k - 1] += a * (mesh.x(p[0], k) + mesh.x(p[1], k) + mesh.x(p[2], k)) / 3.0;
    }
    area += a;
  }
  // With no qualifying triangles, or only zero-area or NaN ones, the origin is returned.
  if (!(area > 0)) return {0, 0, 0};
  return {sum[0] / area, sum[1] / area, sum[2] / area};
}

// Column 6a + j starts at (6a + j) ngl. With ngl 150, body 1's uz column (j = 2) starts at 8 x 150
// = 1200. Only the body's own points are written, so every other entry stays zero.
std::vector<double> foundation_motions(const Mesh& mesh, const std::vector<Foundation>& bodies) {
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  std::vector<double> t(ngl * 6 * bodies.size(), 0.0);
  for (std::size_t a = 0; a < bodies.size(); ++a) {
    const Foundation& body = bodies[a];
    const double centre[3] = {body.about[0], body.about[1], body.about[2]};
    for (int i = body.first_point; i < body.first_point + body.points; ++i) {
      const double x[3] = {mesh.x(i, 1), mesh.x(i, 2), mesh.x(i, 3)};
      for (int j = 0; j < 6; ++j) {
        double* column = t.data() + (6 * a + static_cast<std::size_t>(j)) * ngl;
        bem::hmatrix::rigid_motion_at(x, centre, j, column + 3 * static_cast<std::size_t>(i - 1));
      }
    }
  }
  return t;
}

// Labels follow T's column order: body by body, six motions each.
std::vector<std::string> motion_labels(const std::vector<Foundation>& bodies) {
  std::vector<std::string> labels;
  for (const Foundation& body : bodies) {
    for (const char* motion : kMotionNames) labels.push_back(body.name + " " + motion);
  }
  return labels;
}

// Normalises by the symmetric part's diagonals. K_ab = 2 with diagonals 4 and 9 gives 2 / 6 =
// 0.333. If the product is zero or negative, 0 is returned rather than a square root of a
// negative.
double CoupledStiffness::coupling(int a, int b, int i, int j) const {
  const double d = symmetric_at(6 * a + i, 6 * a + i) * symmetric_at(6 * b + j, 6 * b + j);
  return d > 0 ? symmetric_at(6 * a + i, 6 * b + j) / std::sqrt(d) : 0.0;
}

double CoupledStiffness::largest_coupling(int a, int b, int* i, int* j) const {
  // Starting at -1 makes the first term win even when all 36 are zero. With the strict >, ties
  // keep the earliest (r, c).
  double largest = -1;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      const double v = std::abs(coupling(a, b, r, c));
      if (v > largest) {
        largest = v;
        if (i != nullptr) *i = r;
        if (j != nullptr) *j = c;
      }
    }
  }
  return largest;
}

// For body a, only columns 3(first_point - 1) up to the end of its block are read. The forces
// still span all ngl rows, so body a's motion reaches every other body through R.
CoupledStiffness coupled_stiffness(const double* rigidez,
                                   const Mesh& mesh,
                                   const std::vector<Foundation>& bodies) {
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  const std::vector<double> t = foundation_motions(mesh, bodies);
  std::vector<std::vector<double>> forces(6 * bodies.size());
  for (std::size_t a = 0; a < bodies.size(); ++a) {
    // Only the body's own columns of rigidez: T is zero off the body.
    const auto first = static_cast<std::size_t>(3 * (bodies[a].first_point - 1));
    const auto last = first + static_cast<std::size_t>(3 * bodies[a].points);
    for (std::size_t j = 6 * a; j < 6 * a + 6; ++j) {
      std::vector<double>& f = forces[j];
      f.assign(ngl, 0.0);
      for (std::size_t c = first; c < last; ++c) {
        const double u = t[j * ngl + c];
        if (u == 0.0) continue;
        const double* column = rigidez + c * ngl;
        for (std::size_t r = 0; r < ngl; ++r) f[r] += column[r] * u;
      }
    }
  }
  return coupled_from_forces(mesh, bodies, std::move(forces));
}

// Row i of K sums only over the rows of its own body, since T's column i is zero elsewhere.
// `forces` must hold 6F columns of at least ngl values, F taken from `bodies`.
CoupledStiffness coupled_from_forces(const Mesh& mesh,
                                     const std::vector<Foundation>& bodies,
                                     std::vector<std::vector<double>> forces) {
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  CoupledStiffness s;
  s.bodies = bodies;
  s.forces = std::move(forces);
  const auto m = static_cast<std::size_t>(s.size());
  const std::vector<double> t = foundation_motions(mesh, bodies);
  s.k.assign(m * m, 0.0);
  s.symmetric.assign(m * m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    const Foundation& body = bodies[i / 6];
    const auto first = static_cast<std::size_t>(3 * (body.first_point - 1));
    const auto last = first + static_cast<std::size_t>(3 * body.points);
    for (std::size_t j = 0; j < m; ++j) {
      double sum = 0;
      for (std::size_t r = first; r < last; ++r) sum += t[i * ngl + r] * s.forces[j][r];
      s.k[i * m + j] = sum;
    }
  }
  double diff = 0, norm = 0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      const double kij = s.k[i * m + j], kji = s.k[j * m + i];
      s.symmetric[i * m + j] = 0.5 * (kij + kji);
      diff += (kij - kji) * (kij - kji);
      norm += kij * kij;
    }
  }
  s.asymmetry = norm > 0 ? std::sqrt(diff / norm) : 0.0;
  return s;
}

// Takes the first six force columns (body 0's) and reruns rigid_body_from_forces about body 0's
// point. bodies.at(0) throws std::out_of_range when there are no bodies.
RigidBodyStiffness single_body(const Mesh& mesh, const CoupledStiffness& s) {
  std::array<std::vector<double>, 6> forces;
  for (std::size_t j = 0; j < 6; ++j) forces[j] = s.forces[j];
  return rigid_body_from_forces(mesh, s.bodies.at(0).about, std::move(forces));
}

namespace {

// Label width is the longest label, at least 4, and each column is that wide, at least 13 for a
// number. Cells are right-aligned with %*.5e, so with labels of 6 characters every cell takes 13
// characters after its space.
void append_labelled(std::string& out,
                     const std::vector<std::string>& labels,
                     const std::vector<double>& m) {
  const std::size_t n = labels.size();
  std::size_t width = 4;
  for (const std::string& label : labels) width = std::max(width, label.size());
  // Columns as wide as the longest label, at least a number's 13 characters.
  const int column = static_cast<int>(std::max<std::size_t>(13, width));
  out += std::string(width + 4, ' ');
  for (const std::string& label : labels)
    out += " " +
           std::string(static_cast<std::size_t>(column) -
                           std::min<std::size_t>(label.size(), static_cast<std::size_t>(column)),
                       ' ') +
           label;
  out += "\n";
  char cell[64];
  // Row labels are left-aligned and padded to `width`, so the cells line up under the header,
  // which starts after width + 4 spaces.
  for (std::size_t i = 0; i < n; ++i) {
    out += "    " + labels[i] + std::string(width - labels[i].size(), ' ');
    for (std::size_t j = 0; j < n; ++j) {
      std::snprintf(cell, sizeof cell, " %*.5e", column, m[i * n + j]);
      out += cell;
    }
    out += "\n";
  }
}

}  // namespace

std::string coupled_report(const CoupledStiffness& s) {
  std::string out;
  char line[400];
  // The 400-byte line buffer truncates rows whose body names are long.
  const int f = static_cast<int>(s.bodies.size());
  std::snprintf(line, sizeof line,
                "coupled foundations       : %d rigid bodies, K = T' rigidez T (%d x %d)\n", f,
                6 * f, 6 * f);
  out += line;
  for (const Foundation& body : s.bodies) {
    std::snprintf(line, sizeof line, "  body %-20s : about (%.6g, %.6g, %.6g), %d points\n",
                  body.name.c_str(), body.about[0], body.about[1], body.about[2], body.points);
    out += line;
  }
  std::snprintf(line, sizeof line, "  asymmetry ||K - K'||/||K||  : %.3e\n", s.asymmetry);
  out += line;
  // Each unordered pair a < b is reported once. With one body there is no pair and this block is
  // skipped.
  if (f > 1) {
    out +=
        "  coupling of each pair against the diagonal blocks, K_ab[i][j] / sqrt(K_aa[i][i] "
        "K_bb[j][j]) of (K + K')/2:\n";
    for (int a = 0; a < f; ++a) {
      for (int b = a + 1; b < f; ++b) {
        int i = 0, j = 0;
        const double largest = s.largest_coupling(a, b, &i, &j);
        std::snprintf(line, sizeof line,
                      "    %s - %s : largest %.3e (%s-%s); vertical uz %.3e, horizontal ux "
                      "%.3e, uy %.3e, rocking rx %.3e, ry %.3e, torsion rz %.3e\n",
                      s.bodies[static_cast<std::size_t>(a)].name.c_str(),
                      s.bodies[static_cast<std::size_t>(b)].name.c_str(), largest, kMotionNames[i],
                      kMotionNames[j], s.coupling(a, b, 2, 2), s.coupling(a, b, 0, 0),
                      s.coupling(a, b, 1, 1), s.coupling(a, b, 3, 3), s.coupling(a, b, 4, 4),
                      s.coupling(a, b, 5, 5));
        out += line;
      }
    }
  }
  const std::vector<std::string> labels = motion_labels(s.bodies);
  out += "  K = T' rigidez T (row: force or moment on a body, column: unit motion of a body)\n";
  append_labelled(out, labels, s.k);
  out += "  symmetric part\n";
  append_labelled(out, labels, s.symmetric);
  return out;
}

}  // namespace hostlib
