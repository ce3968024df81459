#!/usr/bin/env bash
# Under Xvfb, as a user would: F3, "Sagittarius A*", Enter. The autopilot's flight
# to the black hole at the galactic centre ends in the black hole's own system
# (the status panel names it), its shadow is drawn in the middle of the window,
# and the bright sky of the bulge around it is neither white nor a flat bright
# field: the window's mean grey stays below the middle and its darkest parts
# (the dust lanes and the shadow) well below the mean.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
convert=/usr/bin/convert
start_xvfb
# A fast flight; for the software GPU fewer stars and the shortest light march
# around the black hole (whose lensing sphere fills the window on arrival);
# an opaque HUD over the bright sky for reading.
extra_settings=$'orbits = false\nautopilot_speed = 4\nstar_count = 20000\nlensing_quality = 0\nhud_opacity = 1\n' \
  start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
expect_start_time

location=$(hud_status_line_region 3 60)
autopilot_line=$(hud_autopilot_region)

search_and_go "Sagittarius A*" "Sagittarius"
wait_for_text "$autopilot_line" "AUTOPILOT" 30

# The flight takes a few seconds of simulated time, many more on llvmpipe. It
# ends 32 horizon radii (2.72 AU) from the black hole: wait until the panel
# names the system at that distance (tesseract reads the name's end poorly).
arrived=0 panel="" deadline=$((SECONDS + 200))
while ((SECONDS < deadline)); do
  panel=$(read_region "$location")
  if grep -qiE 'sagitt.{0,12}system.{1,5}2\.7[0-9]* ?AU' <<<"$panel"; then
    arrived=1
    break
  fi
  sleep 2
done
[ "$arrived" = 1 ] || fail "no arrival in the black hole's system; the panel read: $panel"
echo "panel: $(grep -iE 'sagittarius' <<<"$panel" | head -n 1)"

# Without the HUD, once the exposure has settled.
hide_hud_and_settle "$dir/centre.ppm"
white=$("$convert" "$dir/centre.ppm" -colorspace gray -threshold 90% -format "%[fx:mean]" info:)
# The shadow, about 60 px in radius in a 1600 x 900 window and partly behind
# the disk: dark pixels in the middle (the bloom of the bright sky and disk
# leaves it dark brown, not black).
dark=$("$convert" "$dir/centre.ppm" -crop "$(window_centre_region 120 120)" +repage -colorspace gray -threshold 18% -negate \
  -format "%[fx:mean]" info:)
# The grey levels (Rec. 601 luma) of the whole window: their mean and the
# level below which the darkest 5 % of the pixels lie.
read -r mean p5 <<<"$("$convert" "$dir/centre.ppm" -grayscale Rec601Luma -depth 8 -format %c histogram:info:- |
  awk -F'[:(,]' '{ n[$3 + 0] += $1; total += $1; sum += $1 * $3 }
    END { for (v = 0; v < 256 && seen < 0.05 * total; v++) { seen += n[v]; p = v }
          printf "%.1f %d\n", sum / total, p }')"
echo "white share $white, dark share in the middle $dark, mean grey $mean, 5th percentile $p5"
awk -v w="$white" 'BEGIN { exit !(w <= 0.5) }' || fail "the window is more than half white ($white)"
awk -v d="$dark" 'BEGIN { exit !(d >= 0.15) }' || fail "no black-hole shadow in the middle ($dark)"
awk -v m="$mean" 'BEGIN { exit !(m <= 110) }' || fail "the window's mean grey $mean is above 110"
# The bulge's own light seen from its centre is even: in every direction its
# darkest 5 % lie at 0.8 to 0.9 of its mean, which the tone curve brings
# closer still, so the shadow and the dust lanes take the window only to
# about 0.84; a bulge held in the curve's shoulder shows a flat field at 0.92.
awk -v m="$mean" -v p="$p5" 'BEGIN { exit !(p <= 0.87 * m) }' || fail "a flat field: the 5th percentile $p5 against the mean $mean"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
