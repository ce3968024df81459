#!/usr/bin/env bash
# Under Xvfb, as a user would: beside the Sun, F3, "keryx" typed and Enter
# pressed straight after it, before the generated stars' rows can have come
# from the search worker: the autopilot flies to the first of them. Checked
# through the program's debug log of the autopilot's starts.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
export KORVANE_LOG="info,korvane_cosmos::app=debug"
start_xvfb
start_program
expect_start_time
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

# The streamed stars around the Sun are in once the status panel counts them.
stars_line=$(hud_status_line_region 5 20) text="" deadline=$((SECONDS + 60))
while ((SECONDS < deadline)); do
  text=$(read_region "$stars_line")
  grep -qiE 'loaded ?[1-9]' <<<"$text" && break
  sleep 1
done
grep -qiE 'loaded ?[1-9]' <<<"$text" || fail "no streamed stars within 60 s; read: $text"

xdotool key --window "$wid" F3
sleep 1
xdotool type --window "$wid" --delay 40 keryx
xdotool key --window "$wid" Return
wait_for_log "autopilot: flying to Keryx" 20
grep "autopilot:" "$dir/err"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
