#!/usr/bin/env bash
# Installs the Debian packages Velquor needs that are missing on this machine.
#   scripts/setup.sh          what building and running needs
#   scripts/setup.sh --test   also what the tests need (Xvfb and X tools for the window tests;
#                             the packaging tools for the install and package tests; clang with
#                             libFuzzer and llvm-symbolizer for the fuzz targets)
#   scripts/setup.sh --bench  also what bench/cpu_usage.sh --emulator needs (dosbox, nasm)
#   scripts/setup.sh --xvfb   also what the window needs on a machine without a display: a
#                             virtual one (Xvfb), a screenshot of it (ImageMagick's import)
#                             and keys typed to it (xdotool)
#   scripts/setup.sh --package  also what building the Debian package needs
#   scripts/setup.sh --web    what the web build and its browser tests need (emscripten,
#                             chromium; Debian's nodejs and npm only when no node/npm is on
#                             PATH, since a node installed otherwise would conflict)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-mixer-dev libpng-dev libgif-dev zlib1g-dev libbenchmark-dev)
testing=(libgtest-dev googletest xvfb x11-apps xdotool imagemagick clang libclang-rt-14-dev llvm)
packaging=(dpkg-dev file lintian desktop-file-utils appstream)
xvfb=(xvfb imagemagick xdotool)
web=(emscripten chromium)
command -v node >/dev/null 2>&1 || web+=(nodejs)
command -v npm >/dev/null 2>&1 || web+=(npm)
case "${1:-}" in
  --test) packages+=("${testing[@]}" "${packaging[@]}" "${web[@]}") ;;
  --web) packages+=("${web[@]}") ;;
  --bench) packages+=("${testing[@]}" "${packaging[@]}" "${web[@]}" dosbox nasm) ;;
  --package) packages+=("${packaging[@]}") ;;
  --xvfb) packages+=("${xvfb[@]}") ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--test | --bench | --package | --web | --xvfb]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "error: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
