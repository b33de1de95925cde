#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer. Any failure or sanitizer report fails.
#
# Every step that waits is bounded (scripts/bounded.sh), and the whole command by 85 minutes,
# below CI's hard limit: a step that reaches its bound is named and the command fails.
# VELDRA_TIMEOUT_SCALE multiplies every bound.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bounded.sh
VELDRA_DEADLINE=$(($(date +%s) + $(bound_seconds 5100)))
export VELDRA_DEADLINE VELDRA_TIMEOUT_SCALE
bash scripts/install-deps.sh
jobs=$(nproc)
# Every test has its own TIMEOUT property; --timeout covers any that lacks one.
test_timeout=$(bound_seconds 600)
bash scripts/build.sh build
bounded "unit, integration and widget tests" 2400 \
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout "$test_timeout"
# The Debian packages of that build, checked by lintian (about ten seconds).
bash scripts/check-package.sh build
# No benchmarks there: they are not run under the sanitizers.
# Line tables (-g1) are all the reports need, and they build a quarter faster than -g.
bash scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DVELDRA_SANITIZE=ON -DVELDRA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bounded "tests under the sanitizers" 3000 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout "$test_timeout"
# Fuzz the manager's readers for a bounded time (clang, libFuzzer).
bash scripts/test-fuzz.sh
# The libraries as the outside processor loads them: a gfortran caller on Linux, and the 32-bit
# Windows DLLs under Wine (export tables, a Windows host and a Windows Fortran caller).
# Both compare against the libraries and the C++ host of the Release build above.
VELDRA_REFERENCE_BUILD=build bash scripts/test-fortran.sh
VELDRA_REFERENCE_BUILD=build bash scripts/test-windows.sh
echo "test command: all stages passed in $SECONDS s"
