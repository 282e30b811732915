#!/usr/bin/env bash
# The web build: builds the page into build/web/ and serves it.
#   scripts/web.sh build          builds build/web/ (index.html, velquor.js, velquor.wasm, the
#                                 icons, the web app manifest, the offline worker) and the page
#                                 in one file, build/web-single/velquor.html
#   scripts/web.sh serve [PORT]   builds, then serves build/web/ on http://127.0.0.1:PORT/
#                                 (default 8080) with Python's http.server until interrupted
# build/web/ is a static folder: copy it to any static web host as it is, at any path.
# build/web-single/velquor.html works opened from disk. VELQUOR_WERROR=ON in the environment
# makes compiler warnings errors (scripts/test.sh sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Debian's emscripten finds its JavaScript parser (node-acorn) through Debian's node module
# folder, which a node from another build does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
out="$root/build/web"
objects="$root/build/web-objects"

build() {
  for tool in emcmake em++ ninja cmake; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "web.sh: $tool is missing: run scripts/setup.sh --web" >&2
      exit 1
    fi
  done
  emcmake cmake -S "$root/hosts/web" -B "$objects" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELQUOR_WERROR="${VELQUOR_WERROR:-OFF}" >/dev/null
  ninja -C "$objects" -j "${VELQUOR_WEB_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
  # The module beside the page's own files, made afresh so that nothing of an older build
  # stays; then the offline worker with the sums of these files, and the single file.
  rm -rf "$out.new"
  mkdir -p "$out.new/icons"
  cp "$objects/velquor.js" "$objects/velquor.wasm" "$out.new/"
  cp "$root"/web/{index.html,velquor.css,velquor-page.js,manifest.webmanifest,velquor-sw.js} "$out.new/"
  cp "$root"/web/icons/velquor-{32,192,512}.png "$out.new/icons/"
  python3 "$root/scripts/web_files.py" worker "$out.new"
  rm -rf "$out"
  mv "$out.new" "$out"
  python3 "$root/scripts/web_files.py" single "$out" "$root/build/web-single/velquor.html"
  echo "web.sh: the page is in $out"
}

case "${1:-}" in
  build)
    build
    ;;
  serve)
    port="${2:-8080}"
    if ! [[ $port =~ ^[0-9]+$ ]] || (( port < 1 || port > 65535 )); then
      echo "web.sh: serve: the port must be a number from 1 to 65535, not '$port'" >&2
      exit 2
    fi
    build
    echo "web.sh: serving $out at http://127.0.0.1:$port/ (Ctrl+C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out"
    ;;
  -h|--help|help)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    ;;
  *)
    echo "usage: scripts/web.sh build | serve [PORT]   (see scripts/web.sh --help)" >&2
    exit 2
    ;;
esac
