#!/usr/bin/env bash
# What the windowed viewer costs, measured on virtual X displays (Xvfb), as one table.
#
#   bench/cpu_usage.sh [--emulator] [--seconds N] [--runs N] [DATA_ROOT]
#
# Each figure is the median of --runs runs (default 3). CPU is read from /proc (utime + stime,
# all threads) at the start and the end of a window of --seconds seconds (default 10) and
# divided by the wall time measured around the two readings; every run has an X server of its
# own, whose CPU is given beside the process's.
#   menu, --scale 1, 2, 3          the menu animating
#   map waiting for a key          BRITANNIA (Ultima IV) open, nothing typed; also wake-ups a second
#   map scrolling, --scale 2       30 keys a second (6 and 4 in turn)
#   start to the first lit frame   wall and CPU time until the menu's first lit picture (--stats)
#   presented frames               pictures presented a second in the menu and dropped ones (--stats)
#   headless map session           modelled time / wall time of a scripted session
# BRITANNIA comes from ../shared/realdata/ultima4 when it is there (imported into a scratch
# data root), otherwise from the sample maps of `velquor-data demo` (a 256 x 256 map).
#
# --emulator also runs the emulator kit of ../shared/peer/dosbox side by side: Debian's
# dosbox running FRAMES35.COM (the menu's per-frame work) and KEYWAIT.COM (a key wait) at the
# same time as Velquor's menu and map view at --scale 1, each on an X server of its own, over
# the same windows of time, and prints the ratios. It installs dosbox and nasm when missing
# (scripts/setup.sh --bench).
#
# Builds build/release when needed. Needs Xvfb, xdotool (scripts/setup.sh --test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
seconds=10
runs=3
emulator=0
data_arg=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --emulator) emulator=1 ;;
    --seconds) seconds="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "error: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) data_arg="$1" ;;
  esac
  shift
done
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 2 ]] || { echo "error: --seconds needs a whole number, 2 or more" >&2; exit 2; }
[[ "$runs" =~ ^[0-9]+$ && "$runs" -ge 1 ]] || { echo "error: --runs needs a whole number, 1 or more" >&2; exit 2; }

if [[ $emulator -eq 1 ]]; then
  "$root/scripts/setup.sh" --bench
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/setup.sh --test)" >&2; exit 1; }
done

