#!/usr/bin/env bash
# Under Xvfb, as a user would read it: the start view shows "KORVANE COSMOS"
# and the status lines at the top left and the hint bar at the bottom; F1 opens
# the controls help in the middle of the window; F2 hides the HUD. The text is
# read back from the window's pixels with tesseract, line by line; the program
# starts at the fixed time the test gives it and its clock runs on from there.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
start_xvfb
# Orbit lines cross the panels and break tesseract's reading.
extra_settings=$'orbits = false\n' start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

# The sky's first faces take llvmpipe a few seconds.
wait_for_text "$(hud_status_line_region 0 14)" "KORVANE COSMOS" 60
# The clock runs on from the fixed start time, at the real rate.
expect_start_time 10
line=$(read_region "$(hud_status_line_region 1 37)")
for want in "UTC" "[real time]"; do
  grep -qF "$want" <<<"$line" || fail "the time line lacks \"$want\"; read: $line"
done
# Line: what it shows.
for want in "2:Speed" "3:near Earth (altitude" "4:Galactic position" "5:exposure" "5:following Earth"; do
  line=$(read_region "$(hud_status_line_region "${want%%:*}")")
  grep -qF "${want#*:}" <<<"$line" || fail "status line ${want%%:*} lacks \"${want#*:}\"; read: $line"
done
hint=$(read_region "$(hud_hint_region)")
for want in "Esc menu" "search" "screenshot"; do
  grep -qF "$want" <<<"$hint" || fail "hint bar lacks \"$want\"; read: $hint"
done

title_line=$(hud_help_line_region 0 8)
xdotool key --window "$wid" F1
wait_for_text "$title_line" "CONTROLS" 30

xdotool key --window "$wid" F2
# A frame can take seconds on a loaded software GPU: look again for up to 30 s.
for _ in $(seq 1 30); do
  hidden=$(read_region "$(hud_status_line_region 0 14)")
  grep -qF "KORVANE" <<<"$hidden" || break
  sleep 1
done
grep -qF "KORVANE" <<<"$hidden" && fail "F2 left the status panel on screen; read: $hidden"
grep -qF "CONTROLS" <<<"$(read_region "$title_line")" && fail "F2 left the help panel on screen"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
