#!/usr/bin/env bash
# Under Xvfb, as a user would: F3, "Proxima Centauri", Enter. At arrival the
# red dwarf's disk fills the middle of the window in its own orange, below
# white, not the lemon yellow a washed-out bright disk turns into.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
convert=/usr/bin/convert
start_xvfb
# A fast flight with fewer stars; an opaque HUD for reading.
extra_settings=$'orbits = false\nautopilot_speed = 4\nstar_count = 20000\nhud_opacity = 1\n' start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
expect_start_time

location=$(hud_status_line_region 3 60)
autopilot_line=$(hud_autopilot_region)

search_and_go "Proxima Centauri" "Proxima"
wait_for_text "$autopilot_line" "AUTOPILOT" 30

# The flight ends 6 radii from the star, inside its system: wait until the
# panel names the system and the autopilot line has gone.
arrived=0 panel="" deadline=$((SECONDS + 200))
while ((SECONDS < deadline)); do
  panel=$(read_region "$location")
  if grep -qiE 'proxima.{0,12}system' <<<"$panel" && ! grep -qi "AUTOPILOT" <<<"$(read_region "$autopilot_line")"; then
    arrived=1
    break
  fi
  sleep 2
done
[ "$arrived" = 1 ] || fail "no arrival at Proxima Centauri; the panel read: $panel"
echo "panel: $(grep -iE 'proxima' <<<"$panel" | head -n 1)"

# Without the HUD, once the exposure has settled: the disk's centre.
hide_hud_and_settle "$dir/proxima.ppm"
rgb=$("$convert" "$dir/proxima.ppm" -crop "$(window_centre_region 60 60)" +repage \
  -format "%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]" info:) || fail "convert failed"
# Hue (HSV) of the mean colour. The table colour of 3042 K, (1, 0.471, 0.059)
# in linear light, is (255, 183, 69) in sRGB: hue 36.7 degrees.
read -r hue top <<<"$(awk -v c="$rgb" 'BEGIN {
  split(c, v, " "); r = v[1]; g = v[2]; b = v[3]
  hi = r; if (g > hi) hi = g; if (b > hi) hi = b
  lo = r; if (g < lo) lo = g; if (b < lo) lo = b
  if (hi == lo) h = 0; else if (hi == r) h = 60 * (g - b) / (hi - lo); else if (hi == g) h = 120 + 60 * (b - r) / (hi - lo); else h = 240 + 60 * (r - g) / (hi - lo)
  if (h < 0) h += 360
  printf "%.1f %.0f\n", h, hi }')"
echo "disk centre ($rgb): hue $hue, brightest channel $top"
awk -v h="$hue" 'BEGIN { d = h - 36.7; if (d < 0) d = -d; exit !(d <= 10) }' ||
  fail "the disk's hue $hue is not within 10 degrees of its colour's 36.7"
awk -v t="$top" 'BEGIN { exit !(t < 253) }' || fail "the disk's centre is white ($top)"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
