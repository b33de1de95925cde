// Kelvin's solution for a unit point force in the infinite elastic solid.
#pragma once

#include "kernel.h"

namespace bem::kernels {

struct Kelvin {
  // U(l,m) = (A/r) [(3 - 4nu) delta_lm + rd_l rd_m]
  // P(l,m) = -(B/r^2) {[(1 - 2nu) delta_lm + 3 rd_l rd_m] drdn - (1 - 2nu)(rd_l n_m - rd_m n_l)}
  // with rd = r_i / r and drdn = rd . n; A = cteu, B = ctep.
  template <class T, class S = double>
  BEM_KERNEL_INLINE static void solfund(const KernelArguments<T, S>& k, T* ufund, T* pfund) {
    const T r = k.r;
    const T rd[3] = {k.r1 / r, k.r2 / r, k.r3 / r};
    const S n[3] = {k.n1, k.n2, k.n3};
    const T drdn = k.n1 * rd[0] + k.n2 * rd[1] + k.n3 * rd[2];
    const double c34 = 3.0 - k.nu * 4.0;
    const double c12 = 1.0 - k.nu * 2.0;
    const T ur = k.cteu / r;
    const T pr = -(k.ctep / (r * r));
    for (int m = 0; m < 3; ++m) {
      for (int l = 0; l < 3; ++l) {
        const double delta = l == m ? 1.0 : 0.0;
        ufund[l + 3 * m] = ur * (c34 * delta + rd[l] * rd[m]);
        pfund[l + 3 * m] =
            pr * ((c12 * delta + 3.0 * rd[l] * rd[m]) * drdn - c12 * (rd[l] * n[m] - rd[m] * n[l]));
      }
    }
  }
};

}  // namespace bem::kernels
