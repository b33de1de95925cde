#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in a separate folder and runs each for a bounded time on a seed corpus from tests/. Any crash,
# sanitizer report or failed check fails; the input that caused it is kept in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bounded.sh
bash scripts/install-deps.sh clang libclang-rt-14-dev
dir=${VELDRA_FUZZ_BUILD:-build-fuzz}
seconds=${VELDRA_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ bounded "fuzzing: configure" 600 \
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDRA_FUZZ=ON -DVELDRA_TESTS=OFF -DVELDRA_TOOLS=OFF -DVELDRA_WERROR=ON
bounded "fuzzing: build" 1800 \
  cmake --build "$dir" -j "$(nproc)" --target export_conversion_fuzzer model_data_file_fuzzer

data=tests/manager/core/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each fuzzer is one process on one core: the two run side by side, each for the full time,
# its output in its own log, printed once both have ended (whole on a failure, the final
# figures otherwise).
run() {
  local target=$1
  shift
  mkdir -p "$work/$target"
  cp "$@" "$work/$target/"
  # libFuzzer stops by itself after max_total_time; the bound adds room for its start and
  # for the last input (at most -timeout).
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    bounded "fuzzing: $target" $((seconds + 300)) \
    "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/fuzz/$target-" "$work/$target" \
    >"$dir/fuzz/$target.log" 2>&1
}
run export_conversion_fuzzer "$data"/*.adf &
conversion=$!
run model_data_file_fuzzer "$data"/*.model.ref &
model=$!
failed=()
wait "$conversion" || failed+=(export_conversion_fuzzer)
wait "$model" || failed+=(model_data_file_fuzzer)
for target in export_conversion_fuzzer model_data_file_fuzzer; do
  echo "== $target: ${seconds} s (log: $dir/fuzz/$target.log)"
  if [[ " ${failed[*]} " == *" $target "* ]]; then
    cat "$dir/fuzz/$target.log"
  else
    grep -E "^(Done [0-9]+ runs|stat::)" "$dir/fuzz/$target.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
