#!/usr/bin/env bash
# Builds the Debian package: a build into DIR (default build-deb) with Debian's optimisation and
# hardening flags (dpkg-buildflags), the programs in /usr/games and the window's module in the
# multiarch library directory, packed by CPack with its dependencies from dpkg-shlibdeps into
# two packages: the programs, and the window's module. Prints the two .debs' paths, in that
# order.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
CXXFLAGS="$CPPFLAGS $CXXFLAGS" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DBUILD_TESTING=OFF -DCMAKE_INSTALL_BINDIR=games -DCMAKE_STRIP="$PWD/scripts/debian-strip.sh" \
  -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" >/dev/null
if ! log=$(cmake --build "$dir" -j"$(nproc)" 2>&1); then
  echo "$log" >&2
  exit 1
fi
rm -f "$dir"/hunchlot-promo_*.deb "$dir"/hunchlot-promo-window_*.deb
if ! log=$(cd "$dir" && cpack -G DEB 2>&1); then
  echo "$log" >&2
  exit 1
fi
ls "$dir"/hunchlot-promo_*.deb
ls "$dir"/hunchlot-promo-window_*.deb