if [[ ! -x "$build/hosts/velquor" || ! -x "$build/tools/velquor-data" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUOR_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$build" velquor velquor-data >/dev/null
velquor="$build/hosts/velquor"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The data root: the one given, or a scratch one with the LOGO files, the real Ultima IV
# files when they are shared, and sample maps for the rest.
if [[ -n "$data_arg" ]]; then
  data="$data_arg"
  britannia="given data root"
else
  data="$work/data"
  mkdir -p "$data/DATA"
  cp "$root/DATA/LOGO.RAW" "$root/DATA/LOGO.FNT" "$data/DATA/"
  britannia="sample map (256 x 256)"
  if [[ -d "$root/../shared/realdata/ultima4" ]] &&
     "$build/tools/velquor-data" import --into "$data" "$root/../shared/realdata/ultima4" >"$work/import.log" 2>&1; then
    britannia="real data"
  fi
  "$build/tools/velquor-data" demo --keep-existing "$data" >"$work/demo.log" 2>&1 ||
    { echo "error: velquor-data demo failed:" >&2; cat "$work/demo.log" >&2; exit 1; }
fi

hz=$(getconf CLK_TCK)
now() { date +%s.%N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}'; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)]}'; }

# Starts an X server; sets xvfb_pid and xvfb_display.
start_x() {
  local size=${1:-2048x1600x24} f="$work/display.$RANDOM"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$f" 2>>"$work/xvfb.log" &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for _ in $(seq 200); do [[ -s "$f" ]] && break; sleep 0.02; done
  [[ -s "$f" ]] || { echo "error: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  xvfb_display=":$(head -n1 "$f")"
}

# CPU of the processes given, in per cent of one core, over the measuring window: prints one
# figure per process, in order.
measure() {
  local t0=() t1=() p a b
  for p in "$@"; do t0+=("$(ticks "$p")"); done
  a=$(now)
  sleep "$seconds"
  for p in "$@"; do t1+=("$(ticks "$p")"); done
  b=$(now)
  for i in "${!t0[@]}"; do
    awk -v d=$((t1[i] - t0[i])) -v hz="$hz" -v a="$a" -v b="$b" 'BEGIN { printf "%.2f\n", 100 * d / hz / (b - a) }'
  done
}

# Starts velquor in a window on $xvfb_display; sets vq_pid and vq_out.
start_velquor() {
  vq_out="$work/velquor.$RANDOM"
  (cd "$work" && DISPLAY="$xvfb_display" exec "$velquor" --data "$data" --stats "$@" >"$vq_out" 2>&1) &
  vq_pid=$!
  pids+=("$vq_pid")
}

stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# Opens BRITANNIA (Ultima IV, the menu's 14th item) once the menu is up.
open_britannia() {
  local k
  for k in $(seq 13); do DISPLAY="$xvfb_display" xdotool key Down; sleep 0.05; done
  DISPLAY="$xvfb_display" xdotool key Return
}

focus() {
  local w=""
  for _ in $(seq 300); do
    w=$(DISPLAY="$xvfb_display" xdotool search --onlyvisible --name '^Velquor$' 2>/dev/null | head -n1 || true)
    [[ -n "$w" ]] && break
    sleep 0.02
  done
  [[ -n "$w" ]] || { echo "error: no window appeared" >&2; cat "$vq_out" >&2; exit 1; }
  DISPLAY="$xvfb_display" xdotool mousemove --window "$w" 100 100
}

declare -A fig
add() { fig[$1]+="$2"$'\n'; }

for run in $(seq "$runs"); do
  # The menu at each scale, and the start-up.
  for scale in 1 2 3; do
    start_x
    start_velquor --scale "$scale"
    focus
    sleep 3
    kill -USR1 "$vq_pid"; sleep 0.2
    read -r p x < <(measure "$vq_pid" "$xvfb_pid" | paste -sd' ')
    kill -USR1 "$vq_pid"; sleep 0.3
    add "menu$scale" "$p"; add "menux$scale" "$x"
    if [[ $scale == 1 ]]; then
      grep -o 'presented ([0-9.]* a second), [0-9]* dropped' "$vq_out" | tail -n1 >"$work/rate"
      add rate "$(grep -o '([0-9.]*' "$work/rate" | tr -d '(')"
      add dropped "$(grep -o '[0-9]* dropped' "$work/rate" | cut -d' ' -f1)"
    fi
    stop "$vq_pid"
    if [[ $scale == 1 ]]; then
      add litwall "$(grep -o 'presented [0-9.]* s after start' "$vq_out" | tail -n1 | awk '{print $2}')"
      add litcpu "$(grep -o '[0-9.]* s of CPU' "$vq_out" | tail -n1 | awk '{print $1}')"
    fi
    stop "$xvfb_pid"
  done

  # BRITANNIA waiting for a key, then scrolling at 30 keys a second at --scale 2.
  for scale in 1 2; do
    start_x
    start_velquor --scale "$scale"
    focus
    sleep 3
    open_britannia
    sleep 4
    if [[ $scale == 1 ]]; then
      w0=$(wakeups "$vq_pid")
      read -r p x < <(measure "$vq_pid" "$xvfb_pid" | paste -sd' ')
      w1=$(wakeups "$vq_pid")
      add wait "$p"; add waitx "$x"
      add wake "$(awk -v a="$w0" -v b="$w1" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) / s }')"
    else
      keys=()
      for _ in $(seq $((seconds * 30 / 30 + 1))); do
        for _ in $(seq 15); do keys+=(6); done
        for _ in $(seq 15); do keys+=(4); done
      done
      DISPLAY="$xvfb_display" xdotool key --delay 33 "${keys[@]}" &
      typing=$!
      sleep 0.5
      read -r p x < <(measure "$vq_pid" "$xvfb_pid" | paste -sd' ')
      kill "$typing" 2>/dev/null || true; wait "$typing" 2>/dev/null || true
      add scroll "$p"; add scrollx "$x"
    fi
    stop "$vq_pid"
    stop "$xvfb_pid"
  done

  # A headless session: menu, BRITANNIA, scrolling, zooming, a long wait, back and out.
  script="@80"
  for _ in $(seq 13); do script+=" +3 Down"; done
  script+=" +3 Enter +300"
  for _ in $(seq 20); do script+=" +8 6"; done
  for _ in $(seq 20); do script+=" +8 2"; done
  script+=" +30 - +60 - +60 + +60 + +700 Esc +200 Esc +5 Enter"
  a=$(now)
  frames=0
  for _ in 1 2 3 4 5; do
    "$velquor" --headless --data "$data" --keys "$script" >"$work/headless.out" 2>&1 || true
  done
  b=$(now)
  # The session's length in retraces: its last key plus the closing fade.
  frames=$("$velquor" --headless --data "$data" --keys "$script" --capture-last --out "$work/last" >/dev/null 2>&1; ls "$work/last" | sed 's/frame-0*\([0-9]*\).png/\1/' | tail -n1)
  rm -rf "$work/last"
  add headless "$(awk -v f="$frames" -v a="$a" -v b="$b" 'BEGIN { printf "%.0f", 5 * f / 70.086 / (b - a) }')"
done

# The emulator beside Velquor.
if [[ $emulator -eq 1 ]]; then
  kit="$root/../shared/peer/dosbox"
  [[ -d "$kit" ]] || { echo "error: $kit is missing" >&2; exit 1; }
  probe="$work/peer"
  mkdir -p "$probe/c" "$probe/home"
  cp "$kit"/*.asm "$kit"/*.sh "$kit"/default.conf "$probe/"
  nasm -f bin "$probe/frames35.asm" -o "$probe/c/FRAMES35.COM"
  nasm -f bin "$probe/keywait.asm" -o "$probe/c/KEYWAIT.COM"
  start_dosbox() {  # start_dosbox PROGRAM: on $xvfb_display; sets db_pid
    PROBE="$probe" sh "$probe/mkconf.sh" auto "$1" >"$probe/$1.conf"
    (cd "$probe" && HOME="$probe/home" SDL_AUDIODRIVER=dummy DISPLAY="$xvfb_display" exec dosbox -conf "$probe/$1.conf" >"$probe/$1.log" 2>&1) &
    db_pid=$!
    pids+=("$db_pid")
  }
  for run in $(seq "$runs"); do
    # The menu's work: FRAMES35 beside Velquor's menu.
    start_x; ex=$xvfb_pid; start_dosbox FRAMES35.COM; dp=$db_pid
    start_x; vx=$xvfb_pid; start_velquor --scale 1; focus
    sleep 4
    read -r e exx v vxx < <(measure "$dp" "$ex" "$vq_pid" "$vx" | paste -sd' ')
    add emenu "$e"; add emenux "$exx"; add vmenu "$v"; add vmenux "$vxx"
    stop "$vq_pid"; stop "$dp"; stop "$vx"; stop "$ex"
    # A key wait: KEYWAIT beside BRITANNIA waiting.
    start_x; ex=$xvfb_pid; start_dosbox KEYWAIT.COM; dp=$db_pid
    start_x; vx=$xvfb_pid; start_velquor --scale 1; focus
    sleep 3; open_britannia; sleep 4
    read -r e exx v vxx < <(measure "$dp" "$ex" "$vq_pid" "$vx" | paste -sd' ')
    add ewait "$e"; add ewaitx "$exx"; add vwait "$v"; add vwaitx "$vxx"
    stop "$vq_pid"; stop "$dp"; stop "$vx"; stop "$ex"
  done
fi

m() { printf '%s' "${fig[$1]:-}" | grep -v '^$' | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2fx", a / b; else print "-" }'; }

echo
echo "Velquor window costs: medians of $runs runs, ${seconds} s windows; CPU in % of one core (process + its X server)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); BRITANNIA: $britannia"
echo
printf '| %-44s | %-22s |\n' "figure" "Velquor"
printf '|%s|%s|\n' "----------------------------------------------" "------------------------"
printf '| %-44s | %-22s |\n' "menu animating, --scale 1 (640x480)" "$(m menu1) % + $(m menux1) %"
printf '| %-44s | %-22s |\n' "menu animating, --scale 2 (1280x960)" "$(m menu2) % + $(m menux2) %"
printf '| %-44s | %-22s |\n' "menu animating, --scale 3 (1920x1440)" "$(m menu3) % + $(m menux3) %"
printf '| %-44s | %-22s |\n' "map waiting for a key (BRITANNIA), --scale 1" "$(m wait) % + $(m waitx) %"
printf '| %-44s | %-22s |\n' "  wake-ups a second while waiting" "$(m wake)"
printf '| %-44s | %-22s |\n' "map scrolling, 30 keys a second, --scale 2" "$(m scroll) % + $(m scrollx) %"
printf '| %-44s | %-22s |\n' "start to the first lit menu frame: wall, CPU" "$(m litwall) s, $(m litcpu) s"
printf '| %-44s | %-22s |\n' "presented frames a second (menu, ${seconds} s)" "$(m rate) Hz, $(m dropped) dropped"
printf '| %-44s | %-22s |\n' "headless scripted map session" "$(m headless)x real time"
if [[ $emulator -eq 1 ]]; then
  echo
  echo "Side by side with the emulator (dosbox, cycles=auto), same windows of time, Velquor at --scale 1:"
  echo
  printf '| %-30s | %-18s | %-18s | %-16s |\n' "figure" "emulator" "Velquor" "Velquor/emulator"
  printf '|%s|%s|%s|%s|\n' "--------------------------------" "--------------------" "--------------------" "------------------"
  et=$(awk -v a="$(m emenu)" -v b="$(m emenux)" 'BEGIN { print a + b }')
  vt=$(awk -v a="$(m vmenu)" -v b="$(m vmenux)" 'BEGIN { print a + b }')
  printf '| %-30s | %-18s | %-18s | %-16s |\n' "menu's work, process + X" "$(m emenu) % + $(m emenux) %" "$(m vmenu) % + $(m vmenux) %" "$(ratio "$vt" "$et")"
  printf '| %-30s | %-18s | %-18s | %-16s |\n' "menu's work, process only" "$(m emenu) %" "$(m vmenu) %" "$(ratio "$(m vmenu)" "$(m emenu)")"
  et=$(awk -v a="$(m ewait)" -v b="$(m ewaitx)" 'BEGIN { print a + b }')
  vt=$(awk -v a="$(m vwait)" -v b="$(m vwaitx)" 'BEGIN { print a + b }')
  printf '| %-30s | %-18s | %-18s | %-16s |\n' "key wait, process + X" "$(m ewait) % + $(m ewaitx) %" "$(m vwait) % + $(m vwaitx) %" "$(ratio "$vt" "$et")"
fi
