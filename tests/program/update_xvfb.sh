#!/usr/bin/env bash
# Under Xvfb, as a user would: a program whose release feed is a loopback HTTPS
# server shows that server on its Updates page, finds version 0.4.3 there,
# installs it with "Install update & restart", saves its settings and starts
# again as the new executable, which opens its window in turn.
set -u
release="$1"   # the regular build plays the new release
bin=$(dirname "$release")
exe="$release"
source "$(dirname "$0")/xvfb.bash"
source "$(dirname "$0")/release_site.bash"
exe="$installed"
command -v tesseract >/dev/null || fail "tesseract is not installed"

old_digest=$(sha256sum "$installed" | cut -d ' ' -f 1)

# The release site: a feed naming 0.4.3 and its executable with its digest.
cp "$release" "$site/korvane-cosmos-0.4.3"
digest=$(sha256sum "$release" | cut -d ' ' -f 1)
[ "$digest" != "$old_digest" ] || fail "the release and the installed program are the same file"
cat >"$site/latest.json" <<EOF
{"version": "v0.4.3",
 "files": {"linux": {"url": "https://127.0.0.1:$port/korvane-cosmos-0.4.3", "sha256": "${digest^^}"}},
 "notes": "A test release.", "published": 1797000000}
EOF
start_release_site

start_xvfb
# The install waits for the user's click; no orbit lines behind the menu to
# disturb tesseract.
extra_settings=$'auto_install_updates = false\norbits = false\n' start_program
[ "$size" = "1600 900" ] || fail "window size $size"
wait_for_drawn_frame
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

expect_start_time
click() { xdotool mousemove --window "$wid" $1 sleep 0.3 click 1 sleep 0.5; }

# Rows 1 and 2 of the Updates page: the status line and the channel.
channel_line="Update channel: 127.0.0.1:$port"
status_row=$(menu_row_text_region 1)
channel_row=$(menu_row_text_region 2 "${#channel_line}" 13)
xdotool key --window "$wid" Escape
sleep 1
click "$(menu_tab_point 5)"   # the Updates tab
wait_for_text "$channel_row" ":$port" 30   # tesseract reads the dotted 0s of 127.0.0.1 poorly
wait_for_text "$status_row" "Not checked yet" 10

click "$(menu_check_updates_point)"
wait_for_request "GET /latest.json 200"
wait_for_text "$status_row" ".4.3 is available" 30   # and its 0 alike
[ "$(sha256sum "$installed" | cut -d ' ' -f 1)" = "$old_digest" ] || fail "a check changed the executable"

click "$(menu_install_update_point)"
wait_for_request "GET /korvane-cosmos-0.4.3 200"

# The old process saves its settings and ends with status 0 after starting
# the new executable from the same path.
wait_for_exit "installing" 60
[ "$status" -eq 0 ] || fail "the updated program ended with status $status"
[ "$(sha256sum "$installed" | cut -d ' ' -f 1)" = "$digest" ] || fail "the executable was not replaced"
[ "$(stat -c %a "$installed")" = 755 ] || fail "the new executable has mode $(stat -c %a "$installed")"
[ -e "$dir/install/korvane-cosmos.download" ] && fail "the download file was left behind"
grep -q "^auto_install_updates = false$" "$dir/config/korvane-cosmos/settings.cfg" || fail "settings not kept"
[ "$(grep -v '^bookmark = ' "$dir/config/korvane-cosmos/settings.cfg" | grep -c ' = ')" -eq 41 ] ||
  fail "settings were not saved in full"
grep -q "^bookmark = Test start|.*|$start_time$" "$dir/config/korvane-cosmos/settings.cfg" || fail "the bookmark was lost"

# The process now running from that path is the new executable.
new_pid=""
for _ in $(seq 1 100); do
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$installed" ] && new_pid=${p#/proc/} && break
  done
  [ -n "$new_pid" ] && break
  sleep 0.1
done
[ -n "$new_pid" ] || fail "no process runs the new executable"
also_kill+=("$new_pid")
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
echo PASS
