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
# Sample maps only where a file is missing: demo never replaces imported game files.
"$build/tools/velquor-data" demo "$root"
exec "$build/hosts/velquor" --data "$root" "$@"
