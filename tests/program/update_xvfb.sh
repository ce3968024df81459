#!/usr/bin/env bash
# Under Xvfb, as a user would: a program whose release feed is a loopback HTTPS
# server shows that server on its Updates page, finds version 0.4.3 there,
# installs it with "Install update & restart", saves its settings and starts
# again as the new executable, which opens its window in turn.
set -u
release="$1"   # the regular build plays the new release
bin=$(dirname "$release")
exe="$bin/update_test_program"
source "$(dirname "$0")/xvfb.bash"
port="${KC_UPDATE_TEST_PORT:?}"
pki="${KC_UPDATE_TEST_PKI:?}"
command -v tesseract >/dev/null || fail "tesseract is not installed"

server_pid=""
new_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; [ -n "$new_pid" ] && kill "$new_pid" 2>/dev/null; cleanup' EXIT

# The installed program sits in a folder of its own, so the update replaces
# this copy and not the build's.
installed="$dir/install/korvane-cosmos"
mkdir -p "$dir/install" "$dir/site"
cp "$exe" "$installed"
ln -s "$bin/libwebgpu_wrapper.so" "$dir/install/libwebgpu_wrapper.so"
old_digest=$(sha256sum "$installed" | cut -d ' ' -f 1)

# The release site: a feed naming 0.4.3 and its executable with its digest.
cp "$release" "$dir/site/korvane-cosmos-0.4.3"
digest=$(sha256sum "$release" | cut -d ' ' -f 1)
[ "$digest" != "$old_digest" ] || fail "the release and the installed program are the same file"
cat >"$dir/site/latest.json" <<EOF
{"version": "v0.4.3",
 "files": {"linux": {"url": "https://127.0.0.1:$port/korvane-cosmos-0.4.3", "sha256": "${digest^^}"}},
 "notes": "A test release.", "published": 1797000000}
EOF
"$bin/https_file_server" "$pki/server.pem" "$pki/server.key" "$port" "$dir/site" "$dir/requests" \
  >"$dir/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -qx ready "$dir/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || fail "the release server did not start: $(cat "$dir/server.out")"
  sleep 0.1
done
grep -qx ready "$dir/server.out" || fail "the release server is not ready"

start_xvfb
# The install waits for the user's click.
extra_settings=$'auto_install_updates = false\n' exe="$installed" start_program
[ "$size" = "1600 900" ] || fail "window size $size"
wait_for_drawn_frame
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

read_region() {
  "$probe" grab "$title" "$dir/shot.ppm" || fail "grab failed"
  /usr/bin/convert "$dir/shot.ppm" -crop "$1" +repage -colorspace Gray -negate -resize 200% "$dir/region.png" ||
    fail "convert failed"
  OMP_THREAD_LIMIT=1 tesseract "$dir/region.png" - 2>/dev/null
}
wait_for_text() {
  local text="" deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    text=$(read_region "$1")
    grep -qF "$2" <<<"$text" && return 0
    sleep 0.5
  done
  fail "no \"$2\" in region $1 within $3 s; read: $text"
}
wait_for_request() {
  for _ in $(seq 1 600); do
    grep -qx "$1" "$dir/requests" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the server saw no \"$1\"; it saw: $(cat "$dir/requests" 2>/dev/null)"
}
click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1 sleep 0.5; }

# The menu panel at UI scale 1 in a 1600 x 900 window: tabs 40 px apart from
# y = 186 at x = 370..546, the page at x = 548 with rows 34 px apart from y = 188.
status_row=666x34+548+222
channel_row=666x34+548+256
xdotool key --window "$wid" Escape
sleep 1
click 457 403   # the Updates tab
wait_for_text "$channel_row" ":$port" 30   # tesseract reads the dim 0s of 127.0.0.1 poorly
wait_for_text "$status_row" "Not checked yet" 10

click 648 306   # "Check for updates"
wait_for_request "GET /latest.json 200"
wait_for_text "$status_row" ".4.3 is available" 30   # and its 0 alike
[ "$(sha256sum "$installed" | cut -d ' ' -f 1)" = "$old_digest" ] || fail "a check changed the executable"

click 868 306   # "Install update & restart"
wait_for_request "GET /korvane-cosmos-0.4.3 200"

# The old process saves its settings and ends with status 0 after starting
# the new executable from the same path.
for _ in $(seq 1 600); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after installing"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the updated program ended with status $status"
[ "$(sha256sum "$installed" | cut -d ' ' -f 1)" = "$digest" ] || fail "the executable was not replaced"
[ "$(stat -c %a "$installed")" = 755 ] || fail "the new executable has mode $(stat -c %a "$installed")"
[ -e "$dir/install/korvane-cosmos.download" ] && fail "the download file was left behind"
grep -q "^auto_install_updates = false$" "$dir/config/korvane-cosmos/settings.cfg" || fail "settings not kept"
[ "$(grep -c ' = ' "$dir/config/korvane-cosmos/settings.cfg")" -eq 41 ] || fail "settings were not saved in full"

# The process now running from that path is the new executable.
for _ in $(seq 1 100); do
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$installed" ] && new_pid=${p#/proc/} && break
  done
  [ -n "$new_pid" ] && break
  sleep 0.1
done
[ -n "$new_pid" ] || fail "no process runs the new executable"
cmp -s "/proc/$new_pid/exe" "$release" || fail "the restarted process is not the new release"
size=$("$probe" find "$title") || fail "the restarted program opened no window"
wait_for_drawn_frame
echo "restarted as process $new_pid from $installed"

"$probe" close "$title" || fail "close failed"
for _ in $(seq 1 200); do
  kill -0 "$new_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$new_pid" 2>/dev/null && fail "the restarted program is still running after close"
new_pid=""
echo PASS
