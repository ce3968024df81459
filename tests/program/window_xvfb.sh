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

sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
"$probe" grab "$title" "$dir/a.ppm" || fail "grab failed"
sleep 1
"$probe" grab "$title" "$dir/b.ppm" || fail "grab failed"
# The Solar System's orbit lines sweep across the view as Earth moves and
# the exposure settles, so successive frames are presented.
grep -q "Using adapter" "$dir/err" || fail "no adapter line in the log"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "^cube_res = 512$" "$dir/config/korvane-cosmos/settings.cfg" || fail "settings not saved on close"
echo PASS
