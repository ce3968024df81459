#!/usr/bin/env bash
# Under Xvfb, as a user would: with update checks on, a program whose release
# site holds the data pack of its version finds itself up to date, starts
# downloading that pack after its first frames with a toast saying so,
# installs it in the per-user data folder, removes an older version there and
# loads it; the Updates page then describes the installed pack.
set -u
exe="$1"
bin=$(dirname "$exe")
source "$(dirname "$0")/xvfb.bash"
source "$(dirname "$0")/release_site.bash"
source "$(dirname "$0")/fixture_pack.bash"
exe="$installed"
command -v tesseract >/dev/null || fail "tesseract is not installed"

make_fixture_pack "$site/data/2026.10.1"
printf '{"version": "0.4.2", "files": {}}' >"$site/latest.json"
export XDG_DATA_HOME="$dir/data-home"
data_root="$XDG_DATA_HOME/korvane-cosmos/data"
mkdir -p "$data_root/2025.1.0"
echo "an older pack" >"$data_root/2025.1.0/stars.bin"
start_release_site

start_xvfb
extra_settings=$'check_updates = true\nauto_install_updates = false\norbits = false\n' start_program
[ "$size" = "1600 900" ] || fail "window size $size"
wid=$(xdotool search --name "$title" | head -n 1)
[ -n "$wid" ] || fail "no window id"

expect_start_time
# The status message: "Downloading the real-universe data (stars, ...".
wait_for_text "$(hud_toast_region)" "Downloading the real-universe data" 60
wait_for_request "GET /latest.json 200"
wait_for_request "GET /data/2026.10.1/manifest.json 200"
for f in stars.bin names.bin exoplanets.json dso.json; do
  wait_for_request "GET /data/2026.10.1/$f 200"
done
for _ in $(seq 1 300); do
  grep -q "Data pack 2026.10.1 at $data_root/2026.10.1\$" "$dir/err" && break
  sleep 0.1
done
grep -q "Data pack 2026.10.1 at $data_root/2026.10.1\$" "$dir/err" || fail "the downloaded pack was not loaded"
for f in manifest.json stars.bin names.bin exoplanets.json dso.json; do
  cmp -s "$site/data/2026.10.1/$f" "$data_root/2026.10.1/$f" || fail "$f was not installed as served"
done
[ -e "$data_root/2025.1.0" ] && fail "the older pack was left in place"
ls "$data_root/2026.10.1" | grep -q '\.part$' && fail "a partial file was left behind"

# The Updates page: its status line and the data text below its rows; the
# download button would stand just under the text.
xdotool key --window "$wid" Escape
sleep 1
xdotool mousemove --window "$wid" $(menu_tab_point 5) sleep 0.3 click 1
wait_for_text "$(menu_row_text_region 1)" "You have the latest version" 30
wait_for_text "$(menu_data_status_region 3)" "3 stars" 10 6
grep -qF "Download real-universe data" <<<"$(read_region "$(menu_data_status_region 5)" 6)" &&
  fail "the download is still offered after the install"

close_program
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
