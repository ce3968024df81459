#!/usr/bin/env bash
# Under Xvfb, as a user would get there: from the start view beside Earth the
# wheel zooms toward the followed Earth until the camera is about 250 km above
# its day side, where the window is bright cloud and haze from edge to edge;
# every line of the status panel still reads, the hint bar too.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
start_xvfb
# Orbit lines cross the panels and break tesseract's reading.
extra_settings=$'orbits = false\n' start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
wait_for_text "$(hud_status_line_region 0 14)" "KORVANE COSMOS" 60
expect_start_time 10

# Each wheel step takes a fifth off the altitude: 18 steps from 2.4 Earth
# radii (15290 km) leave 275 km. The pointer stands over the scene, where the
# wheel reaches the camera.
xdotool mousemove --window "$wid" $(window_point 0 0)
for _ in $(seq 1 18); do
  xdotool click --window "$wid" 4
  sleep 0.2
done
wait_for_text "$(hud_status_line_region 3)" "275" 60

# The scene is bright: the middle of the window is cloud, lit by the Sun.
"$probe" grab "$title" "$dir/clouds.ppm" || fail "grab failed"
level=$(/usr/bin/convert "$dir/clouds.ppm" -crop "$(window_centre_region 300 300)" +repage -colorspace Gray \
  -format '%[fx:mean*255]' info:) || fail "convert failed"
echo "mean grey level of the scene in the middle: $level"
awk -v l="$level" 'BEGIN { exit !(l > 150) }' || fail "the scene is not bright (mean grey $level)"

# Line: what it shows.
for want in "0:KORVANE COSMOS" "1:1999-12-21" "1:real time" "2:Speed" "2:cruise" "3:Earth" \
  "3:275" "4:Galactic position" "5:exposure" "5:following Earth"; do
  line=$(read_region "$(hud_status_line_region "${want%%:*}")")
  grep -qF "${want#*:}" <<<"$line" || fail "status line ${want%%:*} lacks \"${want#*:}\"; read: $line"
done
hint=$(read_region "$(hud_hint_region)")
for want in "search" "random star" "screenshot"; do
  grep -qF "$want" <<<"$hint" || fail "hint bar lacks \"$want\"; read: $hint"
done

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
