#!/usr/bin/env bash
# What the page costs in headless Chromium: medians of RUNS runs (default 3) of SECONDS-second
# windows (default 20) for the menu animating, a map waiting for a key, the floor pages
# (../shared/peer/web_floor.html, the menu's amount of change; bench/web_floor.html, one band)
# and an idle page, each run measuring them one after another; frames, the first lit frame and
# the bytes before it, for the served page and the single file (tests/web/usage.mjs).
#   bench/web_usage.sh [--with-jsdos] [SECONDS [RUNS]]
# --with-jsdos also runs the js-dos peer (../shared/peer/jsdos: FRAMES35 and KEYWAIT) in each
# run, between the page's measurements, and prints the ratios. The table goes to standard
# output after everything else (the peer's output goes to standard error), so it is whole
# when both go to one file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/web.sh" build >/dev/null
(cd "$root/tests/web" && { [[ -d node_modules/puppeteer-core ]] || npm ci --no-audit --no-fund --loglevel=error; })
cd "$root/tests/web" && exec node usage.mjs "$@"
