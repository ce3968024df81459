#!/usr/bin/env bash
# The X server goes away under the running program: the program ends with a
# non-zero status and one error line that names the lost display, instead of
# going on presenting frames to nothing.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
start_xvfb
start_program
wait_for_drawn_frame
display="$DISPLAY"

kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
wait_for_exit "its display went away"
[ "$status" -ne 0 ] || fail "exit status 0 after the display was lost"
grep -q "ERROR.*lost the display $display:" "$dir/err" || fail "no error line naming the display $display"
errors=$(grep -c "ERROR" "$dir/err")
[ "$errors" -eq 1 ] || fail "$errors error lines, not one"
echo PASS
