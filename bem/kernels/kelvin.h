// Kelvin's solution for a unit point force in the infinite elastic solid.
#pragma once

#include "kernel.h"

namespace bem::kernels {

struct Kelvin {
  // U(l,m) = (A/r) [(3 - 4nu) delta_lm + rd_l rd_m]
  // P(l,m) = -(B/r^2) {[(1 - 2nu) delta_lm + 3 rd_l rd_m] drdn - (1 - 2nu)(rd_l n_m - rd_m n_l)}
  // with rd = r_i / r and drdn = rd . n; A = cteu, B = ctep.
  // S, the type of the element's values (scales and normal), is double, or the vector type
  // when each lane holds another element.
  template <class T, class S = double>
  BEM_KERNEL_INLINE static void solfund(double nu,
                                        PointValue<T> r,
                                        PointValue<T> r1,
                                        PointValue<T> r2,
                                        PointValue<T> r3,
                                        PointValue<T> /*rimg*/,
                                        PointValue<T> /*zc*/,
                                        double /*c*/,
                                        PointValue<T> /*z*/,
                                        double /*cnu1*/,
                                        double /*cnu12*/,
                                        double /*cnu34*/,
                                        double /*cnu32*/,
                                        double /*cnu54*/,
                                        S cteu,
                                        S ctep,
                                        T* ufund,
                                        T* pfund,
                                        S n1,
                                        S n2,
                                        S n3) {
    const T rd[3] = {r1 / r, r2 / r, r3 / r};
    const S n[3] = {n1, n2, n3};
    const T drdn = n1 * rd[0] + n2 * rd[1] + n3 * rd[2];
    const double c34 = 3.0 - nu * 4.0;
    const double c12 = 1.0 - nu * 2.0;
    const T ur = cteu / r;
    const T pr = -(ctep / (r * r));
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
