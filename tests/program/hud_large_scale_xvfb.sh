#!/usr/bin/env bash
# Under Xvfb, in the 1600 x 900 window at the largest HUD scale, 2.5, as a
# user would get there: a black hole chosen in the search box (its
# information panel has the widest lines), then a jump to a bookmark between
# the stars. The status line that names the nearest star reads whole: the
# information panel beside it does not cover its end.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"
ui_s=2.5

# Three light-years from the Sun along the galactic x axis, listed first on
# the Bookmarks page (the start bookmark comes after it).
extra_settings="hud_scale = $ui_s
orbits = false
bookmark = Between the stars|28382|614947|245978992|191417742400.0|480717752064.0|287100796928.0|0|0|0|1|$start_time
"
start_xvfb
start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
echo "window $size, HUD scale $ui_s, laid out at $(_layout 'BEGIN { print hud() }')"
expect_start_time

# With Earth let go the search box stands below the status panel, clear of
# it, at the scale the HUD is fitted to.
xdotool key --window "$wid" BackSpace
sleep 1
search_and_go "Gaia BH1" "Gaia" below-status
# Its kind line, the panel's widest, ends at the panel's inner right edge.
kind_line=$(hud_info_line_region 1 40)
wait_for_text "$kind_line" "Black hole" 30

xdotool key --window "$wid" F10
sleep 2
xdotool mousemove --window "$wid" $(menu_tab_point 4) sleep 0.5 click 1 sleep 1.5
xdotool mousemove --window "$wid" $(menu_row_point 1 -140) sleep 0.5 click 1 sleep 1

# The line names the nearest star once the stars around the bookmark have
# come in; tesseract reads the whole line, up to its last word (it takes
# "star" for "stay" now and then). At the fixed start time the nearest star is
# KCC 76158-001, 1.89 ly away: the line has 58 characters, and a region that
# long ends inside the panel, whose right edge follows the line's end.
location=$(hud_status_line_region 3 58)
line="" deadline=$((SECONDS + 90))
while ((SECONDS < deadline)); do
  line=$(read_region "$location")
  grep -qiE 'nearest st[a-z]{2} .+ at [0-9]+[.,][0-9]+ ?ly$' <<<"$line" && break
  sleep 1
done
echo "status line: $line"
grep -qiE '^interstellar space - nearest st[a-z]{2} .+ at [0-9]+[.,][0-9]+ ?ly$' <<<"$line" ||
  fail "the nearest-star line does not read whole; read: $line"
# The information panel is still there beside it, its widest line whole too.
kind=$(read_region "$kind_line")
grep -qiF "Black hole (Schwarzschild, non-rotating)" <<<"$kind" || fail "the black hole's kind line reads: $kind"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
