#!/usr/bin/env bash
# Under Xvfb, as a user would: H flies the camera back to Earth; F3, typing
# "mars" and Enter fly the autopilot to Mars. Checked through the program's
# debug log of the autopilot's starts and arrivals.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
export KORVANE_LOG="info,korvane_cosmos::app=debug"
start_xvfb
start_program
expect_start_time
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

xdotool key --window "$wid" h
wait_for_log "autopilot: flying to Earth" 20
wait_for_log "autopilot: arrived at Earth" 60

xdotool key --window "$wid" F3
sleep 0.5
xdotool type --window "$wid" --delay 150 mars
sleep 0.5
xdotool key --window "$wid" Return
wait_for_log "autopilot: flying to Mars" 20
wait_for_log "autopilot: arrived at Mars" 120
grep "autopilot:" "$dir/err"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
