#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ and prints what they did.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Builds build/fuzz (clang, VELQUOR_FUZZ=ON, address and undefined behaviour sanitizers)
# when it is missing or out of date, writes the seed inputs to build/fuzz/seeds, and runs
# every target (or the ones named) for SECONDS each (default 60), as many at once as there
# are cores (FUZZ_JOBS=N to use fewer); with fewer cores than targets they run in rounds.
# New inputs are kept in build/fuzz/corpus/TARGET for the next run, crash inputs go to
# build/fuzz/crashes/TARGET and the fuzzers' logs to build/fuzz/logs. Prints a table (target,
# runs, runs a second, edges covered and how many of them are new in this run, inputs added
# to the corpus, crashes), then the targets as "fuzz: N passed, N failed", and exits 1 when
# any target crashed (or could not run), 2 for a wrong command line. VELQUOR_WERROR=ON in
# the environment makes compiler warnings errors (scripts/test.sh sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
all_targets=(map enhanced logo keyscript import png gif sheets places music)

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
}

seconds=60
targets=()
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    *[!0-9]*)
      if [[ " ${all_targets[*]} " == *" $arg "* ]]; then targets+=("$arg"); else
        echo "fuzz.sh: unknown target '$arg' (targets: ${all_targets[*]})" >&2; exit 2
      fi ;;
    *) seconds=$arg ;;
  esac
done
[[ ${#targets[@]} -eq 0 ]] && targets=("${all_targets[@]}")
if [[ $seconds -lt 1 ]]; then echo "fuzz.sh: SECONDS must be at least 1" >&2; exit 2; fi

jobs=${FUZZ_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[0-9]+$ ]] || [[ $jobs -lt 1 ]]; then echo "fuzz.sh: FUZZ_JOBS must be a positive number" >&2; exit 2; fi
[[ $jobs -gt ${#targets[@]} ]] && jobs=${#targets[@]}

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fuzz.sh: $tool is missing; scripts/setup.sh --test installs it" >&2; exit 1
  fi
done
echo "== fuzz build ($build)"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELQUOR_FUZZ=ON -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF -DVELQUOR_BUILD_SDL=ON \
  -DVELQUOR_WERROR="${VELQUOR_WERROR:-OFF}" >/dev/null
ninja -C "$build" -j "$jobs" $(printf 'fuzz_%s ' "${targets[@]}") fuzz_seeds | tail -n 1

"$build/fuzz/fuzz_seeds" "$build/seeds" >/dev/null
# The harnesses write their input files to a scratch folder of their own; one below a folder
# of this run keeps what a crashed fuzzer leaves there from piling up.
scratch=$(mktemp -d "${TMPDIR:-$( [[ -w /dev/shm ]] && echo /dev/shm || echo /tmp)}/velquor-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/logs"

run_target() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/crashes/$t" "$scratch/$t"
  local code=0
  TMPDIR="$scratch/$t" "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$t/" "$build/corpus/$t" "$build/seeds/$t" \
    >"$build/logs/$t.log" 2>&1 || code=$?
  echo "$code" >"$scratch/$t.status"
}

echo "== fuzzing ${targets[*]} for $seconds s each, $jobs at once"
started=$(date +%s)
declare -A before status
count_files() { find "$1" -maxdepth 1 -type f | wc -l; }
for t in "${targets[@]}"; do
  mkdir -p "$build/crashes/$t"
  before[$t]=$(count_files "$build/crashes/$t")
done
for t in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_target "$t" &
done
wait
elapsed=$(( $(date +%s) - started ))
for t in "${targets[@]}"; do status[$t]=$(cat "$scratch/$t.status" 2>/dev/null || echo 1); done

failed=0
printf '\n%-10s %12s %8s %9s %5s %7s %8s\n' target runs runs/s coverage new inputs crashes
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  inputs=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n 1)
  first=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  last=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
  found=$(( $(count_files "$build/crashes/$t") - ${before[$t]} ))
  new="-"
  [[ -n $first && -n $last ]] && new="+$(( last - first ))"
  printf '%-10s %12s %8s %9s %5s %7s %8s\n' "$t" "${runs:--}" "${rate:--}" "${last:--}" "$new" "${inputs:--}" "$found"
  if [[ $found -gt 0 || ${status[$t]} -ne 0 ]]; then failed=$((failed + 1)); fi
done
echo "($elapsed s in all; coverage: edges of the program's code reached; new: edges first reached in this"
echo " run; inputs: inputs added to the corpus in this run, for new edges or new counts of them)"

summary="fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
if [[ $failed -ne 0 ]]; then
  for t in "${targets[@]}"; do
    if [[ ${status[$t]} -ne 0 ]]; then
      echo
      echo "== $t stopped with status ${status[$t]}; the end of $build/logs/$t.log:"
      tail -n 40 "$build/logs/$t.log"
    fi
  done
  echo
  echo "Crash inputs are in $build/crashes/TARGET/. Replay one with build/fuzz/fuzz/fuzz_TARGET FILE;"
  echo "once the fault is mended, keep it as fuzz/regressions/TARGET/NAME so the test suite replays it."
  echo "$summary"
  exit 1
fi
echo "$summary"
