#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a plain debug build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (any sanitizer report fails its test).
# Before them every fuzz target runs for 20 seconds (scripts/fuzz.sh), so a crash the
# fuzzers find fails the run too. After them the web build (scripts/web.sh) and its tests in
# headless Chromium (tests/web/), against the debug build's native frames.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --test
jobs=$(nproc)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
echo "== fuzz targets, 20 s each"
if ! "$root/scripts/fuzz.sh" 20; then
  status=1
fi
for variant in debug sanitize; do
  build="$root/build/$variant"
  flags=(-DCMAKE_BUILD_TYPE=Debug)
  [[ $variant == sanitize ]] && flags+=(-DVELQUOR_SANITIZE=ON -DVELQUOR_BUILD_BENCH=OFF)
  echo "== $variant build"
  cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" >/dev/null
  ninja -C "$build" -j "$jobs"
  echo "== $variant tests"
  if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300; then
    status=1
  fi
done
echo "== web build and browser tests"
if ! "$root/scripts/web.sh" build; then
  status=1
elif ! (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error &&
        VELQUOR_NATIVE="$root/build/debug" node run.mjs); then
  status=1
fi
exit $status
