#include "small_dense.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace bem::hmatrix {

namespace {

std::size_t at(index_t ld, index_t i, index_t j) {
  return static_cast<std::size_t>(i + ld * j);
}

}  // namespace

void HouseholderQr::factor(index_t m, index_t n, const double* a, index_t lda) {
  m_ = m;
  n_ = n;
  p_ = std::min(m, n);
  w_.resize(static_cast<std::size_t>(m * n));
  for (index_t j = 0; j < n; ++j) {
    for (index_t i = 0; i < m; ++i) {
      w_[at(m, i, j)] = a[at(lda, i, j)];
    }
  }
  // Reflectors H_k = I - beta_k v_k v_k^T, v_k stored below the diagonal with v_k[k] apart.
  betas_.assign(static_cast<std::size_t>(p_), 0.0);
  heads_.assign(static_cast<std::size_t>(p_), 0.0);
  for (index_t k = 0; k < p_; ++k) {
    double* wk = &w_[at(m, 0, k)];
    double norm2 = 0.0;
    for (index_t i = k; i < m; ++i) {
      norm2 += wk[i] * wk[i];
    }
    const double norm = std::sqrt(norm2);
    if (norm == 0.0) {
      continue;
    }
    const double x0 = wk[k];
    const double alpha = x0 >= 0.0 ? -norm : norm;
    const double v0 = x0 - alpha;
    const double vtv = norm2 - x0 * x0 + v0 * v0;
    const double beta = 2.0 / vtv;
    heads_[static_cast<std::size_t>(k)] = v0;
    betas_[static_cast<std::size_t>(k)] = beta;
    wk[k] = alpha;
    for (index_t j = k + 1; j < n; ++j) {
      double* wj = &w_[at(m, 0, j)];
      const double dot = v0 * wj[k] + dot_product(m - k - 1, wk + k + 1, wj + k + 1);
      const double f = beta * dot;
      wj[k] -= f * v0;
      for (index_t i = k + 1; i < m; ++i) {
        wj[i] -= f * wk[i];
      }
    }
  }
}

std::vector<double> HouseholderQr::r() const {
  std::vector<double> r(static_cast<std::size_t>(p_ * n_), 0.0);
  for (index_t j = 0; j < n_; ++j) {
    for (index_t i = 0; i <= std::min(j, p_ - 1); ++i) {
      r[at(p_, i, j)] = w_[at(m_, i, j)];
    }
  }
  return r;
}

void HouseholderQr::apply_q(const double* b, index_t ldb, index_t k, double* out) const {
  const index_t m = m_;
  for (index_t j = 0; j < k; ++j) {
    for (index_t i = 0; i < m; ++i) {
      out[at(m, i, j)] = i < p_ ? b[at(ldb, i, j)] : 0.0;
    }
  }
  for (index_t h = p_ - 1; h >= 0; --h) {
    const double beta = betas_[static_cast<std::size_t>(h)];
    if (beta == 0.0) {
      continue;
    }
    const double v0 = heads_[static_cast<std::size_t>(h)];
    const double* vh = &w_[at(m, 0, h)];
    for (index_t j = 0; j < k; ++j) {
      double* oj = out + at(m, 0, j);
      const double dot = v0 * oj[h] + dot_product(m - h - 1, vh + h + 1, oj + h + 1);
      const double f = beta * dot;
      oj[h] -= f * v0;
      for (index_t i = h + 1; i < m; ++i) {
        oj[i] -= f * vh[i];
      }
    }
  }
}

void householder_qr(index_t m,
                    index_t n,
                    const double* a,
                    index_t lda,
                    std::vector<double>& q,
                    std::vector<double>& r) {
  HouseholderQr qr;
  qr.factor(m, n, a, lda);
  r = qr.r();
  const index_t p = qr.reflectors();
  std::vector<double> identity(static_cast<std::size_t>(p * p), 0.0);
  for (index_t j = 0; j < p; ++j) {
    identity[at(p, j, j)] = 1.0;
  }
  q.assign(static_cast<std::size_t>(m * p), 0.0);
  qr.apply_q(identity.data(), p, p, q.data());
}

