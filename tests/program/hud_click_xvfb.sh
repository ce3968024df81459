#!/usr/bin/env bash
# Under Xvfb, as a user would, with Earth selected as at start: the pointer
# moves onto "Menu  (Esc)" and clicks in one go (one xdotool command, so the
# move and the click reach the program within one frame). The menu opens and
# Earth stays selected: the information panel still names it once Esc has
# closed the menu. The other way round, from the button onto Earth in one go,
# the click picks Earth again after a click on the open sky had let it go.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
start_xvfb
start_program
[ "$size" = "1600 900" ] || fail "window size $size"
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
expect_start_time

info=$(hud_info_line_region 0)
menu_button=$(hud_menu_button_point)
sky=$(window_point -600 250)   # open space below the status panel, above the hint bar
earth=$(window_point 0 -100)   # Earth fills the middle of the start view
wait_for_text "$info" "Earth" 30

# The pointer rests on the sky for a few frames, then moves and clicks at once.
xdotool mousemove --window "$wid" $sky
sleep 2
xdotool mousemove --window "$wid" $menu_button click 1
wait_for_text "$(menu_row_text_region 0 23)" "Render resolution scale" 60
xdotool key --window "$wid" Escape
wait_for_no_text "$(menu_row_text_region 0 23)" "Render resolution scale" 60 || fail "Esc did not close the menu"
wait_for_text "$info" "Earth" 30
echo "menu opened by the button, Earth still selected"

# A click on the open sky lets Earth go; then from the button onto Earth.
xdotool mousemove --window "$wid" $sky
sleep 2
xdotool click 1
wait_for_no_text "$info" "Earth" 30 || fail "a click on the open sky kept Earth selected"
xdotool mousemove --window "$wid" $menu_button
sleep 2
xdotool mousemove --window "$wid" $earth click 1
wait_for_text "$info" "Earth" 30
echo "a click moved from the button onto Earth picks it"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
