#include "cpu_dispatch.h"

namespace bem::cpu {
namespace {

Features detect() {
  Features f;
#if defined(BEM_X86_VECTOR_CODE)
  __builtin_cpu_init();
  f.avx2 = __builtin_cpu_supports("avx2");
  f.fma = __builtin_cpu_supports("fma");
  f.avx512f = __builtin_cpu_supports("avx512f");
#endif
  return f;
}

}  // namespace

const Features& features() {
  static const Features detected = detect();
  return detected;
}

}  // namespace bem::cpu
