# Shared by the window tests: a private Xvfb display, the program started on it
# with a fresh home and settings cheap enough for a software GPU, and cleanup.
# The sourcing script sets $exe before calling start_program.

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

start_program() {
  mkdir -p "$dir/config/korvane-cosmos"
  # The smallest sky cube and the cheapest galaxy march: llvmpipe draws each
  # 1024 x 1024 face in seconds.
  # $extra_settings, when set, adds lines of the test's own.
  printf 'cube_res = 512\ngalaxy_quality = 0\ncheck_updates = false\n%s' "${extra_settings:-}" \
    >"$dir/config/korvane-cosmos/settings.cfg"
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" KORVANE_LOG="${KORVANE_LOG:-info}" "$exe" 2>"$dir/err" &
  app_pid=$!
  size=$("$probe" find "$title") || fail "window not found"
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

# Sends a close request and waits for the program's exit status.
close_program() {
  "$probe" close "$title" || fail "close failed"
  for _ in $(seq 1 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then fail "program still running after close"; fi
  wait "$app_pid"
  status=$?
  app_pid=""
}

# Reads the text of a region WxH+X+Y of the window: grey, negated (dark text on
# light) and doubled in size, which tesseract reads best.
read_region() {
  "$probe" grab "$title" "$dir/shot.ppm" || fail "grab failed"
  /usr/bin/convert "$dir/shot.ppm" -crop "$1" +repage -colorspace Gray -negate -resize 200% "$dir/region.png" ||
    fail "convert failed"
  OMP_THREAD_LIMIT=1 tesseract "$dir/region.png" - 2>/dev/null
}

# Waits up to $3 seconds for region $1 to show the text $2, in any case
# (tesseract takes a small l for a capital now and then).
wait_for_text() {
  local text="" deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    text=$(read_region "$1")
    grep -qiF "$2" <<<"$text" && return 0
    sleep 0.5
  done
  fail "no \"$2\" in region $1 within $3 s; read: $text"
}
