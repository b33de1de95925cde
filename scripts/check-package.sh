#!/usr/bin/env bash
# Makes the Debian packages of a built build folder with cpack (veldra, and veldra-mpi when the
# build has bemrun-mpi) into BUILD/packages and runs lintian on them:
#   bash scripts/check-package.sh [BUILD]      (default: build; build it first)
# Fails on any lintian error, and on any warning but the ones kept below:
# - shared-library-lacks-version, package-name-doesnt-match-sonames: the libraries are loaded
#   by their file names (libbemfull.so ...) by the outside processor and by bemrun; their one
#   entry point is fixed by that processor, so there is no versioned interface to name, and
#   they ship with the programs that load them rather than as a library package of their own.
# - maintscript-calls-ldconfig: cpack's maintainer scripts call ldconfig; the package also has
#   the ldconfig trigger lintian asks for, so the call only repeats what the trigger does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bounded.sh
build=${1:-build}
kept_warnings='shared-library-lacks-version|package-name-doesnt-match-sonames|maintscript-calls-ldconfig'

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "check-package: $build is not a configured build folder (bash scripts/build.sh $build)" >&2
  exit 2
fi
if ! command -v lintian >/dev/null; then
  echo "check-package: lintian is missing (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi
out=$(cd "$build" && pwd)/packages
rm -rf "$out"
mkdir -p "$out"
bounded "package: cpack" 600 cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  {
    cat "$out/cpack.log" >&2
    echo "check-package: cpack failed (is $build built?)" >&2
    exit 1
  }
packages=("$out"/*.deb)
[ -e "${packages[0]}" ] || {
  echo "check-package: cpack made no package in $out" >&2
  exit 1
}
for p in "${packages[@]}"; do
  echo "== ${p##*/}"
  dpkg-deb --field "$p" Package Version Depends Recommends
done
# lintian's own exit status follows its fail-on setting; the tags decide here.
report=$(bounded "package: lintian" 600 lintian --fail-on none "${packages[@]}" 2>&1 |
  grep -v 'running with root privileges' || true)
[ -z "$report" ] || printf '%s\n' "$report"
errors=$(grep -E '^E: ' <<<"$report" || true)
warnings=$(grep -E '^W: ' <<<"$report" | grep -vE "^W: [^ ]+ ($kept_warnings)( |$)" || true)
if [ -n "$errors$warnings" ]; then
  echo "check-package: lintian reports errors or warnings not kept:" >&2
  printf '%s\n' "$errors" "$warnings" | grep -v '^$' >&2
  exit 1
fi
echo "check-package: ${#packages[@]} package(s) in $out, no lintian error, only the kept warnings"
