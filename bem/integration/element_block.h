// The 3 x 9 element blocks and the per-point work shared by the element integrators.
#pragma once

#include <cmath>

#include "../kernels/kernel.h"
#include "../triangulo.h"

namespace bem {

// Column of component m (1..3) at local node k (1..3) in an element block: 3(k - 1) + m.
constexpr int local_dof(int k, int m) {
  return 3 * (k - 1) + m;
}

// ge or he of one source point and one element, column-major 3 x 9: row l is the force
// direction at the source, column local_dof(k, m) component m at local node k.
struct ElementBlock {
  double v[27];
  double& operator()(int l, int col) { return v[(l - 1) + 3 * (col - 1)]; }
  double operator()(int l, int col) const { return v[(l - 1) + 3 * (col - 1)]; }
};

// Material combinations formed once per integration call.
struct Material {
  double nu, cnu1, cnu12, cnu34, cnu32, cnu54;
};
inline Material material(double pois) {
  return {pois, 1.0 - pois, 1.0 - pois * 2.0, 3.0 - pois * 4.0, 3.0 - pois * 2.0, 5.0 - pois * 4.0};
}

// The kernels' scale factors of element e: cteu = area / ((1 - nu) G pi 16) and
// ctep = G cteu 2, each product formed left to right, as stored results have them.
inline double element_cteu(const Problem& p, index_t e) {
  return p.area(e, 1) / ((1.0 - p.pois) * p.gmod * p.pi * 16.0);
}
inline double element_ctep(const Problem& p, double cteu) {
  return p.gmod * cteu * 2.0;
}

// The kernel's arguments but for the field point's: the material's, the source's depth c and
// the element's scale factors and normal. The caller sets r, r1, r2, r3, rimg, zc and z.
template <class T, class S>
BEM_KERNEL_INLINE kernels::KernelArguments<T, S> element_arguments(
    const Material& mat, double c, S cteu, S ctep, const S n[3]) {
  kernels::KernelArguments<T, S> k{};
  k.nu = mat.nu;
  k.c = c;
  k.cnu1 = mat.cnu1;
  k.cnu12 = mat.cnu12;
  k.cnu34 = mat.cnu34;
  k.cnu32 = mat.cnu32;
  k.cnu54 = mat.cnu54;
  k.cteu = cteu;
  k.ctep = ctep;
  k.n1 = n[0];
  k.n2 = n[1];
  k.n3 = n[2];
  return k;
}

// Evaluates the kernel at field point x (seen from source s) with the scale factors cteu and
// ctep. Only the depths s3 and x3 are absolute; everything else is relative to s.
template <class Kernel>
inline void evaluate_kernel(const Material& mat,
                            const double s[3],
                            const FieldPoint& x,
                            const double n[3],
                            double cteu,
                            double ctep,
                            double* ufund,
                            double* pfund) {
  kernels::KernelPoint k = element_arguments<double>(mat, s[2], cteu, ctep, n);
  k.r1 = x.r[0];
  k.r2 = x.r[1];
  k.r3 = x.r[2];
  k.r = std::sqrt(k.r1 * k.r1 + k.r2 * k.r2 + k.r3 * k.r3);
  k.z = x.z;
  k.zc = s[2] + x.z;
  k.rimg = std::sqrt(k.r1 * k.r1 + k.r2 * k.r2 + k.zc * k.zc);
  Kernel::solfund(k, ufund, pfund);
}

// Adds one integration point's kernels into the blocks: ge(l, local_dof(k, m)) +=
// weigh(U(l, m), k) and the same for he with P. `weigh` applies the integrator's own factors
// in the integrator's own order, which decides the last bits of every sum.
template <class Weigh>
inline void accumulate(
    const double* U, const double* P, Weigh weigh, ElementBlock& ge, ElementBlock& he) {
  for (int k = 1; k <= 3; ++k) {
    for (int m = 1; m <= 3; ++m) {
      for (int l = 1; l <= 3; ++l) {
        ge(l, local_dof(k, m)) += weigh(U[(l - 1) + 3 * (m - 1)], k);
        he(l, local_dof(k, m)) += weigh(P[(l - 1) + 3 * (m - 1)], k);
      }
    }
  }
}

}  // namespace bem
