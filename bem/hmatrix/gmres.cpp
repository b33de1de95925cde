#include "gmres.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "../parallel.h"
#include "small_dense.h"

namespace bem::hmatrix {

namespace {

std::size_t at(index_t ld, index_t i, index_t j) {
  return static_cast<std::size_t>(i + ld * j);
}

double norm(index_t n, const double* v) {
  double s = 0.0;
  for (index_t i = 0; i < n; ++i) {
    s += v[i] * v[i];
  }
  return std::sqrt(s);
}

// The Arnoldi process of one right-hand side within a restart cycle.
struct Krylov {
  std::vector<double> v;  // n x (restart + 1) basis
  std::vector<double> h;  // (restart + 1) x restart Hessenberg, rotated to triangular
  std::vector<double> cs, sn, g;
  int k = 0;  // basis vectors completed beyond the first
  bool in_cycle = false;
  bool done = false;
};

}  // namespace

int GmresResult::largest_iterations() const {
  return iterations.empty() ? 0 : *std::max_element(iterations.begin(), iterations.end());
}

GmresResult gmres(const LinearOperator& a,
                  const LinearOperator* preconditioner,
                  const double* b,
                  index_t ldb,
                  double* x,
                  index_t ldx,
                  index_t nrhs,
                  const GmresOptions& options) {
  const index_t n = a.rows();
  if (a.columns() != n) {
    throw std::invalid_argument("GMRES: the operator is " + std::to_string(a.rows()) + " x " +
                                std::to_string(a.columns()) + ", not square");
  }
  if (preconditioner != nullptr &&
      (preconditioner->rows() != n || preconditioner->columns() != n)) {
    throw std::invalid_argument("GMRES: the preconditioner's order differs from the operator's");
  }
  if (options.restart < 1 || options.max_iterations < 0 || !(options.tolerance > 0.0)) {
    throw std::invalid_argument(
        "GMRES: the restart must be at least 1, the tolerance positive and the iterations not "
        "negative");
  }
  const int m = options.restart;
  GmresResult result;
  result.iterations.assign(static_cast<std::size_t>(nrhs), 0);
  result.residuals.assign(static_cast<std::size_t>(nrhs), 0.0);
  std::vector<double> bnorm(static_cast<std::size_t>(nrhs));
  std::vector<Krylov> kr(static_cast<std::size_t>(nrhs));
  for (index_t c = 0; c < nrhs; ++c) {
    bnorm[static_cast<std::size_t>(c)] = norm(n, b + at(ldb, 0, c));
    if (bnorm[static_cast<std::size_t>(c)] == 0.0) {
      std::fill(x + at(ldx, 0, c), x + at(ldx, 0, c) + n, 0.0);
      kr[static_cast<std::size_t>(c)].done = true;
    }
  }
  std::vector<double> in;
  std::vector<double> out;
  std::vector<double> pre;
  // Y = A M^-1 X or Y = M^-1 X for the listed right-hand sides' columns, in place in `in`.
  auto precondition = [&](std::vector<double>& block, index_t count) {
    if (preconditioner == nullptr) {
      return;
    }
    pre.resize(block.size());
    preconditioner->apply(block.data(), n, pre.data(), n, count);
    block.swap(pre);
  };
  bool first_cycle = true;
  for (;;) {
    // True residuals of the right-hand sides still going.
    std::vector<index_t> going;
    for (index_t c = 0; c < nrhs; ++c) {
      if (!kr[static_cast<std::size_t>(c)].done) {
        going.push_back(c);
      }
    }
    if (going.empty()) {
      break;
    }
    const auto count = static_cast<index_t>(going.size());
    in.resize(static_cast<std::size_t>(n * count));
    out.resize(static_cast<std::size_t>(n * count));
    for (index_t q = 0; q < count; ++q) {
      std::copy(x + at(ldx, 0, going[static_cast<std::size_t>(q)]),
                x + at(ldx, 0, going[static_cast<std::size_t>(q)]) + n, in.begin() + at(n, 0, q));
    }
    a.apply(in.data(), n, out.data(), n, count);
    std::vector<index_t> cycle;
    for (index_t q = 0; q < count; ++q) {
      const index_t c = going[static_cast<std::size_t>(q)];
      Krylov& s = kr[static_cast<std::size_t>(c)];
      double* r = &out[at(n, 0, q)];
      const double* bc = b + at(ldb, 0, c);
      for (index_t i = 0; i < n; ++i) {
        r[i] = bc[i] - r[i];
      }
      const double beta = norm(n, r);
      result.residuals[static_cast<std::size_t>(c)] = beta / bnorm[static_cast<std::size_t>(c)];
      if (beta <= options.tolerance * bnorm[static_cast<std::size_t>(c)] ||
          result.iterations[static_cast<std::size_t>(c)] >= options.max_iterations) {
        s.done = true;
        s.v.clear();
        s.v.shrink_to_fit();
        continue;
      }
      s.v.assign(static_cast<std::size_t>(n * (m + 1)), 0.0);
      s.h.assign(static_cast<std::size_t>((m + 1) * m), 0.0);
      s.cs.assign(static_cast<std::size_t>(m), 0.0);
      s.sn.assign(static_cast<std::size_t>(m), 0.0);
      s.g.assign(static_cast<std::size_t>(m + 1), 0.0);
      s.g[0] = beta;
      for (index_t i = 0; i < n; ++i) {
        s.v[static_cast<std::size_t>(i)] = r[i] / beta;
      }
      s.k = 0;
      s.in_cycle = true;
      cycle.push_back(c);
    }
    if (cycle.empty()) {
      continue;
    }
    if (!first_cycle) {
      ++result.restarts;
    }
    first_cycle = false;
    for (int j = 0; j < m; ++j) {
      std::vector<index_t> live;
      for (index_t c : cycle) {
        if (kr[static_cast<std::size_t>(c)].in_cycle) {
          live.push_back(c);
        }
      }
      if (live.empty()) {
        break;
      }
      const auto nl = static_cast<index_t>(live.size());
      in.resize(static_cast<std::size_t>(n * nl));
      out.resize(static_cast<std::size_t>(n * nl));
      for (index_t q = 0; q < nl; ++q) {
        const Krylov& s = kr[static_cast<std::size_t>(live[static_cast<std::size_t>(q)])];
        std::copy(s.v.begin() + at(n, 0, j), s.v.begin() + at(n, 0, j + 1),
                  in.begin() + at(n, 0, q));
      }
      precondition(in, nl);
      a.apply(in.data(), n, out.data(), n, nl);
      parallel_for(nl, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t q = begin; q < end; ++q) {
          const index_t c = live[static_cast<std::size_t>(q)];
          Krylov& s = kr[static_cast<std::size_t>(c)];
          double* w = &out[at(n, 0, q)];
          const index_t ldh = m + 1;
          for (int i = 0; i <= j; ++i) {
            const double* vi = &s.v[at(n, 0, i)];
            const double hij = dot_product(n, w, vi);
            for (index_t t = 0; t < n; ++t) {
              w[t] -= hij * vi[t];
            }
            s.h[at(ldh, i, j)] = hij;
          }
          const double hnext = norm(n, w);
          s.h[at(ldh, j + 1, j)] = hnext;
          if (hnext > 0.0) {
            double* vnext = &s.v[at(n, 0, j + 1)];
            for (index_t t = 0; t < n; ++t) {
              vnext[t] = w[t] / hnext;
            }
          }
          for (int i = 0; i < j; ++i) {
            const double h0 = s.h[at(ldh, i, j)];
            const double h1 = s.h[at(ldh, i + 1, j)];
            s.h[at(ldh, i, j)] =
                s.cs[static_cast<std::size_t>(i)] * h0 + s.sn[static_cast<std::size_t>(i)] * h1;
            s.h[at(ldh, i + 1, j)] =
                -s.sn[static_cast<std::size_t>(i)] * h0 + s.cs[static_cast<std::size_t>(i)] * h1;
          }
          const double h0 = s.h[at(ldh, j, j)];
          const double rho = std::hypot(h0, hnext);
          const double cj = rho == 0.0 ? 1.0 : h0 / rho;
          const double sj = rho == 0.0 ? 0.0 : hnext / rho;
          s.cs[static_cast<std::size_t>(j)] = cj;
          s.sn[static_cast<std::size_t>(j)] = sj;
          s.h[at(ldh, j, j)] = rho;
          s.h[at(ldh, j + 1, j)] = 0.0;
          s.g[static_cast<std::size_t>(j + 1)] = -sj * s.g[static_cast<std::size_t>(j)];
          s.g[static_cast<std::size_t>(j)] = cj * s.g[static_cast<std::size_t>(j)];
          s.k = j + 1;
          const int its = ++result.iterations[static_cast<std::size_t>(c)];
          const double estimate = std::abs(s.g[static_cast<std::size_t>(j + 1)]);
          if (estimate <= options.tolerance * bnorm[static_cast<std::size_t>(c)] || hnext == 0.0 ||
              its >= options.max_iterations) {
            s.in_cycle = false;
          }
        }
      });
    }
    // x += M^-1 V y with H y = g (upper triangular after the rotations).
    const auto nc = static_cast<index_t>(cycle.size());
    in.assign(static_cast<std::size_t>(n * nc), 0.0);
    for (index_t q = 0; q < nc; ++q) {
      Krylov& s = kr[static_cast<std::size_t>(cycle[static_cast<std::size_t>(q)])];
      s.in_cycle = false;
      const index_t ldh = m + 1;
      std::vector<double> y(static_cast<std::size_t>(s.k));
      for (int i = s.k - 1; i >= 0; --i) {
        double t = s.g[static_cast<std::size_t>(i)];
        for (int l = i + 1; l < s.k; ++l) {
          t -= s.h[at(ldh, i, l)] * y[static_cast<std::size_t>(l)];
        }
        const double d = s.h[at(ldh, i, i)];
        y[static_cast<std::size_t>(i)] = d == 0.0 ? 0.0 : t / d;
      }
      double* u = &in[at(n, 0, q)];
      for (int l = 0; l < s.k; ++l) {
        const double f = y[static_cast<std::size_t>(l)];
        const double* vl = &s.v[at(n, 0, l)];
        for (index_t t = 0; t < n; ++t) {
          u[t] += f * vl[t];
        }
      }
    }
    precondition(in, nc);
    for (index_t q = 0; q < nc; ++q) {
      double* xc = x + at(ldx, 0, cycle[static_cast<std::size_t>(q)]);
      const double* u = &in[at(n, 0, q)];
      for (index_t t = 0; t < n; ++t) {
        xc[t] += u[t];
      }
    }
  }
  result.converged = true;
  for (index_t c = 0; c < nrhs; ++c) {
    if (result.residuals[static_cast<std::size_t>(c)] > options.tolerance) {
      result.converged = false;
    }
  }
  return result;
}

}  // namespace bem::hmatrix
