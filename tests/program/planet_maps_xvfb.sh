#!/usr/bin/env bash
# Under Xvfb, as a user would: Earth in the start view with a data pack whose
# maps are broken. With a good colour map and a broken clouds file Earth looks
# as it does with clouds switched off; with a broken colour map it looks as it
# does with no map at all, and its information panel names no real map. Each
# run is compared with a reference run, not with fixed pixels.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
source "$(dirname "$0")/fixture_pack.bash"
convert=/usr/bin/convert
real_exe="$exe"

# Every run starts at the same moment, so that Earth, its clouds and the sky
# stand alike in all of them.
exe="$dir/at-fixed-time"
printf '#!/bin/sh\nFAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD=%s FAKETIME="@2026-12-17 04:00:00" exec "%s" "$@"\n' \
  /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 "$real_exe" >"$exe"
chmod +x "$exe"

# A texture file of 64 x 32 texels of one colour (uncompressed RGBA), one level.
u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
plain_map() {
  {
    printf 'KCTX'; u32 0; u32 100; u32 64; u32 32; u32 1; u32 0; u32 0
    u32 8192
    for _ in $(seq 1 2048); do printf "$2"; done
  } >"$1"
}

# make_pack <folder> <textures object>: the fixture pack with Earth's maps.
make_pack() {
  make_fixture_pack "$1"
  plain_map "$1/earth.ktx" '\xc8\x96\x50\xff'  # a sandy Earth, nothing like the drawn one
  head -c 100 /dev/zero | tr '\0' 'x' >"$1/broken.ktx"
  sed -i "s|\"textures\": {}|\"textures\": $2|" "$1/manifest.json"
}
earth_entry() { printf '{"earth": {"files": {"color": "%s", "clouds": "%s"}, "mean": [0.6, 0.5, 0.3]}}' "$1" "$2"; }

start_xvfb
wid=""

# run <name> <pack folder> <settings> <text> [<log text>]: starts the program
# with the pack, waits for Earth (and for the log text: the loader's warning),
# clicks it and waits for the third line of its panel to show the text:
# "Surface: real spacecraft map" once its map is loaded, else already the
# radius line. Keeps the window as $dir/<name>.ppm.
run() {
  export KORVANE_DATA="$2"
  extra_settings="$3"
  start_program
  wid=$(xdotool search --name "$title" | head -n 1)
  [ -n "$wid" ] || fail "no window id"
  # The first frames compile the shaders.
  local centre=0
  for _ in $(seq 1 60); do
    sleep 1
    "$probe" grab "$title" "$dir/$1.ppm" || fail "grab failed"
    centre=$("$convert" "$dir/$1.ppm" -crop 200x200+700+350 +repage -colorspace gray -format "%[fx:mean]" info:)
    awk -v m="$centre" 'BEGIN { exit !(m > 0.15) }' && break
  done
  awk -v m="$centre" 'BEGIN { exit !(m > 0.15) }' || fail "$1: no lit Earth in the middle of the window"
  if [ -n "${5:-}" ]; then
    for _ in $(seq 1 40); do
      grep -qF "$5" "$dir/err" && break
      sleep 0.5
    done
    grep -qF "$5" "$dir/err" || fail "$1: no \"$5\" in the log"
  fi
  xdotool mousemove --window "$wid" 800 450 sleep 0.3 click 1
  wait_for_text 290x24+1308+53 "$4" 20
  sleep 1
  "$probe" grab "$title" "$dir/$1.ppm" || fail "grab failed"
  close_program
  [ "$status" -eq 0 ] || fail "$1: exit status $status"
  [ -n "${KC_KEEP_SHOTS:-}" ] && cp "$dir/$1.ppm" "$KC_KEEP_SHOTS/"
  return 0
}

# Mean difference (0..1) of two pictures inside Earth's disk (the dithered
# dark sky around it differs from run to run).
difference() {
  "$convert" "$dir/$1.ppm" "$dir/$2.ppm" -crop 320x320+640+290 +repage -compose difference -composite \
    -colorspace gray -format "%[fx:mean]" info:
}

make_pack "$dir/none" '{}'
make_pack "$dir/clouds" "$(earth_entry earth.ktx broken.ktx)"
make_pack "$dir/colour" "$(earth_entry broken.ktx broken.ktx)"

run no-map "$dir/none" "" "6371 km"
run clouds-off "$dir/clouds" "clouds = false"$'\n' "real spacecraft map"
run broken-clouds "$dir/clouds" "" "real spacecraft map" "broken.ktx: not a texture"
# The panel names no map that is not drawn.
run broken-colour "$dir/colour" "" "6371 km" "broken.ktx: not a texture"

d_clouds=$(difference broken-clouds clouds-off)
d_colour=$(difference broken-colour no-map)
d_maps=$(difference clouds-off no-map)
echo "differences: broken clouds to clouds off $d_clouds, broken colour map to no map $d_colour," \
  "the map to none $d_maps"
# The map itself must show, or the comparisons prove nothing.
awk -v d="$d_maps" 'BEGIN { exit !(d > 0.03) }' || fail "the colour map does not show"
awk -v a="$d_clouds" -v d="$d_maps" 'BEGIN { exit !(a < 0.05 * d) }' ||
  fail "Earth with a broken clouds file differs from Earth with clouds off"
awk -v a="$d_colour" -v d="$d_maps" 'BEGIN { exit !(a < 0.05 * d) }' ||
  fail "Earth with a broken colour map differs from Earth with no map"

echo PASS
