#!/usr/bin/env bash
# The Debian packages as scripts/package.sh builds them: the programs' package, which runs in
# a terminal or headless without any desktop library and says which package brings the window,
# and the window's package; dependencies from dpkg-shlibdeps, the README installed, lintian
# --pedantic and AppStream --pedantic with nothing to say but the exceptions named below, and
# the programs run from a throw-away root they are unpacked into.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
need cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli

debs=$("$root/scripts/package.sh" "$build/obj/deb") || fail "scripts/package.sh failed"
deb=$(sed -n 1p <<<"$debs")
window_deb=$(sed -n 2p <<<"$debs")
[ -f "$deb" ] && [ -f "$window_deb" ] || fail "not two packages: $debs"

[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
[ "$(dpkg-deb -f "$deb" Recommends)" = hunchlot-promo-window ] ||
  fail "the programs' package does not recommend the window's"
dpkg-deb -x "$deb" "$work/root"
[ -f "$work/root/usr/share/doc/hunchlot-promo/README.md" ] || fail "the README is not installed"
# The programs' package: nothing of the package for programs outside the tree.
[ -z "$(find "$work/root" -name '*.h' -o -name '*.a' -o -name '*.cmake')" ] ||
  fail "the package holds headers or libraries: $(find "$work/root" -name '*.[ha]' | head -3)"

# Every shared library an executable of a package needs comes from a package it depends on.
# $1: the package, $2: where it is unpacked, then the packages it must depend on.
check_depends() {
  local deb=$1 root=$2 depends names needed elf library path owner package
  shift 2
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")  # the package names alone
  needed=("$@")
  while read -r elf; do
    for library in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(awk -v l="$library" '$1 == l && /x86-64/ {print $NF; exit}' <<<"$cache")
      [ -n "$path" ] || fail "$library, needed by $elf, is not installed"
      owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path") ||
        fail "no package owns $path"
      needed+=("${owner%%:*}")
    done
  done < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
  for package in "${needed[@]}"; do
    grep -qxF "$package" <<<"$names" || fail "$(basename "$deb"): Depends lacks $package: $depends"
  done
}
cache=$(ldconfig -p)
check_depends "$deb" "$work/root" libpng16-16 libgif7
# A server for the terminal door installs no desktop library with the programs.
if grep -E 'libsdl2|libx11|libwayland|libxext' <<<"$(dpkg-deb -f "$deb" Depends)"; then
  fail "the programs' package depends on desktop libraries"
fi
dpkg-deb -x "$window_deb" "$work/window"
check_depends "$window_deb" "$work/window" libsdl2-2.0-0 libx11-6 libwayland-client0 hunchlot-promo
version=$(dpkg-deb -f "$deb" Version)
for program in hunchlot promo; do
  [ "$("$work/root/usr/games/$program" --version)" = "$program $version" ] ||
    fail "$program --version does not say $version"
done
"$work/root/usr/games/hunchlot" --headless --keys '{wait 10}x97{Enter}N{Enter}X ' \
  --dump "$work/run.json" --record "$work/run.gif" ||
  fail "headless hunchlot from the package exited with $?"
[ "$(head -c 6 "$work/run.gif")" = GIF89a ] || fail "the package's recording is no GIF"
grep -qF '"stop": "ended"' "$work/run.json" || fail "headless hunchlot did not end"
grep -qF '"beeps": 1' "$work/run.json" || fail "headless hunchlot did not win once"

# Without the window's package, the programs say which package brings the window.
status=0
DISPLAY=:99 "$work/root/usr/games/hunchlot" 2>"$work/window.err" || status=$?
[ "$status" -eq 2 ] && grep -q "install the hunchlot-promo-window package" "$work/window.err" ||
  fail "without the window's package (status $status): $(cat "$work/window.err")"

# With the window's package unpacked too, the window loads.
cp -a "$work/window/." "$work/root/"
window_module_loads "$work/root/usr/games/promo"

# Software centres list both programs: their AppStream metainfo is there and valid.
for program in hunchlot promo; do
  info="$work/root/usr/share/metainfo/invalid.noreply.users.$program.metainfo.xml"
  [ -f "$info" ] || fail "no metainfo for $program in the package"
  appstreamcli validate --pedantic --no-net "$info" >"$work/appstream.log" 2>&1 ||
    fail "$program's metainfo: $(cat "$work/appstream.log")"
  # The one exception: the component id is the reverse of the contact address's domain, which
  # is no registered one, so the validator cannot tell that it is reverse-DNS. (Nor is there a
  # <url>: the project has no web page of its own.)
  if grep -E '^[EWI]:' "$work/appstream.log" | grep -v 'cid-maybe-not-rdns'; then
    fail "$program's metainfo: $(cat "$work/appstream.log")"
  fi
done

# lintian, pedantic and with its notes: nothing to say about either package.
for package in "$deb" "$window_deb"; do
  lintian --pedantic -I "$package" 2>&1 | grep -v 'running with root privileges' >"$work/lintian.log" || true
  [ ! -s "$work/lintian.log" ] || fail "lintian on $(basename "$package"): $(cat "$work/lintian.log")"
done
echo "package: ok ($deb, $window_deb)"
