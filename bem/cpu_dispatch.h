// The processor's instruction sets, detected once per process, and which builds carry code for
// the wider ones (internal to the core).
//
// Two parts of the core have one version per instruction set, compiled for it by target
// attributes so that the libraries still run on any x86-64 processor, and each uses the widest
// version that its build carries and the processor runs:
//   - the dense products' kernel sets (numerics/kernels.h): portable (4 x 4 tile), AVX2 with
//     FMA (8 x 6), AVX-512 (24 x 8). The FMA sets round each term of a sum once, the portable
//     set twice, so a processor without FMA gives other last bits; within a process every
//     product uses the same set, whatever the blocking and the threads.
//   - the batched regular rule of the element integration (integration/regular_batch.h): the
//     scalar route, 4 lanes (AVX2) or 8 lanes (AVX-512), all bit-identical to the scalar route.
//
// The choices can be overridden only from code, for the life of an object (tests and
// benchmarks; never while a computation runs): numerics::detail::ScopedKernels picks one of
// numerics::detail::supported_kernels(), ScopedRegularLanes one of supported_regular_lanes().
// No environment variable changes them.
#pragma once

// Builds that carry the x86-64 vector code: GCC or clang on x86-64, outside Windows (GCC for
// 64-bit Windows does not align the stack for the vectors it spills).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define BEM_X86_VECTOR_CODE 1
// The batched rule is written with GCC's vector extensions (__builtin_shuffle), which clang
// lacks.
#if !defined(__clang__)
#define BEM_X86_BATCHED_RULE 1
#endif
#endif

namespace bem::cpu {

// What the processor runs, among the instruction sets the core has code for.
struct Features {
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
};

// Detected on the first call and kept; all false in builds without BEM_X86_VECTOR_CODE.
const Features& features();

}  // namespace bem::cpu
