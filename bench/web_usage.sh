#!/usr/bin/env bash
# What the page costs in headless Chromium: medians of RUNS runs (default 3) of SECONDS-second
# windows (default 20) for the menu animating, a map waiting for a key, the floor page
# (bench/web_floor.html) and an idle page; frames, first lit frame, bytes (tests/web/usage.mjs).
#   bench/web_usage.sh [--with-jsdos] [SECONDS [RUNS]]
# --with-jsdos also runs the js-dos peer (../shared/peer/jsdos: FRAMES35 and KEYWAIT) in the
# same browser for the same window and prints the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jsdos=0
if [[ ${1:-} == --with-jsdos ]]; then jsdos=1; shift; fi
seconds=${1:-20}
runs=${2:-3}
"$root/scripts/web.sh" build >/dev/null
(cd "$root/tests/web" && { [[ -d node_modules/puppeteer-core ]] || npm ci --no-audit --no-fund --loglevel=error; })
out=$(cd "$root/tests/web" && node usage.mjs "$seconds" "$runs")
echo "$out"
if (( jsdos )); then
  peer="$root/../shared/peer/jsdos"
  [[ -f $peer/run.sh ]] || { echo "web_usage.sh: no js-dos peer kit at $peer" >&2; exit 1; }
  percent() { grep -oE '[0-9]+(\.[0-9]+)? ?%' | head -1 | tr -d ' %'; }
  frames=$(bash "$peer/run.sh" frames35.asm "$seconds" 2>&1 | tee /dev/stderr | percent)
  keywait=$(bash "$peer/run.sh" keywait.asm "$seconds" 2>&1 | tee /dev/stderr | percent)
  menu=$(sed -n 's/^RESULT menu=\([0-9.]*\).*/\1/p' <<<"$out")
  map=$(sed -n 's/^RESULT .*map=\([0-9.]*\).*/\1/p' <<<"$out")
  echo "js-dos FRAMES35: ${frames} % of a core; the menu: ${menu} % ($(python3 -c "print(f'{$menu/$frames:.3f}')")x)"
  echo "js-dos KEYWAIT: ${keywait} % of a core; a map waiting: ${map} % ($(python3 -c "print(f'{$map/$keywait:.3f}')")x)"
fi