void jacobi_svd(index_t m,
                index_t n,
                const double* a,
                index_t lda,
                std::vector<double>& u,
                std::vector<double>& s,
                std::vector<double>& v) {
  std::vector<double> w(static_cast<std::size_t>(m * n));
  for (index_t j = 0; j < n; ++j) {
    for (index_t i = 0; i < m; ++i) {
      w[at(m, i, j)] = a[at(lda, i, j)];
    }
  }
  std::vector<double> vv(static_cast<std::size_t>(n * n), 0.0);
  for (index_t j = 0; j < n; ++j) {
    vv[at(n, j, j)] = 1.0;
  }
  const double tol = std::numeric_limits<double>::epsilon() * static_cast<double>(m);
  // Squared column norms, recomputed at each sweep and carried through its rotations.
  std::vector<double> squares(static_cast<std::size_t>(n));
  for (int sweep = 0; sweep < 60; ++sweep) {
    for (index_t j = 0; j < n; ++j) {
      const double* wj = &w[at(m, 0, j)];
      double t = 0.0;
      for (index_t i = 0; i < m; ++i) {
        t += wj[i] * wj[i];
      }
      squares[static_cast<std::size_t>(j)] = t;
    }
    bool rotated = false;
    for (index_t p = 0; p + 1 < n; ++p) {
      for (index_t c = p + 1; c < n; ++c) {
        double* wp = &w[at(m, 0, p)];
        double* wc = &w[at(m, 0, c)];
        const double alpha = squares[static_cast<std::size_t>(p)];
        const double beta = squares[static_cast<std::size_t>(c)];
        const double gamma = dot_product(m, wp, wc);
        if (gamma == 0.0 || std::abs(gamma) <= tol * std::sqrt(alpha * beta)) {
          continue;
        }
        rotated = true;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t =
            (zeta >= 0.0 ? 1.0 : -1.0) / (std::abs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double cs = 1.0 / std::sqrt(1.0 + t * t);
        const double sn = cs * t;
        for (index_t i = 0; i < m; ++i) {
          const double x = wp[i];
          const double y = wc[i];
          wp[i] = cs * x - sn * y;
          wc[i] = sn * x + cs * y;
        }
        squares[static_cast<std::size_t>(p)] = std::max(alpha - t * gamma, 0.0);
        squares[static_cast<std::size_t>(c)] = beta + t * gamma;
        double* vp = &vv[at(n, 0, p)];
        double* vc = &vv[at(n, 0, c)];
        for (index_t i = 0; i < n; ++i) {
          const double x = vp[i];
          const double y = vc[i];
          vp[i] = cs * x - sn * y;
          vc[i] = sn * x + cs * y;
        }
      }
    }
    if (!rotated) {
      break;
    }
  }
  std::vector<double> norms(static_cast<std::size_t>(n));
  for (index_t j = 0; j < n; ++j) {
    double s2 = 0.0;
    for (index_t i = 0; i < m; ++i) {
      s2 += w[at(m, i, j)] * w[at(m, i, j)];
    }
    norms[static_cast<std::size_t>(j)] = std::sqrt(s2);
  }
  std::vector<index_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), index_t{0});
  std::stable_sort(order.begin(), order.end(), [&](index_t x, index_t y) {
    return norms[static_cast<std::size_t>(x)] > norms[static_cast<std::size_t>(y)];
  });
  u.assign(static_cast<std::size_t>(m * n), 0.0);
  s.assign(static_cast<std::size_t>(n), 0.0);
  v.assign(static_cast<std::size_t>(n * n), 0.0);
  for (index_t k = 0; k < n; ++k) {
    const index_t j = order[static_cast<std::size_t>(k)];
    const double sigma = norms[static_cast<std::size_t>(j)];
    s[static_cast<std::size_t>(k)] = sigma;
    if (sigma > 0.0) {
      for (index_t i = 0; i < m; ++i) {
        u[at(m, i, k)] = w[at(m, i, j)] / sigma;
      }
    }
    for (index_t i = 0; i < n; ++i) {
      v[at(n, i, k)] = vv[at(n, i, j)];
    }
  }
}

bool SmallLu::factor(index_t n, const double* a, index_t lda) {
  n_ = n;
  lu_.resize(static_cast<std::size_t>(n * n));
  pivots_.resize(static_cast<std::size_t>(n));
  for (index_t j = 0; j < n; ++j) {
    for (index_t i = 0; i < n; ++i) {
      lu_[at(n, i, j)] = a[at(lda, i, j)];
    }
  }
  bool regular = true;
  for (index_t k = 0; k < n; ++k) {
    index_t p = k;
    for (index_t i = k + 1; i < n; ++i) {
      if (std::abs(lu_[at(n, i, k)]) > std::abs(lu_[at(n, p, k)])) {
        p = i;
      }
    }
    pivots_[static_cast<std::size_t>(k)] = p;
    if (p != k) {
      for (index_t j = 0; j < n; ++j) {
        std::swap(lu_[at(n, k, j)], lu_[at(n, p, j)]);
      }
    }
    const double pivot = lu_[at(n, k, k)];
    if (pivot == 0.0) {
      regular = false;
      continue;
    }
    for (index_t i = k + 1; i < n; ++i) {
      lu_[at(n, i, k)] /= pivot;
    }
    for (index_t j = k + 1; j < n; ++j) {
      const double f = lu_[at(n, k, j)];
      if (f == 0.0) {
        continue;
      }
      for (index_t i = k + 1; i < n; ++i) {
        lu_[at(n, i, j)] -= lu_[at(n, i, k)] * f;
      }
    }
  }
  return regular;
}

void SmallLu::solve(double* x, index_t ldx, index_t nrhs) const {
  const index_t n = n_;
  for (index_t c = 0; c < nrhs; ++c) {
    double* b = x + static_cast<std::size_t>(ldx * c);
    for (index_t k = 0; k < n; ++k) {
      const index_t p = pivots_[static_cast<std::size_t>(k)];
      if (p != k) {
        std::swap(b[k], b[p]);
      }
    }
    for (index_t j = 0; j < n; ++j) {
      const double f = b[j];
      for (index_t i = j + 1; i < n; ++i) {
        b[i] -= lu_[at(n, i, j)] * f;
      }
    }
    for (index_t j = n - 1; j >= 0; --j) {
      b[j] /= lu_[at(n, j, j)];
      const double f = b[j];
      for (index_t i = 0; i < j; ++i) {
        b[i] -= lu_[at(n, i, j)] * f;
      }
    }
  }
}

}  // namespace bem::hmatrix
