# The menu at one window size and HUD scale, as a user would use it there:
# every tab opens its page; the last row of every page is reached by clicks
# (on the scroll bar where the page is taller than its band) and a click on it
# changes that one setting in the settings file; "Reset to defaults" asks
# first and resets only after its second click.
# The sourcing script sets $exe, $fit_w x $fit_h (the window size) and $fit_s
# (the HUD scale, which the test writes into the settings).
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"
ui_s=$fit_s
command -v tesseract >/dev/null || fail "tesseract is not installed"

# Fourteen bookmarks fill the Bookmarks page; the start bookmark comes after
# them and is not listed.
extra_settings="hud_scale = $ui_s
"
for i in $(seq 0 13); do
  extra_settings+="bookmark = Place $i|0|0|0|0|0|0|0|0|0|1|$start_time
"
done

start_xvfb
start_program
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"
if [ "$size" != "$fit_w $fit_h" ]; then
  xdotool windowsize --sync "$wid" "$fit_w" "$fit_h"
  size=$("$probe" find "$title") || fail "window lost"
  [ "$size" = "$fit_w $fit_h" ] || fail "window size $size"
  set_layout $size
fi
echo "window $size, HUD scale $ui_s, menu scale $(menu_scale)"
expect_start_time
cfg="$dir/config/korvane-cosmos/settings.cfg"

click() { xdotool mousemove --window "$wid" $1 sleep 0.3 click 1 sleep 1; }
# A slider takes a press that is still held in the next frame.
press() { xdotool mousemove --window "$wid" $1 sleep 0.3 mousedown 1 sleep 1.5 mouseup 1 sleep 0.5; }
wait_for_line() {
  for _ in $(seq 1 600); do
    grep -qx "$1" "$cfg" && return 0
    sleep 0.1
  done
  fail "the settings file did not get \"$1\""
}
# Waits for the settings file to differ from $1, then checks that the one
# change is that of the setting $2 (or, with $3, that line $3 alone went).
expect_only_change() {
  local changes=""
  for _ in $(seq 1 600); do
    cmp -s "$1" "$cfg" || break
    sleep 0.1
  done
  sleep 0.5  # the file is replaced whole; let a second save land too
  changes=$(diff "$1" "$cfg" | grep '^[<>]')
  if [ -n "${3:-}" ]; then
    [ "$changes" = "< $3" ] || fail "expected only \"$3\" to go; changes: $changes"
  else
    [ "$(grep -c '' <<<"$changes")" -eq 2 ] && ! grep -qv "^[<>] $2 = " <<<"$changes" ||
      fail "expected only $2 to change; changes: ${changes:-none}"
  fi
  echo "changed: $(tr '\n' ' ' <<<"$changes")"
}

# A first change writes the whole file, so that each later one shows alone.
xdotool key --window "$wid" o
wait_for_line "orbits = false"
xdotool key --window "$wid" Escape
wait_for_text "$(menu_row_text_region 0 23)" "Render resolution scale" 30

# Per page: its tab, the text of its first row, its last row, that row's
# label, the content height in m (scrolling; 0 for a page that fits), how a
# click changes it, and the setting (or the line) it changes. The Display
# page's last row, "Fullscreen (F11)", is reached but the row above it is
# changed: under Xvfb, with no window manager, fullscreen gives the program
# the screen's size and leaving it does not give the window's back.
pages=(
  "0|Render resolution scale|15|Planet maps|542|choice|texture_quality"
  "1|Field of view|14|Fullscreen|508|toggle|imperial"
  "2|Mouse sensitivity|4|Roll speed|0|slider|roll_speed"
  "3|Universe seed:|2|Start at the current date|0|toggle|start_at_now"
  "4|Bookmark this place|14|Place 13|508|delete|bookmark = Place 13|0|0|0|0|0|0|0|0|0|1|$start_time"
  "5|Installed version|5|Install updates automatically|0|toggle|auto_install_updates"
)
for page in "${pages[@]}"; do
  IFS='|' read -r tab first last last_label height how setting <<<"$page"
  [ "$how" = delete ] && setting="${page#*|delete|}"
  click "$(menu_tab_point "$tab")"
  scrolled=$(menu_scroll_limit "$height")
  if [ "$scrolled" -gt 0 ]; then
    # Not all of the page shows: the scroll bar takes it to its end.
    click "$(menu_scroll_end_point)"
  else
    # The tab opened its page (a scrolled page shows its own last row below).
    wait_for_text "$(menu_row_text_region 0 $((${#first} + 8)))" "$first" 30  # a button centres its label
  fi
  wait_for_text "$(menu_row_text_region "$last" $((${#last_label} + 4)) 14 "$scrolled")" "$last_label" 30
  [ "$setting" = imperial ] && last=$((last - 1))
  cp "$cfg" "$dir/before.cfg"
  case $how in
    choice) click "$(menu_row_point "$last" -12 "$scrolled")" ;;  # the right of the value steps forward
    toggle) click "$(menu_row_point "$last" -30 "$scrolled")" ;;
    slider) press "$(menu_slider_point "$last" 0.7 "$scrolled")" ;;
    delete) click "$(menu_row_point "$last" -52 "$scrolled")" ;;  # its "Delete" button
  esac
  if [ "$how" = delete ]; then
    expect_only_change "$dir/before.cfg" "" "$setting"
  else
    expect_only_change "$dir/before.cfg" "$setting"
  fi
done

# The first click on "Reset to defaults" only asks; a second one within 3 s
# of real time resets. Frames take seconds on a loaded software GPU, so the
# second click follows as soon as the button's pixels change, and the
# question is read afterwards from the grab taken between the two clicks.
reset_region=$(menu_reset_region)
xdotool mousemove --window "$wid" $(menu_reset_point) sleep 2  # the button under the pointer is drawn lit
"$probe" grab "$title" "$dir/unasked.ppm" || fail "grab failed"
/usr/bin/convert "$dir/unasked.ppm" -crop "$reset_region" +repage "$dir/unasked.png" || fail "convert failed"
cp "$cfg" "$dir/before.cfg"
xdotool click 1
asked=""
for _ in $(seq 1 300); do
  "$probe" grab "$title" "$dir/asked.ppm" || fail "grab failed"
  /usr/bin/convert "$dir/asked.ppm" -crop "$reset_region" +repage "$dir/asked.png" || fail "convert failed"
  changed=$(/usr/bin/compare -metric AE -fuzz 10% "$dir/unasked.png" "$dir/asked.png" null: 2>&1)
  if awk -v c="$changed" 'BEGIN { exit !(c > 50) }'; then asked=1; break; fi
  sleep 0.1
done
[ -n "$asked" ] || fail "the reset button did not change after its first click"
cmp -s "$dir/before.cfg" "$cfg" || fail "the first click on the reset button changed the settings"
xdotool click 1
wait_for_line "orbits = true"
wait_for_line "texture_quality = 1"
wait_for_line "roll_speed = 1"
wait_for_line "hud_scale = 1"
ui_s=1  # the HUD scale is reset too
wait_for_text "$(menu_reset_region 17)" "Reset to defaults" 30
question=$(read_region "$reset_region" 7 "$dir/asked.ppm")
grep -qiF "Click again to reset" <<<"$question" || fail "the first click did not ask; read: $question"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
