#!/usr/bin/env bash
# Installs a build into a scratch prefix, component by component, and checks the installed tree
# as a user meets it:
#   bash install_test.sh SOURCE BUILD WITH_MPI(0|1) WITH_MAN_PAGES(0|1)
# - every example file the README names is installed (the list is read from the README);
# - bin/ holds programs only, bemrun-mpi among them when the build has it;
# - every program has its manual page when the build makes them;
# - the manager finds its data folder and page in the installed tree, relative to itself (the
#   tree still works once moved), and --folders writes nothing into its start folder;
# - the installed bemrun runs an installed library on an installed example.
set -euo pipefail
source=$1 build=$2 with_mpi=$3 with_man=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldra-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

components=(runtime)
[ "$with_mpi" = 1 ] && components+=(mpi)
for component in "${components[@]}"; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >"$scratch/install.log" ||
    {
      cat "$scratch/install.log" >&2
      echo "FAIL: cmake --install --component $component" >&2
      exit 1
    }
done

# The README's examples: every "examples/<file>" it names.
mapfile -t examples < <(grep -oE 'examples/[A-Za-z0-9_.-]+' "$source/README.md" | sort -u)
[ "${#examples[@]}" -gt 0 ] || fail "no example named in $source/README.md"
for example in "${examples[@]}"; do
  [ -f "$prefix/share/doc/veldra/$example" ] ||
    fail "README names $example, not installed in share/doc/veldra/examples"
done

# bin/: programs only (ELF executables), and the expected ones.
expected=(bemrun veldra veldra-manager)
[ "$with_mpi" = 1 ] && expected+=(bemrun-mpi)
for program in "${expected[@]}"; do
  [ -f "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
for entry in "$prefix/bin"/* "$prefix/bin"/.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  name=${entry#"$prefix/"}
  if [ -L "$entry" ] || [ ! -f "$entry" ] || [ ! -x "$entry" ]; then
    fail "$name is not a program file"
  elif [ "$(head -c 4 "$entry" | od -An -c | tr -d ' ')" != '177ELF' ]; then
    fail "$name is not a program"
  elif [ "$with_man" = 1 ] && [ ! -f "$prefix/share/man/man1/${entry##*/}.1.gz" ]; then
    fail "$name has no manual page share/man/man1/${entry##*/}.1.gz"
  fi
done

# The manager, run from an empty start folder, and again once the tree is moved.
check_manager() {
  local tree=$1 start=$scratch/start-$2 out
  mkdir -p "$start"
  if ! out=$(cd "$start" && QT_QPA_PLATFORM=offscreen "$tree/bin/veldra-manager" --folders); then
    fail "veldra-manager --folders failed ($2)"
    return
  fi
  local want
  for want in "start folder: $start/" "data folder: $tree/share/veldra" \
    "page: $tree/share/veldra/index.htm"; do
    grep -qxF "$want" <<<"$out" || fail "veldra-manager --folders ($2): no line '$want' in:
$out"
  done
  [ -z "$(ls -A "$start")" ] || fail "veldra-manager --folders wrote into its start folder ($2)"
}
check_manager "$prefix" installed
mv "$prefix" "$scratch/moved"
check_manager "$scratch/moved" moved
mv "$scratch/moved" "$prefix"

# The installed bemrun finds the installed libraries by name.
mkdir -p "$scratch/run"
if ! (cd "$scratch/run" && env -u BEM_LIBRARY_PATH "$prefix/bin/bemrun" -q -o disk.npy bemsurf \
  "$prefix/share/doc/veldra/examples/disk-217.txt" >"$scratch/run.log" 2>&1); then
  cat "$scratch/run.log" >&2
  fail "the installed bemrun did not run the installed bemsurf"
elif [ ! -s "$scratch/run/disk.npy" ]; then
  fail "the installed bemrun wrote no disk.npy"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "installed tree: ${#examples[@]} README examples, programs ${expected[*]}, manager data found"
