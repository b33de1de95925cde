#!/usr/bin/env bash
# The libraries as the 32-bit Windows processor loads them: cross-builds bemfull.dll,
# bemdeep.dll and bemsurf.dll with MinGW-w64, checks their export and import tables, and runs
# the Windows test host and the Windows Fortran caller under Wine. Both must agree with the
# Linux build: rigidez to a relative 1e-12, the report and console texts line for line (line
# ends normalised, time digits masked). Exits non-zero on any difference.
#
# Where the machine cannot run 32-bit x86 code itself (its kernel has IA-32 emulation off),
# 32-bit Wine runs under QEMU's user-mode emulation, registered for i386 programs (as root).
# There every Wine process takes about a minute to start.
# VELDRA_WINE_EMULATION=qemu chooses the emulation where the machine does not need it.
#
# Every wait is bounded (scripts/bounded.sh; VELDRA_TIMEOUT_SCALE scales the bounds): a step
# that reaches its bound is named and the script fails. The script starts the Wine server
# itself and ends it, with every Wine process of the prefix, after booting the prefix and on
# exit: processes that a prefix leaves idle (explorer.exe, winedevice.exe) never end by
# themselves under the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/bounded.sh
objdump=i686-w64-mingw32-objdump
export WINEDEBUG=-all WINEPREFIX=${VELDRA_WINEPREFIX:-$root/build-win32/wineprefix}
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or browser installer in a fresh prefix
unset DISPLAY                             # console programs only; no window may open

# The Wine server of this prefix, started in the foreground so that its process id is known
# and it can always be ended; its output goes to a file, never to the caller's pipe.
wineserver_pid=
start_wineserver() {
  mkdir -p "$WINEPREFIX"
  wineserver --foreground --persistent >>"$root/build-win32/wineserver.log" 2>&1 \
    {bounded_stderr}>&- &
  wineserver_pid=$!
  # Wine programs started before the server listens would start a server of their own. The
  # server works in the folder of its socket.
  local dir waited=0 limit
  limit=$(bound_seconds 300)
  until dir=$(readlink "/proc/$wineserver_pid/cwd") && [ -S "$dir/socket" ]; do
    if ! kill -0 "$wineserver_pid" 2>/dev/null; then
      echo "the Wine server ended at its start; see build-win32/wineserver.log" >&2
      return 1
    fi
    if [ $waited -ge "$limit" ]; then
      echo "TIMEOUT: step 'Wine: server start' did not finish within its bound of $limit s" >&2
      return 124
    fi
    sleep 1
    waited=$((waited + 1))
  done
}
# Ends every process of the prefix and then the server (which writes the registry on the
# way out); SIGKILL if it is still there after its bound.
stop_wineserver() {
  [ -n "$wineserver_pid" ] || return 0
  local status=0 waited=0 limit
  bounded "Wine: wineserver -k" 300 wineserver -k || status=$?
  limit=$(bound_seconds 60)
  while kill -0 "$wineserver_pid" 2>/dev/null && [ $waited -lt "$limit" ]; do
    sleep 1
    waited=$((waited + 1))
  done
  if kill -0 "$wineserver_pid" 2>/dev/null; then
    echo "TIMEOUT: step 'Wine: server exit' did not finish within its bound of $limit s" >&2
    kill -KILL "$wineserver_pid" 2>/dev/null || true
    status=124
  fi
  wait "$wineserver_pid" 2>/dev/null || true
  wineserver_pid=
  return $status
}
# On failure the step times show where the time went.
trap 'exit_status=$?; stop_wineserver || true; [ $exit_status -eq 0 ] || step_times' EXIT
trap 'exit 143' TERM INT HUP

step "packages"
if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  bounded "packages: apt-get update" 600 apt-get -o DPkg::Lock::Timeout=300 update -q
fi
bash scripts/install-deps.sh gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix \
  binutils-mingw-w64-i686 gfortran-mingw-w64-i686 wine wine32

# VELDRA_WINE_EMULATION=qemu takes the emulated route even where 32-bit programs run natively,
# to try on any machine what CI machines without IA-32 support do.
if [ "${VELDRA_WINE_EMULATION:-}" = qemu ] ||
  ! bounded "Wine: wine --version" 300 /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "32-bit x86 programs run under QEMU user-mode emulation"
  bash scripts/install-deps.sh qemu-user-static
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    # 32-bit little-endian ELF executables and shared objects of machine 3 (i386).
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >/proc/sys/fs/binfmt_misc/register
  fi
  bounded "Wine under QEMU: wine --version" 300 /usr/lib/wine/wine --version >/dev/null
fi

step "32-bit Windows DLLs"
bounded "32-bit Windows DLLs: configure" 600 \
  cmake -S . -B build-win32 -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DVELDRA_WERROR=ON -DVELDRA_TESTS=OFF -DVELDRA_MANAGER=OFF -DVELDRA_TOOLS=OFF >/dev/null
bounded "32-bit Windows DLLs: build" 1200 cmake --build build-win32 -j "$(nproc)"

step "export and import tables"
failed=0
for entry in bemfull:kelvin3d bemdeep:mindlin3d bemsurf:boussinesq_cerruti3d; do
  lib=${entry%%:*}
  bounded "export and import tables: $lib" 120 \
    python3 tests/windows/check_dll.py "$objdump" "build-win32/libs/$lib/$lib.dll" \
    "_${entry##*:}@44" KERNEL32.dll msvcrt.dll || failed=1
