#!/usr/bin/env bash
# Under Xvfb the start view shows Earth lit by the Sun in the middle of the
# window; turning the view around shows the Sun as a small, bright disk.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
convert=/usr/bin/convert
start_xvfb
start_program
centre_region=$(window_centre_region 200 200)

# Mean brightness (0..1) of a window region, geometry WxH+X+Y.
region_mean() { "$convert" "$1" -crop "$2" +repage -colorspace gray -format "%[fx:mean]" info:; }

# The first frames compile the shaders: wait until Earth is drawn.
lit=0
for _ in $(seq 1 60); do
  sleep 1
  "$probe" grab "$title" "$dir/earth.ppm" || fail "grab failed"
  centre=$(region_mean "$dir/earth.ppm" "$centre_region")
  if awk -v m="$centre" 'BEGIN { exit !(m > 0.15) }'; then lit=1; break; fi
done
[ "$lit" = 1 ] || fail "no lit Earth in the middle of the window (mean $centre)"
corner=$(region_mean "$dir/earth.ppm" "$(open_space_region)")
expect_start_time
echo "Earth: centre $centre, corner $corner"
awk -v c="$centre" -v k="$corner" 'BEGIN { exit !(c > 4 * k) }' || fail "Earth is not brighter than space"

# About 180 degrees: 1.1 rad per 500 px of drag.
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
# The HUD's bright text would join the brightest pixels: F2 hides it.
xdotool key --window "$wid" F2
for _ in 1 2 3; do
  xdotool mousemove --window "$wid" $(window_point -500 0) mousedown 1 sleep 0.3 \
    mousemove --window "$wid" $(window_point -20 0) sleep 0.3 mouseup 1
  sleep 0.3
done
# The Sun: a compact patch of the brightest pixels (the tone mapper shows its
# disk in its own pale colour at full brightness, grey 242, a little less
# away from the middle of the window), the largest of them: Venus and
# Mercury, seen as points, may be as bright.
sun=""
for _ in $(seq 1 20); do
  sleep 1
  "$probe" grab "$title" "$dir/sun.ppm" || fail "grab failed"
  read -r box count < <("$convert" "$dir/sun.ppm" -colorspace gray -threshold 90% \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF == "gray(255)" && $4 > best { best = $4; box = $2 } END { print (box ? box : "none"), best + 0 }')
  width=${box%%x*}
  rest=${box#*x}
  height=${rest%%+*}
  if [ "$count" -ge 20 ] && [ "$width" -le 120 ] && [ "$height" -le 120 ]; then sun="$count px in $box"; break; fi
done
[ -n "$sun" ] || fail "no bright solar disk after turning around (last: $count px in $box)"
echo "Sun: $sun"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
