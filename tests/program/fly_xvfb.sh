#!/usr/bin/env bash
# Under Xvfb, turning away from Earth and holding Shift+W flies the camera out
# through the stars: two views a second apart differ.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb
start_program
wait_for_drawn_frame
expect_start_time
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
# A left drag of 500 px turns the view by 1.1 rad.
xdotool mousemove --window "$wid" $(window_point -400 0) mousedown 1 sleep 0.3 \
  mousemove --window "$wid" $(window_point 100 0) sleep 0.3 mouseup 1
sleep 0.5
xdotool keydown --window "$wid" shift keydown --window "$wid" w
sleep 6
"$probe" grab "$title" "$dir/a.ppm" || fail "grab failed"
# Frames of the lit planets can take most of a second on a software GPU:
# look again until the view has moved on, for up to ten seconds.
changed=0
for _ in $(seq 1 10); do
  sleep 1
  "$probe" grab "$title" "$dir/b.ppm" || fail "grab failed"
  changed=$("$probe" compare "$dir/a.ppm" "$dir/b.ppm") || fail "compare failed"
  awk -v c="$changed" 'BEGIN { exit !(c > 0.0005) }' && break
done
xdotool keyup --window "$wid" w keyup --window "$wid" shift
echo "share of pixels changed: $changed"
awk -v c="$changed" 'BEGIN { exit !(c > 0.0005) }' || fail "the star field did not change ($changed)"
close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