done

step "Windows test host and Fortran caller"
bounded "Windows test host and Fortran caller: configure" 600 \
  cmake -S tests/windows -B build-win32/host -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DVELDRA_WERROR=ON -DVELDRA_FORTRAN=ON >/dev/null
bounded "Windows test host and Fortran caller: build" 900 \
  cmake --build build-win32/host -j "$(nproc)"
for exe in bem_host fortran_caller; do
  bounded "import table: $exe" 120 \
    python3 - "$objdump" "build-win32/host/$exe.exe" <<'PY' || failed=1
import re, subprocess, sys
imports = re.findall(r"DLL Name: (\S+)", subprocess.run([sys.argv[1], "-p", sys.argv[2]],
                     check=True, capture_output=True, text=True).stdout)
ok = sorted(i.lower() for i in imports) == ["kernel32.dll", "msvcrt.dll"]
print(f"{sys.argv[2]}: imports {imports}: {'ok' if ok else 'needs more than the system DLLs'}")
sys.exit(0 if ok else 1)
PY
done

step "Linux reference"
# A Release build's libraries and host: VELDRA_REFERENCE_BUILD names one already configured
# (the test command passes its own), else they are built here.
linux=${VELDRA_REFERENCE_BUILD:-build-win32/linux}
if [ -z "${VELDRA_REFERENCE_BUILD:-}" ]; then
  bounded "Linux reference: configure" 600 \
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRA_WERROR=ON \
    -DVELDRA_MANAGER=OFF -DVELDRA_TOOLS=OFF >/dev/null
fi
bounded "Linux reference: build" 1200 \
  cmake --build "$linux" -j "$(nproc)" --target bem_host
linux=$(cd "$linux" && pwd)
run=build-win32/run
rm -rf "$run"
mkdir -p "$run/linux" "$run/wine" "$run/dlls"
cp build-win32/libs/*/*.dll "$run/dlls/"
(cd "$run/linux" && printf '\n\n' |
  bounded "Linux reference: bem_host" 600 \
    "$linux/tests/windows/bem_host" report.txt "$linux/libs" ../../../examples . \
    >console.txt 2>host.log) || { cat "$run/linux/host.log"; exit 1; }
cases=$(cd "$run/linux" && ls -- *.case | sed 's/\.case$//')

step "Wine prefix"
# A booted prefix has the system DLLs; the registry files alone are written even when every
# Wine process failed to start.
booted=$WINEPREFIX/drive_c/windows/system32/kernel32.dll
start_wineserver
status=0
if [ ! -f "$booted" ]; then
  # wineboot's own status is not the verdict (the system DLLs are); its bound is. Its errors
  # go to the log.
  WINEDEBUG=err+all bounded "Wine prefix: wineboot -i" 1200 \
    wineboot -i >"$root/build-win32/wineboot.log" 2>&1 || status=$?
  [ $status -ne 124 ] || exit 1
fi
# Nothing waits for the prefix's idle processes: they end here with the server.
stop_wineserver
if [ ! -f "$booted" ]; then
  echo "the Wine prefix $WINEPREFIX was not created (wineboot exit status $status);" \
    "build-win32/wineboot.log ends with:" >&2
  tail -n 20 "$root/build-win32/wineboot.log" >&2
  exit 1
fi
start_wineserver

step "Windows test host and Fortran caller under Wine"
# The report file name has a blank: the DLL must split the Windows command line itself.
(cd "$run/wine" && printf '\n\n' |
  bounded "Wine: bem_host.exe" 1200 \
    wine ../../host/bem_host.exe "report file.txt" ../../libs ../../../examples . \
    >console.txt 2>host.log) &
host=$!
(cd "$run/linux" && export BEM_DLL_DIR=../dlls && bounded "Wine: fortran_caller.exe" 1200 \
  wine ../../host/fortran_caller.exe . 1e-12 $cases >fortran-wine.txt 2>&1) &
fortran=$!
host_status=0
wait $host || host_status=$?
fortran_status=0
wait $fortran || fortran_status=$?
stop_wineserver || failed=1
cat "$run/wine/host.log"
if [ $host_status -ne 0 ]; then
  echo "Wine: bem_host.exe failed (exit status $host_status)"
  failed=1
fi
cat "$run/linux/fortran-wine.txt"
if [ $fortran_status -ne 0 ]; then
  echo "Wine: fortran_caller.exe failed (exit status $fortran_status)"
  failed=1
fi

step "comparison with the Linux build"
compare() { bounded "comparison: $1" 300 python3 tests/windows/compare.py "$@"; }
compare matrices "$run/linux" "$run/wine" 1e-12 || failed=1
compare text "$run/linux/report.txt" "$run/wine/report file.txt" || failed=1
compare text "$run/linux/console.txt" "$run/wine/console.txt" || failed=1
compare line-ends "$run/wine/report file.txt" crlf || failed=1
compare line-ends "$run/linux/report.txt" lf || failed=1

step "figures"
ls -l build-win32/libs/*/*.dll | awk '{print $5, $9}'
step_times
echo "time: $SECONDS s"
if [ $failed -ne 0 ]; then
  echo "test-windows: FAILED"
  exit 1
fi
echo "test-windows: all checks passed"
