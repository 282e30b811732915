#!/usr/bin/env bash
# Builds the Debian package of Velquor and checks it with lintian, then the web page.
#   scripts/package.sh [BUILD_DIR]     (default: build/package)
# The package is BUILD_DIR/velquor_VERSION-1_ARCH.deb. Beside it: velquor-web-VERSION.zip (the
# page's folder, to put on any static host), velquor-web-VERSION.html (the page in one file,
# to open from disk) and SHA256SUMS for the three. It is built in Release mode with
# Debian's build flags (hardening included) and Debian's layout for games: the programs in
# /usr/games, their own files in /usr/share/games/velquor. Its dependencies are worked out
# from the binaries by dpkg-shlibdeps; the window module is linked with the programs' flags
# (relro, bind now). Exit status 0 when the package was built and lintian
# reports no error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
# cpack runs inside the build folder: a relative name is made absolute first.
mkdir -p "$build"
build=$(cd "$build" && pwd)
"$root/scripts/setup.sh" --package
"$root/scripts/setup.sh" --web

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
  -DCMAKE_C_FLAGS_RELEASE="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS) -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
ninja -C "$build" -j "${JOBS:-$(nproc)}"
rm -f "$build"/velquor_*.deb
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
mv "$build"/cpack/velquor_*.deb "$build/"
deb=$(ls "$build"/velquor_*.deb)
echo "built $deb"
lintian --fail-on error "$deb"

# The web page, from the same sources (scripts/web.sh build), in its two forms.
version=$(sed -n 's/^project(VelquorWeb VERSION \([0-9.]*\).*/\1/p' "$root/hosts/web/CMakeLists.txt")
"$root/scripts/web.sh" build >/dev/null
web="velquor-web-$version"
rm -f "$build"/velquor-web-*.zip "$build"/velquor-web-*.html "$build/SHA256SUMS"
python3 "$root/scripts/web_files.py" zip "$root/build/web" "$build/$web.zip" "$web"
cp "$root/build/web-single/velquor.html" "$build/$web.html"
(cd "$build" && sha256sum "$(basename "$deb")" "$web.zip" "$web.html" > SHA256SUMS)
echo "built $build/$web.zip and $build/$web.html; sums in $build/SHA256SUMS"
