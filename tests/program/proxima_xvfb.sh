#!/usr/bin/env bash
# Under Xvfb, as a user would: F3, "Proxima Centauri", Enter. At arrival the
# red dwarf's disk fills the middle of the window in its own orange, below
# white, not the lemon yellow a washed-out bright disk turns into. Then L to
# follow it and the wheel to back away until its disk is a few pixels across:
# the star and its glow keep that orange, with no white core.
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

# The HUD back (F2), follow (L), and 17 steps of the wheel away from the star:
# each takes the height over its surface 1.25 times up, from 5 radii to 222,
# where the disk is 3.5 px in radius. Then the labels off (K), so that only
# the star's light is measured; its planet, a bright dot, stands 55 px away.
xdotool key --window "$wid" F2
sleep 1
xdotool key --window "$wid" l
sleep 1
read -r cx cy <<<"$(window_point 0 0)"
xdotool mousemove --window "$wid" "$cx" "$cy"
for _ in $(seq 1 17); do
  xdotool click --window "$wid" 5
  sleep 0.3
done
# Followed, the camera backed away: 0.158 AU from the star, no longer in km.
wait_for_text "$location" " AU" 60
xdotool key --window "$wid" k
hide_hud_and_settle "$dir/proxima_small.ppm"
# The pixels of the star and its glow in the middle 60 x 60 px: those whose
# brightest channel reaches 128. Their mean hue, and how many are white (every channel
# at least 235).
read -r count hue white top <<<"$("$convert" "$dir/proxima_small.ppm" -crop "$(window_centre_region 60 60)" +repage \
  -depth 8 txt:- | awk -F'[(),]' '
  function hue_of(r, g, b,   hi, lo, h) {
    hi = r; if (g > hi) hi = g; if (b > hi) hi = b
    lo = r; if (g < lo) lo = g; if (b < lo) lo = b
    if (hi == lo) return 0
    if (hi == r) h = 60 * (g - b) / (hi - lo); else if (hi == g) h = 120 + 60 * (b - r) / (hi - lo); else h = 240 + 60 * (r - g) / (hi - lo)
    return h < 0 ? h + 360 : h
  }
  /^[0-9]/ {
    r = $3; g = $4; b = $5
    hi = r; if (g > hi) hi = g; if (b > hi) hi = b
    lo = r; if (g < lo) lo = g; if (b < lo) lo = b
    if (lo >= 235) white++
    if (hi > top_hi || (hi == top_hi && lo > top_lo)) { top_hi = hi; top_lo = lo; top = r "," g "," b }
    if (hi < 128) next
    n++; sr += r; sg += g; sb += b
  }
  END { if (n == 0) { print 0, 0, white + 0, top; exit } printf "%d %.1f %d %s\n", n, hue_of(sr / n, sg / n, sb / n), white + 0, top }')"
echo "star zoomed out: $count bright pixels, mean hue $hue, $white white, brightest pixel ($top)"
[ "$count" -gt 4 ] || fail "no star in the middle of the window ($count bright pixels)"
awk -v h="$hue" 'BEGIN { d = h - 36.7; if (d < 0) d = -d; exit !(d <= 5) }' ||
  fail "the small star's hue $hue is not within 5 degrees of its colour's 36.7"
[ "$white" -eq 0 ] || fail "the small star has $white white pixels"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
