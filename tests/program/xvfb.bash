# Shared by the window tests: a private Xvfb display, the program started on it
# with a fresh home and settings cheap enough for a software GPU, and cleanup.
# The sourcing script sets $exe before calling start_program.

source "$(dirname "${BASH_SOURCE[0]}")/layout.bash"

probe="$(dirname "$exe")/x11_probe"
title="Korvane Cosmos 0.4.2"
dir=$(mktemp -d)
xvfb_pid=""
app_pid=""
also_kill=()   # further processes a test starts
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  for pid in "${also_kill[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program log:"; cat "$dir/err" 2>/dev/null; exit 1; }

start_xvfb() {
  Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$dir/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$dir/display")"
  # With a window, EGL must find the display itself.
  unset WAYLAND_DISPLAY WAYLAND_SOCKET EGL_PLATFORM
}

# Every window test starts at this simulated time, so the scene behind every
# text it reads (Earth's turn, its clouds, the season) is the same whatever the
# hour: with start_at_now off the program starts at the time of the last
# bookmark. Seconds since J2000 (2000-01-01 12:00 UTC), and the time as the HUD
# shows it: no zeros, which tesseract reads poorly in this font.
start_time=-937800
start_time_text="1999-12-21 15:30"

start_program() {
  mkdir -p "$dir/config/korvane-cosmos"
  # The smallest sky cube and the cheapest galaxy march: llvmpipe draws each
  # 1024 x 1024 face in seconds.
  # $extra_settings, when set, adds lines of the test's own.
  printf 'cube_res = 512\ngalaxy_quality = 0\ncheck_updates = false\nstart_at_now = false\n%s' \
    "${extra_settings:-}" >"$dir/config/korvane-cosmos/settings.cfg"
  printf 'bookmark = Test start|0|0|0|0|0|0|0|0|0|1|%s\n' "$start_time" >>"$dir/config/korvane-cosmos/settings.cfg"
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" KORVANE_LOG="${KORVANE_LOG:-info}" "$exe" 2>"$dir/err" &
  app_pid=$!
  size=$("$probe" find "$title") || fail "window not found"
  set_layout $size
}

# Waits up to $1 seconds (default 60) for the HUD to show the fixed start
# time: the program really started there (its clock runs on from it, so only
# the date, the hour and the tens of minutes are compared).
expect_start_time() {
  wait_for_text "$(hud_status_line_region 1 16)" "${start_time_text%?}" "${1:-60}"
}

# Waits until the window shows a drawn frame (some structure, not a cleared
# window) and leaves it in $dir/drawn.ppm: the first frames can take seconds
# on a busy software GPU.
wait_for_drawn_frame() {
  local spread=0
  for _ in $(seq 1 40); do
    sleep 1
    "$probe" grab "$title" "$dir/drawn.ppm" || fail "grab failed"
    spread=$(/usr/bin/convert "$dir/drawn.ppm" -colorspace gray -format '%[fx:standard_deviation*255]' info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 1) }' && return 0
  done
  fail "no drawn frame (grey spread $spread)"
}

# Hides the HUD (F2) and waits until the view has settled, leaving it in $1:
# three grabs 3 s apart, with frames drawn between them, over which the
# window's mean grey moves by under one level. The eye adapts over about
# twenty frames, which take many seconds on a loaded software GPU. Waits at
# most $2 seconds (default 120); needs $wid.
hide_hud_and_settle() {
  local out="$1" seconds=${2:-120} last="" now steady=0
  local deadline=$((SECONDS + seconds))
  xdotool key --window "$wid" F2
  while ((SECONDS < deadline)); do
    sleep 3
    "$probe" grab "$title" "$dir/settle.ppm" || fail "grab failed"
    now=$(/usr/bin/convert "$dir/settle.ppm" -grayscale Rec601Luma -format "%[fx:mean*255]" info:) ||
      fail "convert failed"
    if [ -n "$last" ] && ! cmp -s "$dir/settle.ppm" "$out" &&
      awk -v a="$last" -v b="$now" 'BEGIN { d = a - b; exit !(d < 1 && d > -1) }'; then
      steady=$((steady + 1))
    else
      steady=0
    fi
    cp "$dir/settle.ppm" "$out"
    last=$now
    ((steady >= 2)) && return 0
  done
  fail "the view did not settle within $seconds s (mean grey $last)"
}

# Waits up to $2 seconds (default 30) for the program to end and leaves its
# exit status in $status; $1 says after what, for the failure message.
wait_for_exit() {
  local seconds=${2:-30}
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "program still running $seconds s after $1"
  wait "$app_pid"
  status=$?
  app_pid=""
}

# Sends a close request and waits for the program's exit status.
close_program() {
  "$probe" close "$title" || fail "close failed"
  wait_for_exit "the close request" 20
}

# Reads the text of a region WxH+X+Y of the window (take it from layout.bash:
# the smallest that holds the text) as one line, or with $2 = 6 as one block
# of lines: grey, stretched to the full range (dim text then reads like
# bright), negated (dark text on light), tripled in size and thresholded, so
# that no trace of the scene behind the text is left, with a white border;
# that is what tesseract reads best.
read_region() {
  local shot="${3:-}"
  if [ -z "$shot" ]; then
    "$probe" grab "$title" "$dir/shot.ppm" || fail "grab failed"
    shot="$dir/shot.ppm"
  fi
  /usr/bin/convert "$shot" -crop "$1" +repage -colorspace Gray -auto-level -negate -resize 300% \
    -threshold 55% -bordercolor white -border 12 "$dir/region.png" || fail "convert failed"
  OMP_THREAD_LIMIT=1 tesseract "$dir/region.png" - --psm "${2:-7}" 2>/dev/null
}

# Waits up to $3 seconds for region $1 to show the text $2, in any case
# (tesseract takes a small l for a capital now and then); $4 as for
# read_region.
wait_for_text() {
  local text="" deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    text=$(read_region "$1" "${4:-7}")
    grep -qiF "$2" <<<"$text" && return 0
    sleep 0.5
  done
  fail "no \"$2\" in region $1 within $3 s; read: $text"
}

# Waits up to $3 seconds for region $1 to stop showing the text $2; returns
# 1 when it still shows it then. Frames can take seconds on a loaded software
# GPU, so a panel that closes may show for a while.
wait_for_no_text() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    grep -qiF "$2" <<<"$(read_region "$1")" || return 0
    sleep 0.5
  done
  return 1
}

# Waits up to $2 seconds for a line of the program's log that holds the text
# $1; fails when the program ends first or the line does not come.
wait_for_log() {
  for _ in $(seq 1 $(($2 * 10))); do
    grep -qF "$1" "$dir/err" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "program ended before \"$1\""
    sleep 0.1
  done
  fail "no log line \"$1\" within $2 s"
}

# The search box as a user works it: F3, the query $1 typed, and Enter once
# the box shows $2 (the part of the query tesseract reads reliably); $3 where
# the box stands, as for hud_search_query_region. Needs $wid.
search_and_go() {
  xdotool key --window "$wid" F3
  sleep 1
  xdotool type --window "$wid" --delay 100 "$1"
  wait_for_text "$(hud_search_query_region 30 "${3:-}")" "$2" 30
  sleep 2
  xdotool key --window "$wid" Return
}
