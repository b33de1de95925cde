// What every fundamental solution receives and returns.
//
// r = field point minus source point. Results are 3 x 3, column-major: U(l, m) at
// ufund[(l-1) + 3(m-1)] is displacement component m at the field point due to a unit force in
// direction l at the source point, times the scale cteu; P(l, m) likewise the traction
// component m on the surface of unit normal n, times ctep. Every kernel writes all eighteen
// entries on every call and keeps no state. Each is a struct with
//   template <class T, class S> static void solfund(const KernelArguments<T, S>& k,
//                                                   T* ufund, T* pfund);
#pragma once

// The kernels are templates on the type of their per-point values: double, or a vector of
// doubles holding several integration points, one per lane (the element integration's batched
// route). Every operation is written once, so each lane rounds exactly as the scalar code does.
// They are forced inline so that a vector instance is compiled for the instruction set of the
// routine that calls it.
#if defined(__GNUC__)
#define BEM_KERNEL_INLINE __attribute__((always_inline)) inline
#define BEM_KERNEL_LAMBDA __attribute__((always_inline))
#else
#define BEM_KERNEL_INLINE inline
#define BEM_KERNEL_LAMBDA
#endif

namespace bem::kernels {

// The arguments of one evaluation, the same for every kernel; each reads those its solution
// needs. T is the type of the per-point values and S that of the element's values (the scale
// factors and the normal): double, or T a vector when each lane holds another integration
// point, and S a vector too when each lane holds another element.
template <class T, class S = double>
struct KernelArguments {
  double nu;                                // Poisson's ratio
  T r, r1, r2, r3;                          // distance and field point minus source point
  T rimg;                                   // distance to the source's image in x3 = 0
  T zc;                                     // x3 + s3
  double c;                                 // s3, the source's depth
  T z;                                      // x3, the field point's depth
  double cnu1, cnu12, cnu34, cnu32, cnu54;  // 1-nu, 1-2nu, 3-4nu, 3-2nu, 5-4nu
  S cteu, ctep;                             // displacement and traction scale factors
  S n1, n2, n3;                             // unit normal of the element
};

// The arguments of one point in scalars.
using KernelPoint = KernelArguments<double>;

}  // namespace bem::kernels
