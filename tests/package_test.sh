#!/usr/bin/env bash
# The Debian package as scripts/package.sh builds it: dependencies from dpkg-shlibdeps, no
# lintian errors, valid AppStream metainfo, and the programs run from a throw-away root it is
# unpacked into.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
need cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli

deb=$("$root/scripts/package.sh" "$build/obj/deb") || fail "scripts/package.sh failed"
[ -f "$deb" ] || fail "no package: $deb"

[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
dpkg-deb -x "$deb" "$work/root"
# The programs' package: nothing of the package for programs outside the tree.
[ -z "$(find "$work/root" -name '*.h' -o -name '*.a' -o -name '*.cmake')" ] ||
  fail "the package holds headers or libraries: $(find "$work/root" -name '*.[ha]' | head -3)"

# Every shared library an executable of the package needs comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")  # the package names alone
needed=(libsdl2-2.0-0 libpng16-16 libgif7)
cache=$(ldconfig -p)
while read -r elf; do
  for library in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(awk -v l="$library" '$1 == l && /x86-64/ {print $NF; exit}' <<<"$cache")
    [ -n "$path" ] || fail "$library, needed by $elf, is not installed"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path") ||
      fail "no package owns $path"
    needed+=("${owner%%:*}")
  done
done < <(find "$work/root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
for package in "${needed[@]}"; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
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

# The window's module is where the installed program looks for it: without a display the
# program gets as far as asking for one.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u PCSCREENS_WINDOW_MODULE "$work/root/usr/games/promo" 2>"$work/window.err" || status=$?
[ "$status" -eq 2 ] && grep -q "no display" "$work/window.err" ||
  fail "the installed window does not load (status $status): $(cat "$work/window.err")"

# Software centres list both programs: their AppStream metainfo is there and valid.
for program in hunchlot promo; do
  info="$work/root/usr/share/metainfo/invalid.noreply.users.$program.metainfo.xml"
  [ -f "$info" ] || fail "no metainfo for $program in the package"
  appstreamcli validate --no-net "$info" >"$work/appstream.log" 2>&1 ||
    fail "$program's metainfo: $(cat "$work/appstream.log")"
done

# Errors fail the test; warnings and notes are shown.
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
echo "package: ok ($deb)"
