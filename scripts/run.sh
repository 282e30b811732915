#!/usr/bin/env bash
# Sets up, builds and runs Velquor in a window. Maps come from DATA/ below the repository;
# where no game data has been imported, the sample maps are generated first.
# Options given to this script go to the viewer (see README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUOR_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" velquor velquor-data
# Sample maps only where a file is missing: demo never replaces imported game files. Where
# games were imported, the files demo kept are theirs: say that they are used instead of
# demo's count of kept files (whose "--force replaces them" is not meant for them).
said=$("$build/tools/velquor-data" demo "$root")
counts=$("$build/tools/velquor-data" list --root "$root" 2>/dev/null |
         sed -n 's/^\([0-9]*\) maps: \([0-9]*\) imported, \([0-9]*\) sample, .*/\1 \2 \3/p')
read -r maps imported samples <<<"${counts:-0 0 0}"
if [[ $imported -eq 0 ]]; then
  # Only when it wrote something: the sample maps of an earlier start say nothing new.
  [[ $said == *": 0 files written"* ]] || echo "$said"
elif [[ $samples -eq 0 ]]; then
  echo "run.sh: the imported games are used ($imported maps)"
else
  echo "run.sh: the imported games are used ($imported of the $maps maps; sample maps for the other $samples)"
fi
exec "$build/hosts/velquor" --data "$root" "$@"
