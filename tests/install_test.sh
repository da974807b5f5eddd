#!/usr/bin/env bash
# `cmake --install` into a staging root: all or nothing (a build tree with one program built
# installs nothing and says what is missing), the default prefix and --prefix are honoured under
# DESTDIR, the installed programs run, the desktop entries and the AppStream metainfo validate
# (with and without screenshots), the man pages render
# without groff warnings, document every option, key name and exit status the programs' --help
# shows, and their examples run as written.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
need desktop-file-validate appstreamcli man

# A tree where only hunchlot and the window's module are built, as scripts/run.sh leaves it:
# the install refuses before copying anything, and names what is missing and how to build it.
partial="$work/partial"
cmake -S "$source_dir" -B "$partial" -G Ninja -DBUILD_TESTING=OFF \
  -DMETAINFO_PICTURES_URL=https://example.org/pictures >/dev/null
cp "$build/hunchlot" "$build/pcscreens-window.so" "$partial/"
status=0
DESTDIR="$work/half" cmake --install "$partial" >"$work/half.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a partly built tree installs with status 0"
[ -z "$(find "$work/half" -type f 2>/dev/null)" ] ||
  fail "half an install: $(find "$work/half" -type f)"
tr '\n' ' ' <"$work/half.log" | tr -s ' ' | grep -q "not built yet: promo, .*cmake --build" ||
  fail "the refusal does not name what is missing: $(cat "$work/half.log")"

# Default prefix, staged: everything lands under DESTDIR/usr/local.
DESTDIR="$work/default" cmake --install "$build" >"$work/default.log" ||
  fail "install to the default prefix: $(cat "$work/default.log")"
[ -x "$work/default/usr/local/bin/hunchlot" ] || fail "default prefix: no usr/local/bin/hunchlot"

# An explicit prefix, staged: the full layout.
root="$work/stage/opt/pc"
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/pc >"$work/stage.log" ||
  fail "install to /opt/pc: $(cat "$work/stage.log")"
metainfo=share/metainfo/invalid.noreply.users
expected=(bin/hunchlot bin/promo share/man/man6/hunchlot.6.gz share/man/man6/promo.6.gz
          share/applications/hunchlot.desktop share/applications/promo.desktop
          "$metainfo.hunchlot.metainfo.xml" "$metainfo.promo.metainfo.xml")
for size in 16 22 24 32 48 64 128 192 256 512; do
  for program in hunchlot promo; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$program.png")
  done
done
for file in "${expected[@]}"; do
  [ -s "$root/$file" ] || fail "not installed: $file"
done
[ -z "$(find "$work/stage" -path "$root" -prune -o -type f -print)" ] ||
  fail "files outside the prefix: $(find "$work/stage" -path "$root" -prune -o -type f -print)"
for size in 16 22 24 32 48 64 128 192 256 512; do
  head -c 24 "$root/share/icons/hicolor/${size}x${size}/apps/hunchlot.png" | od -An -tx1 |
    tr -d ' \n' | grep -q "^89504e47.*$(printf '%08x%08x' "$size" "$size")$" ||
    fail "icon ${size}x${size} is not a ${size}x${size} PNG"
done

# The installed programs run from there: version, and a headless run.
for program in hunchlot promo; do
  version=$("$root/bin/$program" --version) || fail "$program --version exited with $?"
  [[ "$version" =~ ^$program\ [0-9][0-9.]*$ ]] || fail "$program --version: $version"
done
"$root/bin/promo" --headless --ticks 5 --dump "$work/promo.json" || fail "headless promo: $?"
grep -qF '"stop": "ticks"' "$work/promo.json" || fail "headless promo did not run to its ticks"

window_module_loads "$root/bin/promo"

for program in hunchlot promo; do
  entry="$root/share/applications/$program.desktop"
  desktop-file-validate "$entry" >"$work/validate.log" 2>&1 ||
    fail "$program.desktop: $(cat "$work/validate.log")"
  [ -s "$work/validate.log" ] && fail "$program.desktop: $(cat "$work/validate.log")"
  grep -qx "Exec=$program" "$entry" || fail "$program.desktop does not start $program"
  grep -qx "Icon=$program" "$entry" || fail "$program.desktop does not name its icon"
  grep -q '^Categories=Game;' "$entry" || fail "$program.desktop is not in the Game category"

  # The metainfo as installed (no screenshots without a web address for them), and as a build
  # configured with one: the README's pictures of the program, each of them there.
  info="$root/$metainfo.$program.metainfo.xml"
  with_pictures="$partial/obj/dist/${metainfo#share/metainfo/}.$program.metainfo.xml"
  for file in "$info" "$with_pictures"; do
    appstreamcli validate --no-net "$file" >"$work/appstream.log" 2>&1 ||
      fail "$(basename "$file"): $(cat "$work/appstream.log")"
  done
  grep -qF "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$info" ||
    fail "the metainfo of $program does not launch $program.desktop"
  grep -q "<screenshot" "$info" && fail "screenshots without a web address for them"
  shots=$(sed -n 's|.*<image>https://example.org/pictures/\(.*\)</image>|\1|p' "$with_pictures")
  [ -n "$shots" ] || fail "the metainfo of $program lists no screenshots"
  for shot in $shots; do
    [ -f "$source_dir/docs/pictures/$shot" ] || fail "screenshot $shot is no README picture"
  done

  "$root/bin/$program" --help >"$work/$program.help"
  page="$root/share/man/man6/$program.6.gz"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/$program.txt" \
    2>"$work/$program.warnings" || fail "man $program: $(cat "$work/$program.warnings")"
  [ -s "$work/$program.warnings" ] && fail "man $program warns: $(cat "$work/$program.warnings")"
  # mandoc's lint (style included: input lines within 80 bytes), where it is installed.
  if command -v mandoc >/dev/null; then
    zcat "$page" >"$work/$program.6"
    lint=$(mandoc -Tlint "$work/$program.6" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc -Tlint on $program.6: $lint"
  fi
  sed -zi 's/\xe2\x80\x90\n *//g' "$work/$program.txt"  # undo hyphenation at line ends
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" "$work/$program.txt" || fail "man $program has no $section section"
  done
  # Every exit status of the usage text is documented.
  statuses=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$work/$program.txt")
  for status in $(sed -n '/^Exit status:/,$s/^  \([0-9][0-9+N]*\) .*/\1/p' "$work/$program.help"); do
    grep -qE "^ +${status//+/\\+}( |$)" <<<"$statuses" ||
      fail "man $program does not list exit status $status"
  done
  # Every option and key name of the usage text is documented.
  for word in $(grep -oE -- '(^|[][ |,])-{1,2}[A-Za-z][A-Za-z-]*|\{[A-Za-z][A-Za-z0-9]*\}' \
                  "$work/$program.help" | sed 's/^[][ |,]//' | sort -u); do
    grep -qF -- "$word" "$work/$program.txt" || fail "man $program does not mention $word"
  done
  # The examples run as written, from the installed programs.
  mkdir -p "$work/examples.$program"
  zcat "$page" | sed -n '/^\.EX$/,/^\.EE$/{/^\.E[XE]$/!p}' |
    sed "s/\\\\-/-/g; s/\\\\(aq/'/g; s/\\\\e/\\\\/g" >"$work/examples.$program/run.sh"
  [ -s "$work/examples.$program/run.sh" ] || fail "man $program has no example commands"
  (cd "$work/examples.$program" && PATH="$root/bin:$PATH" bash -e run.sh) \
    >"$work/examples.log" 2>&1 || fail "an example of man $program fails: $(cat "$work/examples.log")"
done
echo "install: ok"
