#!/usr/bin/env bash
# CPU use of the windowed viewer on a virtual X display (Xvfb), and how soon it shows its menu.
#
#   bench/cpu_usage.sh [DATA_ROOT]
#
# Prints: the time from start until the window is up and until the first menu frame is on
# screen; the CPU time the velquor process (all its threads) uses over 10 seconds in the menu
# and over 10 seconds in a map view waiting for a key, as a percentage of one core.
# Builds build/release when needed. Without DATA_ROOT, a scratch data root is made from the
# repository's LOGO files and the sample maps of `velquor-data demo`.
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh --test installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
seconds=10

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/setup.sh --test)" >&2; exit 1; }
done

if [[ ! -x "$build/hosts/velquor" || ! -x "$build/tools/velquor-data" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUOR_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$build" velquor velquor-data >/dev/null

work=$(mktemp -d)
xvfb_pid=""
velquor_pid=""
cleanup() {
  [[ -n "$velquor_pid" ]] && kill "$velquor_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ $# -ge 1 ]]; then
  data="$1"
else
  data="$work/data"
  mkdir -p "$data/DATA"
  cp "$root/DATA/LOGO.RAW" "$root/DATA/LOGO.FNT" "$data/DATA/"
  if ! "$build/tools/velquor-data" demo --keep-existing "$data" >"$work/demo.log" 2>&1; then
    echo "note: velquor-data demo failed; the map view may not open (see below)"
    cat "$work/demo.log"
  fi
fi

# Xvfb picks a free display and tells its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || { echo "error: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

now() { date +%s.%N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# The percentage of one core that process $1 uses over $seconds seconds.
cpu_percent() {
  local t0 t1
  t0=$(ticks "$1")
  sleep "$seconds"
  t1=$(ticks "$1")
  awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

# Largest grey level in the middle of the window, where the menu's items are (0: all black).
# The start screen's cursor, top left, lies outside.
screen_max() {
  import -window "$window" -crop 50%x50%+160+120 -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null || echo 0
}

start=$(now)
(cd "$work" && exec "$build/hosts/velquor" --data "$data" >"$work/out.txt" 2>&1) &
velquor_pid=$!

window=""
for _ in $(seq 400); do
  window=$(xdotool search --onlyvisible --name '^Velquor$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  sleep 0.01
done
[[ -n "$window" ]] || { echo "error: no window appeared" >&2; cat "$work/out.txt" >&2; exit 1; }
window_up=$(now)

# The start screen is blank and fades to black; the first lit middle is the menu's first
# frames (its fade-in starts from black, so the first steps are dim but not black).
menu=""
for _ in $(seq 300); do
  m=$(screen_max)
  if awk -v m="$m" 'BEGIN { exit !(m > 0) }'; then menu=$(now); break; fi
done
[[ -n "$menu" ]] || { echo "error: the menu did not appear" >&2; cat "$work/out.txt" >&2; exit 1; }

awk -v a="$start" -v b="$window_up" -v c="$menu" 'BEGIN {
  printf "window up after          %6.0f ms\n", (b - a) * 1000
  printf "first menu frame after   %6.0f ms  (after the start screen'"'"'s 63-frame fade, 900 ms)\n", (c - a) * 1000
}'

sleep 1.5   # the menu's own fade-in ends
echo "menu, ${seconds} s:              $(cpu_percent "$velquor_pid") % of one core"

# Open the selected map (the first item) and wait for its fade-in to end.
xdotool mousemove --window "$window" 100 100 key Return
sleep 4
if grep -q "ERROR" "$work/out.txt"; then
  echo "note: the map did not open:"
  cat "$work/out.txt"
fi
echo "map view waiting, ${seconds} s:  $(cpu_percent "$velquor_pid") % of one core"
