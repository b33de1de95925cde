#!/usr/bin/env bash
# A real Fortran caller on Linux: builds the libraries and the C++ test host, lets the host
# write the example cases and its rigidez, then builds the gfortran program that links the
# three libraries through libs/fortran/bem_interface.f90 and calls each with the arrays in
# Fortran order. Its rigidez must equal the host's: both call the same library binaries, so
# the tolerance is zero. Exits non-zero on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/bounded.sh
bash scripts/install-deps.sh gfortran

# The libraries and the C++ host of a Release build: VELDRA_REFERENCE_BUILD names one already
# configured (the test command passes its own), else they are built here.
linux=${VELDRA_REFERENCE_BUILD:-build-fortran/linux}
if [ -z "${VELDRA_REFERENCE_BUILD:-}" ]; then
  bounded "Fortran: configure the libraries" 600 \
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRA_WERROR=ON \
    -DVELDRA_MANAGER=OFF -DVELDRA_TOOLS=OFF >/dev/null
fi
bounded "Fortran: build the libraries" 1200 \
  cmake --build "$linux" -j "$(nproc)" --target bem_host
linux=$(cd "$linux" && pwd)
bounded "Fortran: configure the caller" 600 \
  cmake -S tests/fortran -B build-fortran/caller -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELDRA_WERROR=ON -DVELDRA_LIBRARY_DIR="$linux/libs" >/dev/null
bounded "Fortran: build the caller" 600 cmake --build build-fortran/caller -j "$(nproc)"

run=build-fortran/run
rm -rf "$run"
mkdir -p "$run"
(cd "$run" && printf '\n\n' |
  bounded "Fortran: bem_host" 600 \
    "$linux/tests/windows/bem_host" report.txt "$linux/libs" ../../examples . \
    >console.txt 2>host.log) || { cat "$run/host.log"; exit 1; }
cases=$(cd "$run" && ls -- *.case | sed 's/\.case$//')
status=0
(cd "$run" && bounded "Fortran: fortran_caller" 600 ../caller/fortran_caller . 0 $cases) ||
  status=1
echo "time: $SECONDS s"
if [ $status -ne 0 ]; then
  echo "test-fortran: FAILED"
  exit 1
fi
echo "test-fortran: the Fortran caller agrees with the C++ host"
