#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a plain debug build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (any sanitizer report fails its test).
# Before them every fuzz target runs for 20 seconds (scripts/fuzz.sh), so a crash the
# fuzzers find fails the run too. After them the web build (scripts/web.sh) and its tests in
# headless Chromium (tests/web/), against the debug build's native frames. Every build makes
# compiler warnings errors (VELQUOR_WERROR).
#
# A step that fails does not stop the later ones (only the browser tests, which need the web
# build and the debug build's programs, are then not run). The run ends with one line a step,
# passed or failed, and the total as "N passed, N failed": the fuzz targets, CTest's tests of
# both builds and the browser tests, where a step that could not run its tests (a build that
# failed, say) counts as one failed. Exit status 1 when anything failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! "$root/scripts/setup.sh" --test; then
  echo "setup:          failed (nothing was built or run)"
  echo "0 passed, 1 failed"
  exit 1
fi
jobs=$(nproc)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export VELQUOR_WERROR=ON

logs=$(mktemp -d "${TMPDIR:-/tmp}/velquor-test-XXXXXX")
trap 'rm -rf "$logs"' EXIT
summary=()
passed=0
failed=0

# record STEP OK PASSED FAILED [NOTE]: a step's line for the summary (OK is 1 when it
# succeeded; NOTE, else what was counted, in brackets after it) and its counts.
record() {
  local step=$1 ok=$2 p=$3 f=$4 note=${5:-}
  passed=$((passed + p))
  failed=$((failed + f))
  local line="failed"
  [[ $ok -eq 1 ]] && line="passed"
  [[ -z $note && $((p + f)) -gt 0 ]] && note="$p passed, $f failed"
  [[ -n $note ]] && line+=" ($note)"
  summary+=("$(printf '%-15s %s' "$step:" "$line")")
}

# The "LABEL: N passed, N failed" line a runner printed last, as "N N"; empty when none.
counts() {
  sed -n "s/^$1: \([0-9][0-9]*\) passed, \([0-9][0-9]*\) failed\$/\1 \2/p" "$2" | tail -n 1
}

# record_counts STEP STATUS COUNTS: a step whose tests were counted ("N N", or empty when
# the runner printed no count: then the step is one failed test, or one passed).
record_counts() {
  local step=$1 status=$2 numbers=$3
  if [[ -n $numbers ]]; then
    local p f
    read -r p f <<<"$numbers"
    # A runner that failed without counting a failure (it stopped half way, say).
    [[ $status -ne 0 && $f -eq 0 ]] && f=1
    record "$step" "$((status == 0 && f == 0))" "$p" "$f"
  elif [[ $status -eq 0 ]]; then
    record "$step" 1 1 0
  else
    record "$step" 0 0 1 "it stopped with status $status before counting its tests"
  fi
}

echo "== fuzz targets, 20 s each"
"$root/scripts/fuzz.sh" 20 2>&1 | tee "$logs/fuzz"
record_counts "fuzz" "${PIPESTATUS[0]}" "$(counts fuzz "$logs/fuzz")"

debug_built=0
for variant in debug sanitize; do
  build="$root/build/$variant"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DVELQUOR_WERROR=ON)
  [[ $variant == sanitize ]] && flags+=(-DVELQUOR_SANITIZE=ON -DVELQUOR_BUILD_BENCH=OFF)
  label=$variant
  [[ $variant == sanitize ]] && label=sanitizer
  echo "== $variant build"
  if ! cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" >/dev/null || ! ninja -C "$build" -j "$jobs"; then
    record "$label" 0 0 1 "the build failed, its tests did not run"
    continue
  fi
  [[ $variant == debug ]] && debug_built=1
  echo "== $variant tests"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$logs/$variant"
  status=${PIPESTATUS[0]}
  # CTest's closing line: "97% tests passed, 3 tests failed out of 100".
  numbers=$(sed -n 's/^[0-9]*% tests passed, \([0-9][0-9]*\) tests\{0,1\} failed out of \([0-9][0-9]*\)$/\1 \2/p' \
              "$logs/$variant" | tail -n 1)
  if [[ -n $numbers ]]; then
    read -r f total <<<"$numbers"
    numbers="$((total - f)) $f"
  fi
  record_counts "$label" "$status" "$numbers"
done

echo "== web build"
web_built=0
if "$root/scripts/web.sh" build; then
  web_built=1
  record "web build" 1 0 0
else
  record "web build" 0 0 1
fi

echo "== browser tests"
if [[ $web_built -eq 0 || $debug_built -eq 0 ]]; then
  why="the web build failed"
  [[ $debug_built -eq 0 ]] && why="the debug build failed"
  echo "not run: $why"
  record "browser tests" 0 0 1 "not run: $why"
elif ! (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error); then
  record "browser tests" 0 0 1 "npm ci failed"
else
  (cd "$root/tests/web" && VELQUOR_NATIVE="$root/build/debug" node run.mjs) 2>&1 | tee "$logs/browser"
  record_counts "browser tests" "${PIPESTATUS[0]}" "$(counts browser "$logs/browser")"
fi

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
