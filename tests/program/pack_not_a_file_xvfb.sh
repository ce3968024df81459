#!/usr/bin/env bash
# Under Xvfb, pack files that are not files never hold the program up: with a
# manifest.json that is a FIFO (opening it to read would wait for a writer for
# ever) or a link to /dev/zero (endless), the window opens, the log names the
# file before it goes on without a pack, and frames are drawn; with a stars.bin
# linked to /dev/zero the pack is still chosen, the star catalogue is refused
# with a warning and the exoplanet and deep-sky catalogues load without one.
set -u
exe="$1"
source "$(dirname "$0")/xvfb.bash"
source "$(dirname "$0")/fixture_pack.bash"

pack="$dir/pack"
make_fixture_pack "$pack"
export KORVANE_DATA="$pack"
start_xvfb

# Starts the program, waits for its window and a drawn frame, closes it.
run_once() {
  start_program
  wait_for_drawn_frame
  kill -0 "$app_pid" 2>/dev/null || fail "program ended early ($1)"
  close_program
  [ "$status" -eq 0 ] || fail "exit status $status ($1)"
}

# The line number of the first log line holding the text, or nothing.
line_of() { grep -n -F -m 1 -- "$1" "$dir/err" | cut -d : -f 1; }

mv "$pack/manifest.json" "$dir/manifest.json"
for kind in fifo zero; do
  rm -f "$pack/manifest.json"
  if [ "$kind" = fifo ]; then mkfifo "$pack/manifest.json"; else ln -s /dev/zero "$pack/manifest.json"; fi
  run_once "manifest $kind"
  warned=$(line_of "data pack: $pack/manifest.json: not a regular file")
  [ -n "$warned" ] || fail "no warning naming the manifest ($kind)"
  none=$(line_of "No real-universe data pack found - running with built-in stars only")
  [ -n "$none" ] || fail "no line about running without a pack ($kind)"
  [ "$warned" -lt "$none" ] || fail "the manifest warning came after the pack choice ($kind)"
done

rm -f "$pack/manifest.json"
mv "$dir/manifest.json" "$pack/manifest.json"
rm "$pack/stars.bin"
ln -s /dev/zero "$pack/stars.bin"
run_once "stars.bin /dev/zero"
grep -q "Data pack 2026.10.1 at $pack\$" "$dir/err" || fail "the pack was not chosen"
grep -q "star catalogue: stars.bin: not a regular file" "$dir/err" || fail "no warning about stars.bin"
if grep -q "real stars loaded\|exoplanets:\|deep-sky objects:" "$dir/err"; then fail "unexpected catalogue lines"; fi
echo PASS
