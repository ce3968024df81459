#!/usr/bin/env bash
# Under Xvfb, as a user would: Esc opens the menu; a click on the Display tab
# and one on the "Labels" switch change the settings file shortly after; Esc
# closes the menu again, and a click where the switch was no longer reaches it.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb
start_program
[ "$size" = "1600 900" ] || fail "window size $size"
cfg="$dir/config/korvane-cosmos/settings.cfg"
# The first frames draw the whole sky, which takes seconds on a software GPU.
sleep 8
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

click() { xdotool mousemove --window "$wid" $1 sleep 0.3 click 1 sleep 1.5; }
wait_for_line() {
  for _ in $(seq 1 600); do
    grep -qx "$1" "$cfg" && return 0
    sleep 0.05
  done
  return 1
}

# Frames can take seconds on a loaded software GPU: wait for the screen to
# change by a share of its pixels instead of for a fixed time.
wait_for_change() {
  for _ in $(seq 1 60); do
    "$probe" grab "$title" "$dir/now.ppm" || fail "grab failed"
    c=$("$probe" compare "$1" "$dir/now.ppm") || fail "compare failed"
    awk -v c="$c" 'BEGIN { exit !(c > 0.2) }' && return 0
    sleep 0.5
  done
  return 1
}

"$probe" grab "$title" "$dir/closed.ppm" || fail "grab failed"
xdotool key --window "$wid" Escape
wait_for_change "$dir/closed.ppm" || fail "Esc did not open the menu"
click "$(menu_tab_point 1)"   # the Display tab
# Row 3 of the Display page, "Labels": the file follows 0.6 s after the change.
labels=$(menu_row_point 3)
xdotool mousemove --window "$wid" $labels sleep 0.3
clicked_at=$(date +%s.%N)
xdotool click 1
wait_for_line "labels = false" || fail "the settings file did not get labels = false"
saved_at=$(date +%s.%N)
delay=$(awk -v a="$clicked_at" -v b="$saved_at" 'BEGIN { printf "%.2f", b - a }')
echo "settings saved $delay s after the click"
awk -v d="$delay" 'BEGIN { exit !(d >= 0.55) }' || fail "saved too early ($delay s)"

"$probe" grab "$title" "$dir/open.ppm" || fail "grab failed"
xdotool key --window "$wid" Escape
wait_for_change "$dir/open.ppm" || fail "Esc did not close the menu"
click "$labels"
sleep 3
grep -qx "labels = false" "$cfg" || fail "a click with the menu closed changed the settings"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
