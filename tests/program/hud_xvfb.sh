#!/usr/bin/env bash
# Under Xvfb, as a user would read it: the start view shows "KORVANE COSMOS"
# and the status lines at the top left and the hint bar at the bottom; F1 opens
# the controls help in the middle of the window; F2 hides the HUD. The text is
# read back from the window's pixels with tesseract.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
start_xvfb
# Orbit lines cross the panels at some times of day and break tesseract's reading.
extra_settings=$'orbits = false\n' start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

top_left=720x190+0+0
bottom=1000x44+0+856
centre=600x380+500+260

# The sky's first faces take llvmpipe a few seconds.
wait_for_text "$top_left" "KORVANE COSMOS" 60
panel=$(read_region "$top_left")
for want in "UTC" "real time" "Speed" "position" "exposure"; do
  grep -qF "$want" <<<"$panel" || fail "status panel lacks \"$want\"; read: $panel"
done
hint=$(read_region "$bottom")
for want in "Esc menu" "search" "screenshot"; do
  grep -qF "$want" <<<"$hint" || fail "hint bar lacks \"$want\"; read: $hint"
done

xdotool key --window "$wid" F1
wait_for_text "$centre" "CONTROLS" 30

xdotool key --window "$wid" F2
# A frame can take seconds on a loaded software GPU: look again for up to 30 s.
for _ in $(seq 1 30); do
  hidden=$(read_region "$top_left")
  grep -qF "KORVANE" <<<"$hidden" || break
  sleep 1
done
grep -qF "KORVANE" <<<"$hidden" && fail "F2 left the status panel on screen; read: $hidden"
grep -qF "CONTROLS" <<<"$(read_region "$centre")" && fail "F2 left the help panel on screen"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
