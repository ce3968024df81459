#!/usr/bin/env bash
# Under Xvfb with a small data pack under KORVANE_DATA, the program chooses the
# pack, loads its stars, names, exoplanets and deep-sky objects on the loader
# thread without a warning, and keeps running.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
source "$(dirname "$0")/fixture_pack.bash"

pack="$dir/pack"
make_fixture_pack "$pack"
export KORVANE_DATA="$pack"

start_xvfb
start_program
sleep 4
expect_start_time
kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
grep -q "Data pack 2026.10.1 at $pack\$" "$dir/err" || fail "no data pack line in the log"
grep -q "3 real stars loaded in " "$dir/err" || fail "no star catalogue line in the log"
if grep -q "star catalogue:\|exoplanets:\|deep-sky objects:" "$dir/err"; then fail "a catalogue failed to load"; fi
"$probe" grab "$title" "$dir/a.ppm" || fail "grab failed"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
