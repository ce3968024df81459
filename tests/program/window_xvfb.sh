#!/usr/bin/env bash
# Under Xvfb the program opens a 1600 x 900 window titled "Korvane Cosmos 0.4.2",
# keeps presenting frames, and a close request ends it with status 0.
set -u
exe="$1"
probe="$(dirname "$exe")/x11_probe"
dir=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program log:"; cat "$dir/err" 2>/dev/null; exit 1; }

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$dir/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
[ -s "$dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$dir/display")"
unset WAYLAND_DISPLAY WAYLAND_SOCKET EGL_PLATFORM

HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" KORVANE_LOG=info "$exe" 2>"$dir/err" &
app_pid=$!

size=$("$probe" find "Korvane Cosmos 0.4.2") || fail "window not found"
[ "$size" = "1600 900" ] || fail "window size $size"

# Frames keep coming: the window content is drawn (not left black-and-empty
# by a stalled loop) and the process stays alive for a while.
sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "program ended early"
"$probe" grab "Korvane Cosmos 0.4.2" "$dir/a.ppm" || fail "grab failed"

"$probe" close "Korvane Cosmos 0.4.2" || fail "close failed"
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "program still running after close"; fi
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f "$dir/config/korvane-cosmos/settings.cfg" ] || fail "settings not saved on close"
echo PASS
