#!/usr/bin/env bash
# Under Xvfb the program opens a 1600 x 900 window titled "Korvane Cosmos 0.4.2",
# keeps presenting frames, and a close request ends it with status 0 after
# saving the settings.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb
start_program
[ "$size" = "1600 900" ] || fail "window size $size"

# A drawn frame, not a cleared window: the Solar System's orbit lines and the
# stars give it structure.
wait_for_drawn_frame
cp "$dir/drawn.ppm" "$dir/a.ppm"
kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
grep -q "Using adapter" "$dir/err" || fail "no adapter line in the log"
sleep 1
"$probe" grab "$title" "$dir/b.ppm" || fail "grab failed"
# Frames keep coming: the exposure settles and Earth moves along its orbit.
changed=$(/usr/bin/compare -metric AE "$dir/a.ppm" "$dir/b.ppm" null: 2>&1)
awk -v n="$changed" 'BEGIN { exit !(n > 0) }' || fail "the second frame equals the first ($changed pixels differ)"
expect_start_time

# The settings file on disk is the one the program wrote on closing: every
# setting in its fixed order under the header, not the lines given, and the
# bookmark the test started from.
cfg="$dir/config/korvane-cosmos/settings.cfg"
close_program
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(head -n 1 "$cfg")" = "# Korvane Cosmos settings" ] || fail "settings not saved on close"
settings=$(grep -v '^bookmark = ' "$cfg" | grep -c ' = ')
[ "$settings" -eq 41 ] || fail "saved settings hold $settings values"
grep -q "^start_at_now = false$" "$cfg" || fail "the saved settings lost start_at_now"
grep -qx "bookmark = Test start|0|0|0|0|0|0|0|0|0|1|$start_time" "$cfg" || fail "the saved settings lost the bookmark"
grep -q "^cube_res = 512$" "$cfg" || fail "the saved settings lost cube_res"
grep -q "^fov = " "$cfg" || fail "the saved settings have no fov"
echo PASS
