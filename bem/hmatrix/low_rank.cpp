#include "low_rank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "small_dense.h"

namespace bem::hmatrix {

namespace {

std::size_t at(index_t ld, index_t i, index_t j) {
  return static_cast<std::size_t>(i + ld * j);
}

// c (k x k) = a^T b for a (m x k), b (m x k).
std::vector<double> gram(index_t m, index_t k, const double* a, const double* b) {
  std::vector<double> c(static_cast<std::size_t>(k * k));
  for (index_t j = 0; j < k; ++j) {
    for (index_t i = 0; i < k; ++i) {
      double s = 0.0;
      for (index_t r = 0; r < m; ++r) {
        s += a[at(m, r, i)] * b[at(m, r, j)];
      }
      c[at(k, i, j)] = s;
    }
  }
  return c;
}

}  // namespace

double LowRank::norm() const {
  if (rank == 0) {
    return 0.0;
  }
  const std::vector<double> uu = gram(rows, rank, u.data(), u.data());
  const std::vector<double> vv = gram(columns, rank, v.data(), v.data());
  double s = 0.0;
  for (std::size_t k = 0; k < uu.size(); ++k) {
    s += uu[k] * vv[k];
  }
  return std::sqrt(std::max(s, 0.0));
}

void LowRank::append(const double* uk, const double* vk, index_t k) {
  u.insert(u.end(), uk, uk + rows * k);
  v.insert(v.end(), vk, vk + columns * k);
  rank += k;
}

std::vector<double> LowRank::dense() const {
  std::vector<double> a(static_cast<std::size_t>(rows * columns), 0.0);
  for (index_t k = 0; k < rank; ++k) {
    for (index_t j = 0; j < columns; ++j) {
      const double f = v[at(columns, j, k)];
      for (index_t i = 0; i < rows; ++i) {
        a[at(rows, i, j)] += u[at(rows, i, k)] * f;
      }
    }
  }
  return a;
}

void recompress(LowRank& a, double eps) {
  const index_t k = a.rank;
  if (k == 0) {
    return;
  }
  HouseholderQr qu;
  HouseholderQr qv;
  qu.factor(a.rows, k, a.u.data(), a.rows);
  qv.factor(a.columns, k, a.v.data(), a.columns);
  const std::vector<double> ru = qu.r();
  const std::vector<double> rv = qv.r();
  const index_t pu = qu.reflectors();
  const index_t pv = qv.reflectors();
  // core = ru rv^T, pu x pv
  std::vector<double> core(static_cast<std::size_t>(pu * pv), 0.0);
  for (index_t j = 0; j < pv; ++j) {
    for (index_t l = 0; l < k; ++l) {
      const double f = rv[at(pv, j, l)];
      for (index_t i = 0; i < pu; ++i) {
        core[at(pu, i, j)] += ru[at(pu, i, l)] * f;
      }
    }
  }
  // The Jacobi SVD wants at least as many rows as columns: take the transpose when not.
  const bool transposed = pu < pv;
  const index_t cm = transposed ? pv : pu;
  const index_t cn = transposed ? pu : pv;
  std::vector<double> c(static_cast<std::size_t>(cm * cn));
  for (index_t j = 0; j < cn; ++j) {
    for (index_t i = 0; i < cm; ++i) {
      c[at(cm, i, j)] = transposed ? core[at(pu, j, i)] : core[at(pu, i, j)];
    }
  }
  std::vector<double> w, s, z;
  jacobi_svd(cm, cn, c.data(), cm, w, s, z);
  // With the transpose, core = z diag(s) w^T: left factors z (pu x cn), right w (pv x cn).
  const std::vector<double>& left = transposed ? z : w;
  const std::vector<double>& right = transposed ? w : z;
  const index_t left_ld = transposed ? cn : cm;
  const index_t right_ld = transposed ? cm : cn;
  double total = 0.0;
  for (double x : s) {
    total += x * x;
  }
  index_t r = cn;
  double tail = 0.0;
  while (r > 0) {
    const double next =
        tail + s[static_cast<std::size_t>(r - 1)] * s[static_cast<std::size_t>(r - 1)];
    if (next > eps * eps * total) {
      break;
    }
    tail = next;
    --r;
  }
  // u = qu (left_r diag(s_r)), v = qv right_r.
  std::vector<double> small_u(static_cast<std::size_t>(pu * r));
  std::vector<double> small_v(static_cast<std::size_t>(pv * r));
  for (index_t l = 0; l < r; ++l) {
    const double sigma = s[static_cast<std::size_t>(l)];
    for (index_t p = 0; p < pu; ++p) {
      small_u[at(pu, p, l)] = left[at(left_ld, p, l)] * sigma;
    }
    for (index_t p = 0; p < pv; ++p) {
      small_v[at(pv, p, l)] = right[at(right_ld, p, l)];
    }
  }
  std::vector<double> nu(static_cast<std::size_t>(a.rows * r));
  std::vector<double> nv(static_cast<std::size_t>(a.columns * r));
  qu.apply_q(small_u.data(), pu, r, nu.data());
  qv.apply_q(small_v.data(), pv, r, nv.data());
  a.u = std::move(nu);
  a.v = std::move(nv);
  a.rank = r;
}

}  // namespace bem::hmatrix
