#!/usr/bin/env bash
# Under Xvfb, F12 writes $HOME/Pictures/Korvane Cosmos/korvane-<seconds>.png: a
# valid PNG of the window's size that is not black.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb
start_program
expect_start_time
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
xdotool key --window "$wid" F12
folder="$dir/home/Pictures/Korvane Cosmos"
png=""
for _ in $(seq 1 100); do
  png=$(ls "$folder"/korvane-*.png 2>/dev/null | head -n 1)
  [ -n "$png" ] && break
  sleep 0.1
done
[ -n "$png" ] || fail "no screenshot in $folder"
case "$(basename "$png")" in
  korvane-[0-9]*.png) ;;
  *) fail "unexpected name $png" ;;
esac
pngcheck -q "$png" >/dev/null || fail "pngcheck rejects $png: $(pngcheck "$png")"
geometry=$(/usr/bin/identify -format '%w %h %[channels]' "$png") || fail "identify failed"
read -r width height channels <<<"$geometry"
echo "screenshot $width x $height ($channels), window $size"
[ "$width $height" = "$size" ] || fail "size $width x $height, window $size"
[ "$channels" = "srgb" ] || fail "channels $channels"
# Stars and orbit lines on black: the brightest pixel tells.
brightest=$(/usr/bin/convert "$png" -colorspace Gray -format '%[fx:maxima*255]' info:) || fail "convert failed"
echo "brightest grey level: $brightest"
awk -v m="$brightest" 'BEGIN { exit !(m > 64) }' || fail "the screenshot is black (brightest $brightest)"
grep -q "Screenshot failed\|screenshot failed" "$dir/err" && fail "a failure was logged"
close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
