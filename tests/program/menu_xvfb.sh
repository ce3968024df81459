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

# The menu is open once its first row reads, and closed once that row reads
# no more.
xdotool key --window "$wid" Escape
wait_for_text "$(menu_row_text_region 0 23)" "Render resolution scale" 60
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

wait_for_text "$(menu_row_text_region 0 13)" "Field of view" 30
xdotool key --window "$wid" Escape
wait_for_no_text "$(menu_row_text_region 0 13)" "Field of view" 60 || fail "Esc did not close the menu"
click "$labels"
sleep 3
grep -qx "labels = false" "$cfg" || fail "a click with the menu closed changed the settings"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
