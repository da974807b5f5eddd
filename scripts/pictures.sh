#!/usr/bin/env bash
# Makes the README's pictures and the desktop icons from headless runs of the programs in
# BUILD_DIR (default build): docs/pictures/ (PNG stills, promo's GIF and last picture),
# dist/icons/hicolor/*/apps/*.png and the web apps' dist/icons/maskable/*.png under OUT_DIR
# (default the source tree). The same programs give the same bytes every run.
# Needs ImageMagick (convert) for the icons.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root}
for program in hunchlot promo; do
  [ -x "$build/$program" ] ||
    { echo "pictures.sh: no $build/$program; build first (scripts/build.sh $build)" >&2; exit 2; }
done
build=$(cd "$build" && pwd)
command -v convert >/dev/null || { echo "pictures.sh: ImageMagick's convert is missing" >&2; exit 2; }

mkdir -p "$out/docs/pictures" "$out/dist/icons/hicolor"
# Everything is made in a temporary folder inside OUT_DIR first, then renamed into place, so a
# failed run leaves the existing pictures as they were.
work=$(mktemp -d "$out/.pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT

hunchlot() { "$build/hunchlot" --headless "$@"; }
promo() { "$build/promo" --headless "$@"; }

# The title screen with the "$" frame running (the key comes long after the stop).
hunchlot --keys '{wait 1000}x' --ticks 70 --png "$work/hunchlot-title.png"
# A game in progress: three hints and the fourth guess being typed.
hunchlot --keys '{wait 30}x50{Enter}75{Enter}98{Enter}9' --png "$work/hunchlot-game.png"
# The circle shower halfway, and the final score screen after it.
hunchlot --keys '{wait 30}x50{Enter}97{Enter}n{Enter}' --ticks 100 --png "$work/hunchlot-shower.png"
hunchlot --keys '{wait 30}x50{Enter}97{Enter}n{Enter}' --png "$work/hunchlot-final.png"
# promo as a looping GIF of six seconds: the funnel, the disc and the logo drawn at four times
# the period pace, the palette sweeps, then the animation. The last picture, a still for the
# software centres' screenshots, is also the icon's source.
promo --speed 4 --ticks 110 --record "$work/promo.gif" --png "$work/promo.png"
# The web pages' index shows the game and promo's GIF at 4:3, as a PC monitor did (their
# pixels taller than wide): 640x480, each row and column repeated where the stretch needs it,
# so that no line of text is lost and the browser scales them smoothly from there.
convert "$work/hunchlot-game.png" -filter point -resize '640x480!' -strip \
  -define png:exclude-chunks=date,time "$work/hunchlot-game-4x3.png"
convert "$work/promo.gif" -coalesce -filter point -resize '640x480!' -layers Optimize \
  "$work/promo-4x3.gif"

# Icons at the standard sizes from a square part of each program's picture, centred on
# CENTRE: two circles of the shower, and promo's ring disc (its pixels are 1.2 times as tall as
# wide, so ASPECT 1.2). The part is WIDTH pixels wide, or ZOOM times the icon size where that is
# less, so that promo's thin rings stay rings at the small sizes instead of averaging to grey.
# Box filtering, no metadata: the bytes depend only on the picture.
icon() { # PICTURE NAME CENTRE_X CENTRE_Y WIDTH ASPECT ZOOM
  local size width height
  for size in 16 22 24 32 48 64 128 192 256 512; do
    width=$(awk -v w="$5" -v z="$7" -v s="$size" 'BEGIN { print (z * s < w) ? z * s : w }')
    height=$(awk -v w="$width" -v a="$6" 'BEGIN { printf "%d", w / a + 0.5 }')
    mkdir -p "$work/icons/${size}x${size}/apps"
    convert "$1" -crop "${width}x${height}+$(($3 - width / 2))+$(($4 - height / 2))" +repage \
      -filter box -resize "${size}x${size}!" -strip -define png:exclude-chunks=date,time \
      "$work/icons/${size}x${size}/apps/$2.png"
  done
}
icon "$work/hunchlot-shower.png" hunchlot 400 360 240 1 1000
icon "$work/promo.png" promo 160 75 120 1.2 2
# At 16 pixels promo's rings are finer than the pixels and any part of its picture averages to
# colour noise: the icon there is drawn for that size (dist/promo-16.xpm).
convert "$root/dist/promo-16.xpm" -strip -define png:exclude-chunks=date,time \
  "$work/icons/16x16/apps/promo.png"
# The web apps' maskable icons, 512 pixels: a part a quarter wider, so that what the icons
# show lies in the middle 80 %, the zone a launcher's mask always keeps, and the picture goes
# on to the edges.
maskable() { # PICTURE NAME CENTRE_X CENTRE_Y WIDTH ASPECT
  local width=$(($5 * 5 / 4)) height
  height=$(awk -v w="$width" -v a="$6" 'BEGIN { printf "%d", w / a + 0.5 }')
  mkdir -p "$work/maskable"
  convert "$1" -crop "${width}x${height}+$(($3 - width / 2))+$(($4 - height / 2))" +repage \
    -filter box -resize '512x512!' -strip -define png:exclude-chunks=date,time \
    "$work/maskable/$2.png"
}
maskable "$work/hunchlot-shower.png" hunchlot 400 360 240 1
maskable "$work/promo.png" promo 160 75 120 1.2

# Into place: each file is flushed, then renamed over the old one.
place() { # FILE TARGET
  mkdir -p "$(dirname "$2")"
  sync "$1"
  mv -f "$1" "$2"
}
for picture in "$work"/*.png "$work"/*.gif; do
  place "$picture" "$out/docs/pictures/$(basename "$picture")"
done
(cd "$work/icons" && find . -name '*.png') | sort | while read -r icon; do
  place "$work/icons/$icon" "$out/dist/icons/hicolor/${icon#./}"
done
for icon in "$work"/maskable/*.png; do
  place "$icon" "$out/dist/icons/maskable/$(basename "$icon")"
done
