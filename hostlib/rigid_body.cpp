#include "hostlib/rigid_body.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "bem/hmatrix/rigid_motion.h"

namespace hostlib {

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
      if (u == 0.0) continue;
      const double* column = rigidez + c * ngl;
      for (std::size_t r = 0; r < ngl; ++r) f[r] += column[r] * u;
    }
  }
  return rigid_body_from_forces(mesh, about, std::move(forces));
}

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
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      s.symmetric[i][j] = 0.5 * (s.k[i][j] + s.k[j][i]);
      diff += (s.k[i][j] - s.k[j][i]) * (s.k[i][j] - s.k[j][i]);
      norm += s.k[i][j] * s.k[i][j];
    }
  }
  s.asymmetry = norm > 0 ? std::sqrt(diff / norm) : 0.0;
  return s;
}

namespace {

void append(std::string& out, const char* format, double a) {
  char line[160];
  std::snprintf(line, sizeof line, format, a);
  out += line;
}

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

}  // namespace hostlib
