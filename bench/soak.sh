#!/usr/bin/env bash
# Soak: one headless run of the viewer with a long script of random keys, going into maps and
# out of them again, watched for its time and memory.
#
#   bench/soak.sh [KEYS] [SEED]
#
# KEYS (default 1000000) keys are generated from SEED (default 1): in the menu a few random
# Up/Down moves and Enter, in the map that opens a random run of map keys (the keypad's
# digits, arrows, corners, + and -, and keys that do nothing there), then Esc back to the
# menu; at the end Esc and Enter on QUIT. Keys come one a retrace (two for arrows in the
# menu, which reads one key code a frame) and wait out the fades, where the program drops
# what was typed. The run uses build/release (built when needed) on a scratch data root with
# the repository's LOGO files and the sample maps of `velquor-data demo`.
#
# Prints the number of keys and map visits, the wall time, and the resident memory of the
# velquor process as first seen (about a second in) and as last seen before it ended, with
# its peak. Exits 1 when the run does not end normally at QUIT or prints an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
keys=${1:-1000000}
seed=${2:-1}
if ! [[ $keys =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]] || [[ $keys -lt 10 ]]; then
  echo "usage: bench/soak.sh [KEYS (at least 10)] [SEED]" >&2
  exit 2
fi

if [[ ! -x "$build/hosts/velquor" || ! -x "$build/tools/velquor-data" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUOR_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$build" velquor velquor-data >/dev/null

work=$(mktemp -d)
velquor_pid=""
cleanup() {
  [[ -n "$velquor_pid" ]] && kill "$velquor_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data/DATA"
cp "$root/DATA/LOGO.RAW" "$root/DATA/LOGO.FNT" "$work/data/DATA/"
"$build/tools/velquor-data" demo "$work/data" >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; exit 1; }

# The key script, one "+N KEY" per key. Frame bookkeeping: the menu reads its first key at
# retrace 64; Enter fades the menu out and the map in (126 retraces, keys typed meanwhile
# are dropped); an impossible move flashes for 5 retraces and drops what was typed, so Esc
# comes 8 retraces after the last map key; Esc fades the map out and sets the menu up
# (about 70 retraces).
awk -v total="$keys" -v seed="$seed" '
BEGIN {
    srand(seed)
    n = split("2 4 6 8 1 3 7 9 + - Up Down Left Right Home End PgUp PgDn 5 Enter", mapKeys, " ")
    selected = 0; written = 0; visits = 0; frames = 80
    printf "@80"
    while (written < total - 2) {
        moves = int(rand() * 6)
        for (i = 0; i < moves && written < total - 4; i++) {
            if (rand() < 0.5) { key = "Up"; if (selected > 0) selected-- }
            else { key = "Down"; if (selected < 36) selected++ }
            printf " +2 %s", key; written++; frames += 2
        }
        if (selected == 36) { printf " +2 Up"; selected = 35; written++; frames += 2 }
        printf "\n+2 Enter\n+140"; written++; frames += 142; visits++
        count = 1 + int(rand() * 2000)
        if (count > total - written - 3) count = total - written - 3
        for (i = 0; i < count; i++) {
            printf " %s", mapKeys[1 + int(rand() * n)]
            if (i % 20 == 19) printf "\n"
            printf " +1"; written++; frames++
        }
        printf " +7 Esc\n+90"; written++; frames += 97
    }
    printf " Esc +2 Enter\n"; written += 2; frames += 200
    printf "%d %d %d\n", written, visits, frames > "/dev/stderr"
}' >"$work/keys.txt" 2>"$work/counts"
read -r written visits frames <"$work/counts"

echo "soak: $written keys, $visits map visits, about $frames retraces of modelled time"
start=$(date +%s.%N)
"$build/hosts/velquor" --headless --data "$work/data" --keys-file "$work/keys.txt" \
  --max-frames $((frames * 2)) >"$work/stdout" 2>"$work/stderr" &
velquor_pid=$!

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || true; }
hwm() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || true; }
# Sampled every 0.2 s; the start is the first sample from one second in (the key script has
# been read and the menu is up by then), or the first of all in a shorter run.
first=""
early=""
last=""
peak=""
samples=0
while kill -0 "$velquor_pid" 2>/dev/null; do
  now=$(rss "$velquor_pid")
  if [[ -n "$now" ]]; then
    [[ -z "$early" ]] && early=$now
    [[ -z "$first" && $samples -ge 5 ]] && first=$now
    last=$now
    # The kernel's high-water mark lags the resident size a little; the peak is the larger.
    high=$(hwm "$velquor_pid")
    for v in "$now" "$high"; do [[ -n "$v" ]] && (( v > ${peak:-0} )) && peak=$v; done
  fi
  samples=$((samples + 1))
  sleep 0.2
done
[[ -z "$first" ]] && first=$early
status=0
wait "$velquor_pid" || status=$?
velquor_pid=""
end=$(date +%s.%N)

awk -v a="$start" -v b="$end" 'BEGIN { printf "wall time: %.1f s\n", b - a }'
echo "resident memory: ${first:-?} KiB at the start, ${last:-?} KiB at the end (peak ${peak:-?} KiB)"
if [[ $status -ne 0 ]]; then
  echo "error: velquor ended with status $status" >&2
  tail -n 5 "$work/stderr" >&2
  exit 1
fi
if grep -q "ERROR" "$work/stdout"; then
  echo "error: the program reported an error:" >&2
  grep "ERROR" "$work/stdout" | head -n 5 >&2
  exit 1
fi
